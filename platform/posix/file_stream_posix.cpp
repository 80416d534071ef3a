// The POSIX backend of ReadOnlyFile: a file descriptor with a position.
//
// The Windows path is translated by drive_map.h; errors are mapped to the
// Windows codes by error_map.h. The fault seam's open and read points apply
// here as they do to the whole-file reads.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/faults.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"

#if defined(_WIN32)
#error "POSIX backend compiled for Windows"
#endif

namespace tsb {

namespace {
int AsFd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error != nullptr) *error = code;
  return false;
}
}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  Close();
}

bool ReadOnlyFile::Open(std::u16string_view path, std::uint32_t* error) {
  Close();
  if (std::uint32_t fault = ArmedFault(FaultPoint::kOpenFile); fault != 0) {
    return Fail(fault, error);
  }
  std::string native;
  if (!posix::ToNativePath(path, native, error)) return false;
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(posix::WindowsErrorFromErrno(errno, native), error);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    std::uint32_t code = posix::WindowsErrorFromErrno(errno, native);
    ::close(fd);
    return Fail(code, error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Fail(kErrorAccessDenied, error);
  }
  handle_ = fd;
  error_ = false;
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ == kClosed) return;
  ::close(AsFd(handle_));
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
    const ssize_t n =
        posix::RetryOnEintr([&] { return ::read(AsFd(handle_), bytes + got, size - got); });
    if (n < 0) {
      error_ = true;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool ReadOnlyFile::Seek(std::int64_t offset, SeekOrigin origin) {
  if (handle_ == kClosed) return false;
  int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  if (::lseek(AsFd(handle_), static_cast<off_t>(offset), whence) < 0) {
    error_ = true;
    return false;
  }
  return true;
}

std::int64_t ReadOnlyFile::Tell() const {
  if (handle_ == kClosed) return -1;
  off_t position = ::lseek(AsFd(handle_), 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t ReadOnlyFile::Size() const {
  if (handle_ == kClosed) return -1;
  struct stat info;
  if (::fstat(AsFd(handle_), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

ExclusiveFileLock::ExclusiveFileLock(std::u16string_view path) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return;
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const int result = posix::RetryOnEintr([&] { return ::flock(fd, LOCK_EX); });
  if (result != 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ == kClosed) return;
  // Closing the descriptor releases the lock.
  ::close(AsFd(handle_));
}

}  // namespace tsb
