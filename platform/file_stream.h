// A file opened for reading with a position, for libraries that read a file
// piece by piece through callbacks of their own (minizip's archive access),
// and a lock file that keeps two processes from doing one job at once.
//
// Paths are wide Windows paths as everywhere in the platform layer; failures
// come back as Windows error codes. The file is shared for reading, writing
// and deletion, so a vendor program that holds it open does not block us.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tsb {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  /// Opens `path` for reading (closing the file held before). Returns true on
  /// success; false with the Windows error code in `*error` (when given),
  /// leaving the object closed. A folder cannot be opened.
  bool Open(std::u16string_view path, std::uint32_t* error = nullptr);
  bool IsOpen() const { return handle_ != kClosed; }
  void Close();

  /// Reads up to `size` bytes at the position and moves past them. Returns
  /// the count read (0 at the end of the file), or -1 on failure.
  std::int64_t Read(void* buffer, std::size_t size);
  /// Moves the position to `offset` from `origin`. False (position kept) when
  /// the file is closed or the result would be negative.
  bool Seek(std::int64_t offset, SeekOrigin origin);
  /// The position, or -1 when the file is closed.
  std::int64_t Tell() const;
  /// The file's size in bytes, or -1 when the file is closed or it fails.
  std::int64_t Size() const;
  /// True once a read or seek has failed since the file was opened.
  bool HasError() const { return error_; }

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  ///< file descriptor or HANDLE
  bool error_ = false;
};

/// Holds an exclusive lock on a file for its life, across processes; the
/// file is created when missing and left in place. For tests and tools that
/// must not run at the same time as another copy of themselves.
class ExclusiveFileLock {
 public:
  /// Blocks until the lock is held. `held()` is false when the file cannot be
  /// opened or locked.
  explicit ExclusiveFileLock(std::u16string_view path);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  bool held() const { return handle_ != kClosed; }

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

}  // namespace tsb
