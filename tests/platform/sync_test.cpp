// The auto-reset event and the library's own thread.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/process.h"

namespace tsb {
namespace {

TEST(AutoResetEventTest, OneWaitTakesAnySignalsBeforeIt) {
  AutoResetEvent event;
  ASSERT_TRUE(event.IsValid());
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  // Reset by the wait that took it: two signals gave one wake.
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(10));
}

TEST(AutoResetEventTest, SetWakesAWaiterOnAnotherThread) {
  AutoResetEvent ready;
  AutoResetEvent go;
  std::atomic<int> wakes{0};
  std::thread waiter([&] {
    ready.Set();
    for (int i = 0; i < 100; ++i) {
      if (go.Wait(-1)) ++wakes;
      ready.Set();
    }
  });
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(ready.Wait(-1));
    go.Set();
  }
  waiter.join();
  EXPECT_EQ(wakes.load(), 100);
}

TEST(ModuleThreadTest, RunsTheBodyOnAThreadOfItsOwn) {
  std::atomic<std::uint32_t> bodyThread{0};
  {
    ModuleThread thread;
    EXPECT_EQ(thread.id(), 0u);
    ASSERT_TRUE(thread.Start([&bodyThread] { bodyThread = CurrentThreadId(); }));
    EXPECT_NE(thread.id(), 0u);
    EXPECT_NE(thread.id(), CurrentThreadId());
    EXPECT_FALSE(thread.Start([] {}));
  }
  // POSIX waits for the body when the object goes; Windows lets it run on.
  while (bodyThread.load() == 0) std::this_thread::yield();
  EXPECT_NE(bodyThread.load(), CurrentThreadId());
}

}  // namespace
}  // namespace tsb
