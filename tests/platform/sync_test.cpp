// The auto-reset event and the library's own thread.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

TEST(ModuleThreadTest, RunsTheBodyOnAThreadOfItsOwnAndReleasesIt) {
  auto owned = std::make_shared<std::atomic<std::uint32_t>>(0);
  std::weak_ptr<std::atomic<std::uint32_t>> watch = owned;
  ASSERT_TRUE(StartModuleThread([owned] { owned->store(CurrentThreadId()); }));
  EXPECT_FALSE(StartModuleThread(nullptr));
  // Nobody joins the thread: it runs the body, then drops what the body
  // held, by itself.
  while (owned->load() == 0) std::this_thread::yield();
  EXPECT_NE(owned->load(), CurrentThreadId());
  owned.reset();
  while (!watch.expired()) std::this_thread::yield();
}

}  // namespace
}  // namespace tsb
