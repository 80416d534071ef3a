// The per-thread pools of log line blocks: blocks given back on another
// thread are taken again by their owner, and lines too long for a block
// come from the general allocator.
#include "log/line_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace tsb {
namespace {

/// Takes `count` entries of `length` units and links them by `next`.
LogEntry* TakeLinked(LinePools& pools, int count, std::size_t length,
                     std::set<LogEntry*>& taken) {
  LogEntry* list = nullptr;
  for (int i = 0; i < count; ++i) {
    LogEntry* entry = pools.Take(length);
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) break;
    EXPECT_EQ(entry->length, length);
    EXPECT_EQ(entry->flushTicket, 0u);
    // The whole text is writable (the sanitizers check the block's size).
    for (std::size_t unit = 0; unit < length; ++unit) entry->text()[unit] = u'x';
    taken.insert(entry);
    entry->next = list;
    list = entry;
  }
  return list;
}

TEST(LinePoolTest, BlocksGivenBackOnAnotherThreadAreTakenAgainByTheirOwner) {
  // Few enough that the pool keeps them all (it keeps 256 KiB).
  constexpr int kCount = 50;
  for (std::size_t length : {std::size_t{1}, std::size_t{100}, std::size_t{1500}}) {
    LinePools pools;
    std::set<LogEntry*> first;
    LogEntry* list = TakeLinked(pools, kCount, length, first);
    std::thread writer([list] { FreeLogEntries(list); });
    writer.join();
    std::set<LogEntry*> second;
    LogEntry* again = TakeLinked(pools, kCount, length, second);
    EXPECT_EQ(first, second) << length << " units";
    FreeLogEntries(again);
  }
}

TEST(LinePoolTest, AnEntryGivenBackUnusedIsTakenAgain) {
  LinePools pools;
  for (std::size_t length : {std::size_t{10}, std::size_t{100000}}) {
    LogEntry* entry = pools.Take(length);
    ASSERT_NE(entry, nullptr);
    LinePools::Give(entry);
    if (length > 10) continue;  // a long line's block goes back to the allocator
    LogEntry* again = pools.Take(length);
    EXPECT_EQ(again, entry);
    FreeLogEntries(again);
  }
}

TEST(LinePoolTest, EachThreadHasItsOwnPoolAndLongLinesUseTheAllocator) {
  LinePools pools;
  LogEntry* mine = pools.Take(10);
  LogEntry* theirs = nullptr;
  std::thread other([&pools, &theirs] { theirs = pools.Take(10); });
  other.join();
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(mine->pool, nullptr);
  EXPECT_NE(mine->pool, theirs->pool);

  // A thread that logs to another logger between two lines gets its own
  // pool back.
  LinePools second;
  LogEntry* elsewhere = second.Take(10);
  LogEntry* mineAgain = pools.Take(10);
  EXPECT_EQ(mineAgain->pool, mine->pool);

  LogEntry* huge = pools.Take(100000);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->pool, nullptr);
  huge->text()[99999] = u'x';

  mine->next = theirs;
  theirs->next = mineAgain;
  mineAgain->next = huge;
  FreeLogEntries(mine);
  FreeLogEntries(elsewhere);
}

}  // namespace
}  // namespace tsb
