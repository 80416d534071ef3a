// The POSIX backend of AppendFile (append_file_backend.h).
//
// The file is opened with O_APPEND: the kernel moves every write to the end
// of the file as part of the write itself. POSIX files are always shared for
// reading, writing and deletion.
#include "platform/append_file_backend.h"

#if defined(_WIN32)
#error "POSIX backend compiled for Windows"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/drive_map.h"
#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"

namespace tsb::append_file_backend {

bool Open(std::u16string_view path, std::intptr_t& handle, std::uint32_t* error) {
  std::string native;
  if (!posix::ToNativePath(path, native, error)) return false;
  const int fd = posix::RetryOnEintr(
      [&] { return ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); });
  if (fd < 0) {
    if (error != nullptr) *error = posix::WindowsErrorFromErrno(errno, native);
    return false;
  }
  handle = fd;
  return true;
}

void Close(std::intptr_t handle) {
  ::close(static_cast<int>(handle));
}

std::size_t Write(std::intptr_t handle, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = posix::RetryOnEintr(
        [&] { return ::write(static_cast<int>(handle), bytes + done, size - done); });
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  return done;
}

std::optional<std::uint64_t> Size(std::intptr_t handle) {
  struct stat info {};
  if (::fstat(static_cast<int>(handle), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

void Cut(std::intptr_t handle, std::uint64_t length) {
  posix::RetryOnEintr(
      [&] { return ::ftruncate(static_cast<int>(handle), static_cast<off_t>(length)); });
}

}  // namespace tsb::append_file_backend
