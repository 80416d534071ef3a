// The Win32 backend of AppendFile, the logger's daily file.
//
// The file is opened with append-data access only: Windows then moves every
// write to the end of the file as part of the write itself, so lines of two
// processes sharing the file never overwrite each other. A write that stops
// short is taken back, so every line in the file stays whole.
#include "platform/files.h"

#if !defined(_WIN32)
#error "Win32 backend compiled for another system"
#endif

#include "platform/win32/windows_headers.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/faults.h"

namespace tsb {

AppendFile::~AppendFile() {
  Close();
}

bool AppendFile::Open(std::u16string_view path, std::uint32_t* error) {
  Close();
  if (std::uint32_t armed = ArmedFault(FaultPoint::kOpenFile); armed != 0) {
    if (error != nullptr) *error = armed;
    return false;
  }
  std::u16string name(path);
  HANDLE file =
      ::CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()), FILE_APPEND_DATA | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = ::GetLastError();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

void AppendFile::Close() {
  if (handle_ == kClosed) return;
  ::CloseHandle(win32::AsHandle(handle_));
  handle_ = kClosed;
}

namespace {

std::optional<std::uint64_t> FileSize(HANDLE file) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

/// Cuts the file of `file` to `length`. The append-only handle may not
/// truncate, so a second handle with write access is opened on the same
/// file for it.
void CutFile(HANDLE file, std::uint64_t length) {
  HANDLE writer =
      ::ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writer == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(length);
  if (::SetFilePointerEx(writer, position, nullptr, FILE_BEGIN)) ::SetEndOfFile(writer);
  ::CloseHandle(writer);
}

}  // namespace

bool AppendFile::Append(const void* data, std::size_t size) {
  if (handle_ == kClosed) return false;
  HANDLE file = win32::AsHandle(handle_);
  const std::optional<std::uint64_t> before = FileSize(file);
  // The seam's full disk takes half of the bytes and then refuses the rest.
  const std::size_t limit = ArmedFault(FaultPoint::kAppendFile) != 0 ? size / 2 : size;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < limit) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(limit - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes + done, chunk, &written, nullptr) || written == 0) break;
    done += written;
  }
  if (done == size) return true;
  // A write that stopped short (a full disk) would leave a cut line for the
  // next write to be appended to. The file is cut back to its length before
  // the call, unless another writer has appended after the cut part, whose
  // lines would go with it.
  if (done > 0 && before) {
    const std::optional<std::uint64_t> now = FileSize(file);
    if (now && *now == *before + done) CutFile(file, *before);
  }
  return false;
}

}  // namespace tsb
