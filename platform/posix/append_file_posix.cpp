// The POSIX backend of AppendFile, the logger's daily file.
//
// The file is opened with O_APPEND: the kernel moves every write to the end
// of the file as part of the write itself, so lines of two processes sharing
// the file never overwrite each other. POSIX files are always shared for
// reading, writing and deletion. A write that stops short is taken back, so
// every line in the file stays whole.
#include "platform/files.h"

#if defined(_WIN32)
#error "POSIX backend compiled for Windows"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/faults.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"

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
  const int fd = posix::RetryOnEintr(
      [&] { return ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); });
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
  const int fd = static_cast<int>(handle_);
  struct stat before {};
  const bool sizeKnown = ::fstat(fd, &before) == 0;
  // The seam's full disk takes half of the bytes and then refuses the rest.
  const std::size_t limit = ArmedFault(FaultPoint::kAppendFile) != 0 ? size / 2 : size;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t written =
        posix::RetryOnEintr([&] { return ::write(fd, bytes + done, limit - done); });
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  if (done == size) return true;
  // A write that stopped short (a full disk) would leave a cut line for the
  // next write to be appended to. The file is cut back to its length before
  // the call, unless another writer has appended after the cut part, whose
  // lines would go with it.
  struct stat now {};
  if (done > 0 && sizeKnown && ::fstat(fd, &now) == 0 &&
      now.st_size == before.st_size + static_cast<off_t>(done)) {
    posix::RetryOnEintr([&] { return ::ftruncate(fd, before.st_size); });
  }
  return false;
}

}  // namespace tsb
