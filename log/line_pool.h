// Memory for queued log lines: each logging thread takes its lines from a
// pool of its own, and the writer gives them back through the pool's
// lock-free return list.
//
// A line is allocated on the logging thread and freed on the writer's.
// Through the general allocator that makes both threads contend for the
// same arena; here a thread takes blocks from its own free lists without any
// atomic operation, the writer puts the blocks it is done with onto the
// owning pool's return list with one compare-and-swap per run of them, and
// the owner takes that whole list with one exchange when its free lists run
// dry (so a reused head cannot fool the compare-and-swap).
//
// The writer's core has read every block it gives back, so each cache line
// of one is fetched back when the logging thread writes its next line into
// it. The writer therefore writes into no block but the last of each run,
// the owner looks at the returned blocks one at a time as it needs them (not
// all at once when it takes the list), and it asks for the next one's lines
// ahead, while it builds the current line.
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
  std::uint16_t prefixLength = 0;  ///< units of the text before the tag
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
  /// Takes back an entry of this pool that the owning thread took and did
  /// not queue. Called only by the owning thread.
  void PutBack(LogEntry* entry);

 private:
  friend void FreeLogEntries(LogEntry* entries);
  static constexpr int kClasses = 6;  // blocks of 128 << class bytes

  void Return(LogEntry* first, LogEntry* last);
  /// The next given-back entry of `sizeClass`, sorting the others it passes
  /// into the free lists; null when none is left.
  LogEntry* TakeUnsorted(int sizeClass);
  /// Keeps a free entry for the owner, or frees it once enough are kept.
  void Keep(LogEntry* entry);

  const std::uint32_t owner_;
  LogEntry* free_[kClasses] = {};
  std::size_t freeBytes_ = 0;
  // Entries taken from the return list in one exchange and not yet looked
  // at: each is looked at when a line needs a block, not all at once (the
  // writer wrote each one last, so the first look at one waits for it).
  LogEntry* unsorted_ = nullptr;
  // Written by the writer, read by the owner: on a cache line of its own.
  alignas(64) std::atomic<LogEntry*> returned_{nullptr};
};

/// An entry with room for `length` units from the general allocator, or
/// null when memory is short.
LogEntry* NewLogEntry(std::size_t length);

/// Frees a list of entries linked by `next`, each to where it came from. A
/// run of entries of one pool that follow each other in the list (a
/// thread's lines usually come together) goes back as it is linked, with one
/// compare-and-swap: only the run's last entry is written to.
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
  /// Takes back an entry that the calling thread took and did not queue.
  static void Give(LogEntry* entry);

 private:
  LinePool* PoolOfCaller();

  const std::uint64_t id_;  // unique for the life of the process
  std::mutex mutex_;
  std::vector<std::unique_ptr<LinePool>> pools_;
};

}  // namespace tsb
