// Per-thread pools of log line blocks with lock-free return lists.
#include "log/line_pool.h"

#include <new>
#include <type_traits>

#include "platform/process.h"

namespace tsb {

namespace {

constexpr std::size_t kSmallestBlock = 128;
/// Free bytes a pool keeps for its thread; what comes back beyond that goes
/// to the general allocator.
constexpr std::size_t kKeepBytes = 256 * 1024;

std::size_t BlockBytes(int sizeClass) {
  return kSmallestBlock << sizeClass;
}

LogEntry* AllocateEntry(std::size_t bytes) {
  void* memory = ::operator new(bytes, std::nothrow);
  if (memory == nullptr) return nullptr;
  return new (memory) LogEntry;
}

void ReleaseBlock(LogEntry* entry) {
  static_assert(std::is_trivially_destructible_v<LogEntry>);
  ::operator delete(entry);
}

/// Frees a list of blocks linked by `next`.
void ReleaseList(LogEntry* list) {
  while (list != nullptr) {
    LogEntry* next = list->next;
    ReleaseBlock(list);
    list = next;
  }
}

std::uint64_t NextPoolsId() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1) + 1;
}

}  // namespace

LogEntry* NewLogEntry(std::size_t length) {
  LogEntry* entry = AllocateEntry(sizeof(LogEntry) + length * sizeof(char16_t));
  if (entry != nullptr) entry->length = static_cast<std::uint32_t>(length);
  return entry;
}

LinePool::~LinePool() {
  ReleaseList(unsorted_);
  ReleaseList(returned_.exchange(nullptr, std::memory_order_acquire));
  for (LogEntry* list : free_) ReleaseList(list);
}

LogEntry* LinePool::Take(std::size_t length) {
  const std::size_t bytes = sizeof(LogEntry) + length * sizeof(char16_t);
  int sizeClass = 0;
  while (sizeClass < kClasses && BlockBytes(sizeClass) < bytes) ++sizeClass;
  if (sizeClass == kClasses || length > UINT32_MAX) return NewLogEntry(length);
  LogEntry* entry = free_[sizeClass];
  if (entry != nullptr) {
    free_[sizeClass] = entry->next;
    freeBytes_ -= BlockBytes(sizeClass);
  } else {
    entry = TakeUnsorted(sizeClass);
  }
  if (entry != nullptr) {
    *entry = LogEntry{};
  } else {
    entry = AllocateEntry(BlockBytes(sizeClass));
    if (entry == nullptr) return nullptr;
  }
  entry->pool = this;
  entry->sizeClass = static_cast<std::uint8_t>(sizeClass);
  entry->length = static_cast<std::uint32_t>(length);
  return entry;
}

LogEntry* LinePool::TakeUnsorted(int sizeClass) {
  for (;;) {
    if (unsorted_ == nullptr) {
      unsorted_ = returned_.exchange(nullptr, std::memory_order_acquire);
      if (unsorted_ == nullptr) return nullptr;
    }
    LogEntry* entry = unsorted_;
    unsorted_ = entry->next;
    if (unsorted_ != nullptr) {
      // The writer's core read the next block last: ask for its first cache
      // lines now, for writing (three hold a line of some 70 characters), so
      // that they have come over by the thread's next line instead of
      // stalling it.
      const char* block = reinterpret_cast<const char*>(unsorted_);
      for (int line = 0; line < 3; ++line) __builtin_prefetch(block + 64 * line, 1);
    }
    if (entry->sizeClass == sizeClass) return entry;
    Keep(entry);
  }
}

void LinePool::Return(LogEntry* first, LogEntry* last) {
  LogEntry* head = returned_.load(std::memory_order_relaxed);
  do {
    last->next = head;
  } while (!returned_.compare_exchange_weak(head, first, std::memory_order_release,
                                            std::memory_order_relaxed));
}

void LinePool::PutBack(LogEntry* entry) {
  Keep(entry);
}

void LinePool::Keep(LogEntry* entry) {
  const std::size_t bytes = BlockBytes(entry->sizeClass);
  if (freeBytes_ + bytes <= kKeepBytes) {
    entry->next = free_[entry->sizeClass];
    free_[entry->sizeClass] = entry;
    freeBytes_ += bytes;
  } else {
    ReleaseBlock(entry);
  }
}

void FreeLogEntries(LogEntry* entries) {
  while (entries != nullptr) {
    LogEntry* first = entries;
    if (first->pool == nullptr) {
      entries = first->next;
      ReleaseBlock(first);
      continue;
    }
    LogEntry* last = first;
    while (last->next != nullptr && last->next->pool == first->pool) last = last->next;
    entries = last->next;
    first->pool->Return(first, last);
  }
}

LinePools::LinePools() : id_(NextPoolsId()) {}

LinePool* LinePools::PoolOfCaller() {
  // The pool the calling thread used last, and whose pools it came from. The
  // id (never reused, unlike an address) tells a pool of this logger from one
  // of a logger destroyed before. Trivially destructible: a thread-local
  // destructor would keep the library mapped while its thread lives.
  struct Cached {
    std::uint64_t poolsId = 0;
    LinePool* pool = nullptr;
  };
  static_assert(std::is_trivially_destructible_v<Cached>);
  thread_local Cached cached;
  if (cached.poolsId == id_) return cached.pool;

  const std::uint32_t thread = CurrentThreadId();
  std::lock_guard<std::mutex> lock(mutex_);
  LinePool* pool = nullptr;
  for (const std::unique_ptr<LinePool>& candidate : pools_) {
    if (candidate->owner() == thread) {
      pool = candidate.get();
      break;
    }
  }
  if (pool == nullptr) {
    auto created = std::unique_ptr<LinePool>(new (std::nothrow) LinePool(thread));
    if (!created) return nullptr;
    pool = created.get();
    pools_.push_back(std::move(created));
  }
  cached = {id_, pool};
  return pool;
}

void LinePools::Give(LogEntry* entry) {
  if (entry->pool == nullptr) {
    ReleaseBlock(entry);
  } else {
    entry->pool->PutBack(entry);
  }
}

LogEntry* LinePools::Take(std::size_t length) {
  LinePool* pool = PoolOfCaller();
  return pool != nullptr ? pool->Take(length) : NewLogEntry(length);
}

}  // namespace tsb
