// Whole-file reading and writing, existence checks, folders and searches over
// the Win32 file functions.
//
// The open modes are the ones the callers rely on: reading asks for read-data
// access only and shares read, write and delete, so a file that another
// program holds open (or renames) can still be read. The fault seam of
// faults.h is checked right where the system call would fail.
#ifndef _WIN32
#error "files_win32.cpp belongs to the Win32 backend"
#endif

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/files_folder_backend.h"
#include "platform/path.h"
#include "platform/reading_file.h"
#include "platform/text.h"
#include "platform/win32/windows_headers.h"

#include <bcrypt.h>

namespace tsb {

namespace {

using win32::kShareAll;
using win32::ScopedFind;
using win32::ScopedHandle;
using win32::ToSystem;

bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error != nullptr) *error = code;
  return false;
}

bool FailWithLastError(std::uint32_t* error) {
  return Fail(::GetLastError(), error);
}

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

/// The size of an open file: GetFileSizeEx, one query of the file's
/// standard information. (Not GetFileInformationByHandle, which also reads
/// the volume's serial number: under Wine that is a request to the mount
/// manager service, which answers the requests of all threads one at a
/// time, so every file read of every request thread would wait in its
/// line.)
bool SizeOfHandle(HANDLE file, std::uint64_t& size, std::uint32_t* error) {
  LARGE_INTEGER bytes{};
  if (!::GetFileSizeEx(file, &bytes)) return FailWithLastError(error);
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}

/// Creates or replaces `name` and writes the bytes with one WriteFile call.
bool WriteWhole(const std::wstring& name, const void* data, std::uint32_t size,
                std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  ScopedHandle file(::CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FailWithLastError(error);
  if (std::uint32_t fault = ArmedFault(FaultPoint::kWriteFile)) return Fail(fault, error);
  DWORD written = 0;
  if (!::WriteFile(file.get(), data, size, &written, nullptr)) return FailWithLastError(error);
  // A write that stops short leaves a cut file behind; it is a failure, not
  // a success.
  if (written != size) return Fail(kErrorDiskFull, error);
  if (!::CloseHandle(file.Release())) return FailWithLastError(error);
  return true;
}

/// Creates `name` only when nothing of that name exists, without following
/// a link planted there, and writes the bytes with one WriteFile call. A
/// failed write deletes the file through its own handle, so that only the
/// file made here can go.
bool WriteNewWhole(const std::wstring& name, const void* data, std::uint32_t size,
                   std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  // CREATE_NEW fails on any name that exists, a link included;
  // FILE_FLAG_OPEN_REPARSE_POINT keeps the call on the name itself.
  ScopedHandle file(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return FailWithLastError(error);
  DWORD written = 0;
  bool ok = true;
  if (std::uint32_t fault = ArmedFault(FaultPoint::kWriteFile)) {
    ok = Fail(fault, error);
  } else if (!::WriteFile(file.get(), data, size, &written, nullptr)) {
    ok = FailWithLastError(error);
  } else if (written != size) {
    ok = Fail(kErrorDiskFull, error);
  }
  if (!ok) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                 sizeof disposition);
    return false;
  }
  if (!::CloseHandle(file.Release())) {
    const DWORD code = ::GetLastError();
    ::DeleteFileW(name.c_str());
    return Fail(code, error);
  }
  return true;
}

/// Fills `bytes` from the system's preferred random number generator.
bool FillRandom(std::uint8_t (&bytes)[kTemporaryNameRandomBytes], std::uint32_t* error) {
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) return Fail(kErrorGenFailure, error);
  return true;
}

/// Length of the root of `path`: a drive (C: or C:\), a network share
/// (\\server\share\) or a device prefix (\\?\, \\.\, \??\) with what follows
/// it up to the first folder.
std::size_t RootLength(const std::wstring& path) {
  std::size_t i = 0;
  const std::size_t n = path.size();
  auto skipSeparators = [&] {
    while (i < n && IsSeparator(path[i])) ++i;
  };
  auto skipComponent = [&] {
    while (i < n && !IsSeparator(path[i])) ++i;
  };
  bool device = false;
  if (n >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3])) {
    device = true;
    i = 4;
  } else if (n >= 4 && IsSeparator(path[0]) && path[1] == L'?' && path[2] == L'?' &&
             IsSeparator(path[3])) {
    device = true;
    i = 4;
  }
  if (device) {
    // \\?\C:\... or \\?\UNC\server\share\... or \\.\Device\...
    if (i + 1 < n && path[i + 1] == L':') {
      i += 2;
    } else if (path.compare(i, 4, L"UNC\\") == 0) {
      i += 4;
      skipComponent();
      skipSeparators();
      skipComponent();
    } else {
      skipComponent();
    }
  } else if (n >= 2 && path[1] == L':') {
    i = 2;
  } else if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    i = 2;
    skipComponent();
    skipSeparators();
    skipComponent();
  }
  skipSeparators();
  return i;
}

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool RemoveTreeOf(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ::DeleteFileW(path.c_str()) != FALSE;
  // A linked folder is removed as a link; what it points to stays.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry{};
    ScopedFind find(::FindFirstFileW((path + L"\\*").c_str(), &entry));
    if (find.valid()) {
      do {
        if (!IsDotEntry(entry.cFileName)) RemoveTreeOf(path + L"\\" + entry.cFileName);
      } while (::FindNextFileW(find.get(), &entry));
    }
  }
  return ::RemoveDirectoryW(path.c_str()) != FALSE;
}

/// The open of ReadingFile on a system name: for reading the data and the
/// attributes, so that the size is taken through the same handle. Keeps the
/// handle in `handle`.
bool OpenSystem(const wchar_t* name, std::intptr_t& handle, std::uint64_t& size,
                std::uint32_t* error) {
  ScopedHandle file(::CreateFileW(name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FailWithLastError(error);
  if (!SizeOfHandle(file.get(), size, error)) return false;
  handle = reinterpret_cast<std::intptr_t>(file.Release());
  return true;
}

/// PathExists on a system name.
bool ExistsSystem(const wchar_t* name, std::uint32_t* error) {
  DWORD code = 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  bool found = false;
  DWORD attributes = 0;
  if (::GetFileAttributesExW(name, GetFileExInfoStandard, &data)) {
    found = true;
    attributes = data.dwFileAttributes;
  } else {
    code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION) {
      // Files such as a running page file refuse the attribute query;
      // the directory search still sees them.
      WIN32_FIND_DATAW entry{};
      ScopedFind find(::FindFirstFileW(name, &entry));
      if (find.valid()) {
        found = true;
        attributes = entry.dwFileAttributes;
        code = 0;
      } else {
        code = ::GetLastError();
      }
    }
  }
  if (found && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A symbolic link counts as its target: opening it follows the link.
    ScopedHandle target(::CreateFileW(name, 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) {
      found = false;
      code = ::GetLastError();
    }
  }
  if (found) {
    if (error != nullptr) *error = 0;
    return true;
  }
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH ||
      code == ERROR_INVALID_NAME) {
    code = 0;
  }
  if (error != nullptr) *error = code;
  return false;
}

}  // namespace

/// The system name of a file in a FileFolder: the folder's path followed by
/// the file name, which Windows takes as it is.
struct FolderFileName {
  static bool Compose(const FileFolder& folder, std::u16string_view name,
                      std::u16string_view suffix, ComposedName<wchar_t>& out,
                      std::uint32_t* error) {
    if (!IsOneFileName(name, suffix)) return Fail(kErrorInvalidName, error);
    const std::u16string& prefix = folder.prefix_;
    wchar_t* at = out.Allocate(prefix.size() + name.size() + suffix.size());
    at = std::copy(prefix.begin(), prefix.end(), at);
    at = std::copy(name.begin(), name.end(), at);
    std::copy(suffix.begin(), suffix.end(), at);
    return true;
  }
};

ReadingFile::~ReadingFile() {
  if (handle_ != -1) ::CloseHandle(win32::AsHandle(handle_));
}

bool ReadingFile::Open(std::u16string_view path, std::uint64_t& size, std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  return OpenSystem(ToSystem(path).c_str(), handle_, size, error);
}

bool ReadingFile::Open(const FileFolder& folder, std::u16string_view name,
                       std::u16string_view suffix, std::uint64_t& size, std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  ComposedName<wchar_t> system;
  if (!FolderFileName::Compose(folder, name, suffix, system, error)) return false;
  return OpenSystem(system.c_str(), handle_, size, error);
}

bool ReadingFile::Read(void* data, std::size_t size, std::size_t& got, std::uint32_t* error) {
  got = 0;
  if (size == 0) return true;
  DWORD read = 0;
  if (!::ReadFile(win32::AsHandle(handle_), data, static_cast<DWORD>(size), &read, nullptr)) {
    return FailWithLastError(error);
  }
  got = read;
  return true;
}

bool ReadingFile::Size(std::uint64_t& size, std::uint32_t* error) {
  return SizeOfHandle(win32::AsHandle(handle_), size, error);
}

bool ReadingFile::Rewind(std::uint32_t* error) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(win32::AsHandle(handle_), start, nullptr, FILE_BEGIN)) {
    return FailWithLastError(error);
  }
  return true;
}

bool GetFileStamp(std::u16string_view path, FileStamp& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(ToSystem(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp.writeTime = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
  return true;
}

bool WriteAll(std::u16string_view path, const void* data, std::uint32_t size,
              std::uint32_t* error) {
  if (!WriteWhole(ToSystem(path), data, size, error)) return false;
  if (error != nullptr) *error = 0;
  return true;
}

bool WriteNewFile(std::u16string_view path, const void* data, std::uint32_t size,
                  std::uint32_t* error) {
  if (!WriteNewWhole(ToSystem(path), data, size, error)) return false;
  if (error != nullptr) *error = 0;
  return true;
}

bool WriteAllAtomic(std::u16string_view path, const void* data, std::uint32_t size,
                    std::uint32_t* error) {
  std::wstring target = ToSystem(path);
  // A name already taken (by chance, or by a file planted there) is never
  // written through: a fresh random name is tried instead.
  std::wstring temporary;
  for (int attempt = 1;; ++attempt) {
    std::uint8_t random[kTemporaryNameRandomBytes];
    if (!FillRandom(random, error)) return false;
    const std::string suffix = TemporaryNameSuffix(random);
    temporary = target;
    temporary.append(suffix.begin(), suffix.end());
    std::uint32_t code = 0;
    if (WriteNewWhole(temporary, data, size, &code)) break;
    if (code != kErrorFileExists || attempt == 3) return Fail(code, error);
  }
  // A reader that has the target open without sharing deletion makes the
  // replace fail for a moment; a few short retries ride that out. A link at
  // the target's name is replaced itself, never its target.
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) break;
    DWORD code = ::GetLastError();
    if ((code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) && attempt < 20) {
      ::Sleep(5);
      continue;
    }
    ::DeleteFileW(temporary.c_str());
    return Fail(code, error);
  }
  if (error != nullptr) *error = 0;
  return true;
}

int RemoveStaleTemporaryFiles(std::u16string_view folder, std::int64_t minimumAgeSeconds) {
  WIN32_FIND_DATAW entry{};
  ScopedFind find(::FindFirstFileW(ToSystem(JoinPath(folder, u"*.tmp")).c_str(), &entry));
  if (!find.valid()) return 0;
  FILETIME nowTime{};
  ::GetSystemTimeAsFileTime(&nowTime);
  auto ticks = [](const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
  };
  constexpr std::int64_t kTicksPerSecond = 10000000;
  const std::int64_t now = ticks(nowTime);
  int removed = 0;
  do {
    // A link or folder of that name is not a file of ours and stays.
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    const std::u16string name = win32::FromSystem(entry.cFileName);
    if (!IsTemporaryFileName(name)) continue;
    if ((now - ticks(entry.ftLastWriteTime)) / kTicksPerSecond < minimumAgeSeconds) continue;
    if (::DeleteFileW(ToSystem(JoinPath(folder, name)).c_str())) ++removed;
  } while (::FindNextFileW(find.get(), &entry));
  return removed;
}

bool PathExists(std::u16string_view path, std::uint32_t* error) {
  return ExistsSystem(ToSystem(path).c_str(), error);
}

FileFolder::FileFolder(std::u16string_view path) : prefix_(FolderPrefix(path)) {}

bool FileFolder::Exists(std::u16string_view name, std::u16string_view suffix,
                        std::uint32_t* error) const {
  ComposedName<wchar_t> system;
  std::uint32_t code = 0;
  if (FolderFileName::Compose(*this, name, suffix, system, &code)) {
    return ExistsSystem(system.c_str(), error);
  }
  // An invalid name names nothing, as PathExists counts it.
  if (error != nullptr) *error = 0;
  return false;
}

void CreateDirectories(std::u16string_view path) {
  std::wstring name = ToSystem(path);
  std::size_t i = RootLength(name);
  while (i < name.size()) {
    while (i < name.size() && !IsSeparator(name[i])) ++i;
    std::wstring prefix = name.substr(0, i);
    // An existing folder is no error; any other failure shows up later, when
    // the caller uses the folder.
    ::CreateDirectoryW(prefix.c_str(), nullptr);
    while (i < name.size() && IsSeparator(name[i])) ++i;
  }
}

bool CopyFileReplace(std::u16string_view from, std::u16string_view to, std::uint32_t* error) {
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile)) return Fail(fault, error);
  std::wstring source = ToSystem(from);
  std::wstring target = ToSystem(to);
  if (!::CopyFileW(source.c_str(), target.c_str(), FALSE)) return FailWithLastError(error);
  if (error != nullptr) *error = 0;
  return true;
}

bool ForEachMatch(std::u16string_view pattern,
                  const std::function<bool(std::u16string_view fileName)>& visit) {
  std::wstring name = ToSystem(pattern);
  WIN32_FIND_DATAW entry{};
  ScopedFind find(::FindFirstFileW(name.c_str(), &entry));
  if (!find.valid()) return false;
  bool visited = false;
  do {
    // A bare "*" also reports "." and ".."; nobody wants them.
    if (!IsDotEntry(entry.cFileName)) {
      visited = true;
      if (!visit(win32::FromSystem(entry.cFileName))) break;
    }
  } while (::FindNextFileW(find.get(), &entry));
  return visited;
}

bool RemoveFile(std::u16string_view path) {
  std::wstring name = ToSystem(path);
  return ::DeleteFileW(name.c_str()) != FALSE;
}

bool RemoveTree(std::u16string_view path) {
  std::wstring name = ToSystem(path);
  while (name.size() > 1 && IsSeparator(name.back())) name.pop_back();
  if (name.empty() || RootLength(name) >= name.size()) return false;
  return RemoveTreeOf(name);
}

bool BackdateFile(std::u16string_view path, std::int64_t seconds) {
  ScopedHandle file(::CreateFileW(ToSystem(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
  FILETIME written{};
  if (!file.valid() || !::GetFileTime(file.get(), nullptr, nullptr, &written)) return false;
  ULARGE_INTEGER ticks{};
  ticks.LowPart = written.dwLowDateTime;
  ticks.HighPart = written.dwHighDateTime;
  ticks.QuadPart -= static_cast<std::uint64_t>(seconds) * 10000000u;
  written.dwLowDateTime = ticks.LowPart;
  written.dwHighDateTime = ticks.HighPart;
  return ::SetFileTime(file.get(), nullptr, nullptr, &written) != FALSE;
}

bool CreateFileLink(std::u16string_view link, std::u16string_view target) {
  const std::wstring name = ToSystem(link);
  // Without the right to make links, Windows 10 and later still let an
  // account in developer mode make them with this flag.
  constexpr DWORD kAllowUnprivileged = 0x2;
  if (!::CreateSymbolicLinkW(name.c_str(), ToSystem(target).c_str(), kAllowUnprivileged)) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::u16string TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return u".";
  std::u16string folder = win32::FromSystem(buffer, length);
  while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  return folder;
}

}  // namespace tsb
