// The plug-in's own answer to the C++ run-time library's POSIX thread calls,
// in a test program that, like the plug-in, links it instead of winpthreads
// (its link map is checked for that): the standard library's mutexes,
// condition variables, one-time calls, guarded statics, threads and
// thread-local objects, and thread-specific values with their destructors.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs the standard thread primitives and the pthread key calls under real contention, and checks
// the totals and states they leave behind. Most tests hand a body to OnThreads, which returns only
// after every thread has been joined, so the checks after it read final values. Tests that need a
// fixed order of events use a second thread joined on the spot, or a flag guarded by a mutex and a
// condition variable.
constexpr int kThreads = 8;

/// Runs `body(index)` on kThreads threads at once and joins them.
template <typename Body>
void OnThreads(Body body) {
  std::vector<std::thread> threads;
  // Each thread gets its own copy of the body, but what the body captured by reference stays
  // shared; the joins below keep those locals alive long enough.
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(body, i);
  for (std::thread& thread : threads) thread.join();
}

TEST(ThreadRuntimeTest, MutexLetsOneThreadInAtATime) {
  std::mutex mutex;
  long counter = 0;
  OnThreads([&](int) {
    for (int i = 0; i < 10000; ++i) {
      std::lock_guard<std::mutex> lock(mutex);
      ++counter;
    }
  });
  EXPECT_EQ(counter, 10000L * kThreads);
  EXPECT_TRUE(mutex.try_lock());
  // The attempt comes from another thread because try_lock on a std::mutex the caller already owns
  // is undefined.
  std::thread([&] { EXPECT_FALSE(mutex.try_lock()); }).join();
  mutex.unlock();
}

TEST(ThreadRuntimeTest, RecursiveMutexNestsForItsOwnerOnly) {
  std::recursive_mutex mutex;
  mutex.lock();
  EXPECT_TRUE(mutex.try_lock());
  std::thread([&] { EXPECT_FALSE(mutex.try_lock()); }).join();
  mutex.unlock();
  // Two locks and one unlock leave a count of one, so other threads must still be refused.
  std::thread([&] { EXPECT_FALSE(mutex.try_lock()); }).join();
  mutex.unlock();
  std::thread([&] {
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
  }).join();
}

TEST(ThreadRuntimeTest, ConditionVariableWakesWaitersAndLetsAWaitRunOut) {
  std::mutex mutex;
  std::condition_variable changed;
  int stage = 0;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before sleeping, so a stage set to 1 before this thread arrives is
    // not missed.
    changed.wait(lock, [&] { return stage == 1; });
    stage = 2;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    stage = 1;
    changed.notify_all();
    // Waiting releases the mutex, which the waiter needs to move stage from 1 to 2.
    changed.wait(lock, [&] { return stage == 2; });
  }
  waiter.join();

  // Nobody notifies: the wait ends by its time-out, with the lock held.
  std::unique_lock<std::mutex> lock(mutex);
  EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(20), [] { return false; }));
  EXPECT_TRUE(lock.owns_lock());
}

TEST(ThreadRuntimeTest, CallOnceRunsOnceAndAgainAfterAThrow) {
  std::once_flag flag;
  // A call that throws leaves the flag unset, so one of the eight later calls still runs its body.
  EXPECT_THROW(std::call_once(flag, [] { throw std::runtime_error("first try"); }),
               std::runtime_error);
  std::atomic<int> runs{0};
  OnThreads([&](int) { std::call_once(flag, [&] { runs.fetch_add(1); }); });
  EXPECT_EQ(runs.load(), 1);
}

int& CountedStatic(std::atomic<int>& constructions) {
  static int value = [&] {
    constructions.fetch_add(1);
    // The pause holds the construction open so that other threads arrive while it is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 42;
  }();
  return value;
}

TEST(ThreadRuntimeTest, StaticIsBuiltOnceWhileThreadsWaitForIt) {
  std::atomic<int> constructions{0};
  std::atomic<int> seen{0};
  OnThreads([&](int) { seen.fetch_add(CountedStatic(constructions)); });
  EXPECT_EQ(constructions.load(), 1);
  EXPECT_EQ(seen.load(), 42 * kThreads);
}

std::atomic<int> destroyedLocals{0};

struct Counted {
  int value = 0;
  // Adds the value rather than 1, so the total also shows that each thread kept its own: 1 + 2 +
  // ... + 8 = 36.
  ~Counted() { destroyedLocals.fetch_add(value); }
};

thread_local Counted threadCounted;

TEST(ThreadRuntimeTest, ThreadLocalObjectsAreOwnPerThreadAndDestroyedAtItsEnd) {
  OnThreads([](int index) {
    EXPECT_EQ(threadCounted.value, 0);
    threadCounted.value = index + 1;
  });
  EXPECT_EQ(destroyedLocals.load(), kThreads * (kThreads + 1) / 2);
}

std::atomic<int> destroyedValues{0};

TEST(ThreadRuntimeTest, SpecificValuesAreDestroyedWhenTheirThreadEnds) {
  pthread_key_t key;
  // The destructor runs at thread exit for non-null values and owns the int allocated by that
  // thread.
  ASSERT_EQ(pthread_key_create(&key, [](void* value) {
              destroyedValues.fetch_add(*static_cast<int*>(value));
              delete static_cast<int*>(value);
            }),
            0);
  EXPECT_EQ(pthread_getspecific(key), nullptr);
  OnThreads([key](int index) {
    EXPECT_EQ(pthread_getspecific(key), nullptr);
    ASSERT_EQ(pthread_setspecific(key, new int(index + 1)), 0);
    EXPECT_EQ(*static_cast<int*>(pthread_getspecific(key)), index + 1);
  });
  EXPECT_EQ(destroyedValues.load(), kThreads * (kThreads + 1) / 2);
  // Deleting a key runs no destructors, so it comes after the threads have ended.
  EXPECT_EQ(pthread_key_delete(key), 0);
}

TEST(ThreadRuntimeTest, DetachedThreadRunsToItsEnd) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread([&] {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    // Notifying under the lock keeps the test from returning, and destroying the condition
    // variable, before this call is done.
    ended.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(mutex);
  ended.wait(lock, [&] { return done; });
  EXPECT_TRUE(done);
}

TEST(ThreadRuntimeTest, ClocksGoForwardAcrossASleep) {
  const auto steady = std::chrono::steady_clock::now();
  const auto system = std::chrono::system_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(std::chrono::steady_clock::now(), steady);
  EXPECT_GE(std::chrono::system_clock::now(), system);
  // The calendar clock tells this century.
  EXPECT_GT(std::chrono::system_clock::to_time_t(system), 1577836800);  // 2020-01-01
  EXPECT_GE(std::thread::hardware_concurrency(), 1u);
}

}  // namespace
