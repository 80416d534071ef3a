// Owners of the POSIX backend's file descriptors and directory streams.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#ifdef _WIN32
#error "handles.h belongs to the POSIX backend"
#endif

namespace tsb::posix {

/// Calls `call` again for as long as it fails with EINTR (a signal arrived
/// before it did anything) and gives its last result. For the calls that
/// report failure as -1 with errno: read, write, open, flock, waitpid, ...
template <typename Call>
auto RetryOnEintr(Call&& call) {
  while (true) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

/// A file descriptor, closed with the object.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(-1); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Lets go of the descriptor without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes now and reports the result (a write error may surface here).
  int Close() {
    int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

/// A directory stream, closed with the object.
class Dir {
 public:
  explicit Dir(DIR* dir) : dir_(dir) {}
  ~Dir() {
    if (dir_) ::closedir(dir_);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace tsb::posix
