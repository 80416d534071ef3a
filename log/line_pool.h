// Memory for queued log lines: each logging thread takes its lines from a
// pool of its own, and the writer gives them back through the pool's
// lock-free return list.
//
// A line is allocated on the logging thread and freed on the writer's.
// Through the general allocator that makes both threads contend for the
// same arena; here a thread takes blocks from its own free lists without any
// atomic operation, the writer links the blocks it is done with onto the
// owning pool's return list with one compare-and-swap per run, and the owner
// takes that whole list with one exchange when its free lists run dry (so a
// reused head cannot fool the compare-and-swap).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace tsb {

class LinePool;

/// One queued line. The text follows the header in the same block. An entry
/// without text and with a nonzero ticket asks the writer to report that
/// everything before it has been written.
struct LogEntry {
  LogEntry* next = nullptr;
  LinePool* pool = nullptr;  ///< owner of the block; null: the general allocator's
  std::int64_t time = 0;
  std::uint64_t flushTicket = 0;
  std::uint32_t length = 0;
  std::uint8_t sizeClass = 0;

  char16_t* text() { return reinterpret_cast<char16_t*>(this + 1); }
  std::u16string_view view() { return {text(), length}; }
};

/// The pool of one thread. Only the owning thread takes; any thread gives.
class LinePool {
 public:
  explicit LinePool(std::uint32_t ownerThread) : owner_(ownerThread) {}
  ~LinePool();
  LinePool(const LinePool&) = delete;
  LinePool& operator=(const LinePool&) = delete;

  std::uint32_t owner() const { return owner_; }

  /// An entry with room for `length` units, or null when memory is short.
  /// Called only by the owning thread.
  LogEntry* Take(std::size_t length);

 private:
  friend class LogEntryReturn;
  static constexpr int kClasses = 6;  // blocks of 128 << class bytes

  void Return(LogEntry* first, LogEntry* last);
  void TakeReturned();

  const std::uint32_t owner_;
  LogEntry* free_[kClasses] = {};
  std::size_t freeBytes_ = 0;
  // Written by the writer, read by the owner: on a cache line of its own.
  alignas(64) std::atomic<LogEntry*> returned_{nullptr};
};

/// An entry with room for `length` units from the general allocator, or
/// null when memory is short.
LogEntry* NewLogEntry(std::size_t length);

/// Gives entries back one at a time, each to where it came from; a run of
/// entries of one pool (a thread's lines usually come together) goes back
/// with one compare-and-swap. Add overwrites the entry's `next`.
class LogEntryReturn {
 public:
  LogEntryReturn() = default;
  ~LogEntryReturn() { Finish(); }
  LogEntryReturn(const LogEntryReturn&) = delete;
  LogEntryReturn& operator=(const LogEntryReturn&) = delete;

  void Add(LogEntry* entry);
  /// Gives back the run in hand.
  void Finish();

 private:
  LinePool* pool_ = nullptr;
  LogEntry* first_ = nullptr;
  LogEntry* last_ = nullptr;
};

/// Frees a list of entries linked by `next`, each to where it came from.
void FreeLogEntries(LogEntry* entries);

/// The pools of one logger, one per thread that has logged, found by thread
/// id. A thread that has ended leaves its pool to the next thread that gets
/// its id.
class LinePools {
 public:
  LinePools();
  /// Entries still in use must have been freed before.
  ~LinePools() = default;

  /// An entry for the calling thread, from its pool.
  LogEntry* Take(std::size_t length);

 private:
  LinePool* PoolOfCaller();

  const std::uint64_t id_;  // unique for the life of the process
  std::mutex mutex_;
  std::vector<std::unique_ptr<LinePool>> pools_;
};

}  // namespace tsb
