// The POSIX backend of ReadOnlyFile (a file descriptor with a position) and
// of ExclusiveFileLock.
//
// The Windows path is translated by drive_map.h; errors are mapped to the
// Windows codes by error_map.h.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_stream.h"
#include "platform/file_stream_backend.h"
#include "platform/files.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"

#if defined(_WIN32)
#error "POSIX backend compiled for Windows"
#endif

namespace tsb {

namespace {
// Reads files through a descriptor whose position the kernel keeps, and holds a lock on a file for
// the lifetime of an object. Open hands the descriptor out as an integer handle, and Read, Seek,
// Tell and Size work on it until the caller passes it to Close. Read continues from the position
// that Seek sets and Tell reports. The lock has its own descriptor: the constructor takes it and
// the destructor gives it up.
int AsFd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error != nullptr) *error = code;
  return false;
}
}  // namespace

namespace file_stream_backend {

bool Open(std::u16string_view path, std::intptr_t& handle, std::uint32_t* error) {
  std::string native;
  if (!posix::ToNativePath(path, native, error)) return false;
  posix::Fd fd(posix::RetryOnEintr([&] { return ::open(native.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) return Fail(posix::WindowsErrorFromErrno(errno, native), error);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0)
    return Fail(posix::WindowsErrorFromErrno(errno, native), error);
  // open accepts a folder for reading, so the folder is turned away here. handle is assigned only
  // after this check, and a failed Open leaves it as it was.
  if (S_ISDIR(info.st_mode)) return Fail(kErrorAccessDenied, error);
  handle = fd.Release();
  return true;
}

void Close(std::intptr_t handle) {
  ::close(AsFd(handle));
}

bool Read(std::intptr_t handle, void* data, std::size_t size, std::size_t& got) {
  auto* bytes = static_cast<char*>(data);
  got = 0;
  while (got < size) {
    const ssize_t n =
        posix::RetryOnEintr([&] { return ::read(AsFd(handle), bytes + got, size - got); });
    if (n < 0) return false;
    // End of file is a success with got below size: asking for 100 bytes when 30 are left gives
    // true and got 30.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool Seek(std::intptr_t handle, std::int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  return ::lseek(AsFd(handle), static_cast<off_t>(offset), whence) >= 0;
}

std::int64_t Tell(std::intptr_t handle) {
  const off_t position = ::lseek(AsFd(handle), 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t Size(std::intptr_t handle) {
  struct stat info;
  if (::fstat(AsFd(handle), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace file_stream_backend

ExclusiveFileLock::ExclusiveFileLock(std::u16string_view path) {
  std::string native;
  if (!posix::ToNativePath(path, native)) return;
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // Waits until no other open of the file holds the lock. The early returns leave handle_ as it
  // was, and the destructor closes nothing while it equals kClosed.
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
