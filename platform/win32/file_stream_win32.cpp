// The Win32 backend of ReadOnlyFile (a file handle with a position) and of
// ExclusiveFileLock.
#include "platform/file_stream.h"

#if !defined(_WIN32)
#error "Win32 backend compiled for another system"
#endif

#include "platform/win32/windows_headers.h"

#include <algorithm>
#include <string>

#include "platform/file_stream_backend.h"

namespace tsb {

namespace file_stream_backend {

bool Open(std::u16string_view path, std::intptr_t& handle, std::uint32_t* error) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, as wanted.
  HANDLE file = win32::OpenSharedFile(path, GENERIC_READ, OPEN_EXISTING, error);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle = reinterpret_cast<std::intptr_t>(file);
  return true;
}

void Close(std::intptr_t handle) {
  ::CloseHandle(win32::AsHandle(handle));
}

// Keeps reading until `size` bytes have arrived or the file ends, so true with `got` below `size`
// means the end was reached. On failure `got` still counts the bytes read before it.
bool Read(std::intptr_t handle, void* data, std::size_t size, std::size_t& got) {
  auto* bytes = static_cast<char*>(data);
  got = 0;
  while (got < size) {
    // ReadFile takes a 32-bit count. Without the cap a request of exactly 4 GiB would be cast to 0
    // and look like the end of the file; with it, that request takes at least four calls.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(win32::AsHandle(handle), bytes + got, chunk, &read, nullptr)) return false;
    if (read == 0) break;
    got += read;
  }
  return true;
}

bool Seek(std::intptr_t handle, std::int64_t offset, SeekOrigin origin) {
  const DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                       : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                        : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return ::SetFilePointerEx(win32::AsHandle(handle), distance, nullptr, method) != FALSE;
}

// A move by zero from the current position changes nothing but reports where the handle stands; -1
// means failure.
std::int64_t Tell(std::intptr_t handle) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(win32::AsHandle(handle), zero, &position, FILE_CURRENT)) return -1;
  return static_cast<std::int64_t>(position.QuadPart);
}

std::int64_t Size(std::intptr_t handle) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(win32::AsHandle(handle), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

}  // namespace file_stream_backend

ExclusiveFileLock::ExclusiveFileLock(std::u16string_view path) {
  HANDLE file = win32::OpenSharedFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // The zeroed offset starts the range at byte 0, and the two MAXDWORD halves make it long enough
  // to cover a file that is still empty or grows later.
  OVERLAPPED whole{};
  // Without LOCKFILE_FAIL_IMMEDIATELY this waits until another holder lets go.
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    ::CloseHandle(file);
    return;
  }
  // Stored only once the lock is held, so the destructor never closes a handle already closed
  // above.
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ == kClosed) return;
  // Closing the handle releases the lock.
  ::CloseHandle(win32::AsHandle(handle_));
}

}  // namespace tsb
