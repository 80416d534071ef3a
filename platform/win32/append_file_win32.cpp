// The Win32 backend of AppendFile (append_file_backend.h).
//
// The file is opened with append-data access only: Windows then moves every
// write to the end of the file as part of the write itself.
#include "platform/append_file_backend.h"

#if !defined(_WIN32)
#error "Win32 backend compiled for another system"
#endif

#include "platform/win32/windows_headers.h"

#include <algorithm>
#include <string>

namespace tsb::append_file_backend {

bool Open(std::u16string_view path, std::intptr_t& handle, std::uint32_t* error) {
  HANDLE file = win32::OpenSharedFile(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, error);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle = reinterpret_cast<std::intptr_t>(file);
  return true;
}

void Close(std::intptr_t handle) {
  ::CloseHandle(win32::AsHandle(handle));
}

std::size_t Write(std::intptr_t handle, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(win32::AsHandle(handle), bytes + done, chunk, &written, nullptr) ||
        written == 0) {
      break;
    }
    done += written;
  }
  return done;
}

std::optional<std::uint64_t> Size(std::intptr_t handle) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(win32::AsHandle(handle), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// The append-only handle may not truncate, so a second handle with write
// access is opened on the same file for it.
void Cut(std::intptr_t handle, std::uint64_t length) {
  HANDLE writer = ::ReOpenFile(win32::AsHandle(handle), GENERIC_WRITE, win32::kShareAll, 0);
  if (writer == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(length);
  if (::SetFilePointerEx(writer, position, nullptr, FILE_BEGIN)) ::SetEndOfFile(writer);
  ::CloseHandle(writer);
}

}  // namespace tsb::append_file_backend
