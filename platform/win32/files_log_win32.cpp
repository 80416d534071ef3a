// The Win32 backend of AppendFile, the logger's daily file.
//
// The file is opened with append-data access only: Windows then moves every
// write to the end of the file as part of the write itself, so lines of two
// processes sharing the file never overwrite each other.
#include "platform/files.h"

#if !defined(_WIN32)
#error "Win32 backend compiled for another system"
#endif

#include "platform/win32/windows_headers.h"

#include <algorithm>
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

bool AppendFile::Append(const void* data, std::size_t size) {
  if (handle_ == kClosed) return false;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(win32::AsHandle(handle_), bytes, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace tsb
