// The Win32 backend of ReadOnlyFile: a file handle with a position.
#include "platform/file_stream.h"

#if !defined(_WIN32)
#error "Win32 backend compiled for another system"
#endif

#include "platform/win32/windows_headers.h"

#include <algorithm>
#include <string>

#include "platform/faults.h"

namespace tsb {

ReadOnlyFile::~ReadOnlyFile() {
  Close();
}

bool ReadOnlyFile::Open(std::u16string_view path, std::uint32_t* error) {
  Close();
  if (std::uint32_t armed = ArmedFault(FaultPoint::kOpenFile); armed != 0) {
    if (error != nullptr) *error = armed;
    return false;
  }
  std::u16string name(path);
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, as wanted.
  HANDLE file = ::CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = ::GetLastError();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  error_ = false;
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ == kClosed) return;
  ::CloseHandle(win32::AsHandle(handle_));
  handle_ = kClosed;
}

std::int64_t ReadOnlyFile::Read(void* buffer, std::size_t size) {
  if (handle_ == kClosed || ArmedFault(FaultPoint::kReadFile) != 0) {
    error_ = true;
    return -1;
  }
  auto* bytes = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < size) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(win32::AsHandle(handle_), bytes + got, chunk, &read, nullptr)) {
      error_ = true;
      return -1;
    }
    if (read == 0) break;
    got += read;
  }
  return static_cast<std::int64_t>(got);
}

bool ReadOnlyFile::Seek(std::int64_t offset, SeekOrigin origin) {
  if (handle_ == kClosed) return false;
  DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                 : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                  : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(win32::AsHandle(handle_), distance, nullptr, method)) {
    error_ = true;
    return false;
  }
  return true;
}

std::int64_t ReadOnlyFile::Tell() const {
  if (handle_ == kClosed) return -1;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(win32::AsHandle(handle_), zero, &position, FILE_CURRENT)) return -1;
  return static_cast<std::int64_t>(position.QuadPart);
}

std::int64_t ReadOnlyFile::Size() const {
  if (handle_ == kClosed) return -1;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(win32::AsHandle(handle_), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

ExclusiveFileLock::ExclusiveFileLock(std::u16string_view path) {
  std::u16string name(path);
  HANDLE file = ::CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    ::CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ == kClosed) return;
  // Closing the handle releases the lock.
  ::CloseHandle(win32::AsHandle(handle_));
}

}  // namespace tsb
