// The POSIX backend of AppendFile, the logger's daily file.
//
// The file is opened with O_APPEND: the kernel moves every write to the end
// of the file as part of the write itself, so lines of two processes sharing
// the file never overwrite each other. POSIX files are always shared for
// reading, writing and deletion.
#include "platform/files.h"

#if defined(_WIN32)
#error "POSIX backend compiled for Windows"
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/faults.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/error_map.h"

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
  std::string native;
  std::uint32_t pathError = 0;
  if (!posix::ToNativePath(path, native, &pathError)) {
    if (error != nullptr) *error = pathError;
    return false;
  }
  int fd;
  do {
    fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) *error = posix::WindowsErrorFromErrno(errno, native);
    return false;
  }
  handle_ = fd;
  return true;
}

void AppendFile::Close() {
  if (handle_ == kClosed) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

bool AppendFile::Append(const void* data, std::size_t size) {
  if (handle_ == kClosed) return false;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::write(static_cast<int>(handle_), bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace tsb
