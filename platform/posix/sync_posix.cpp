// The POSIX backend of the auto-reset event and the library's own thread.
//
// The event is a flag with a mutex and a condition variable. Set touches the
// mutex only when a waiter may be asleep, so a burst of signals while the
// waiter is busy costs one atomic exchange each.
#include "platform/sync.h"

#if defined(_WIN32)
#error "POSIX backend compiled for Windows"
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "platform/process.h"

namespace tsb {

struct SharedMutex::Impl {
  std::shared_mutex mutex;
};

SharedMutex::SharedMutex() : impl_(std::make_unique<Impl>()) {}
SharedMutex::~SharedMutex() = default;
void SharedMutex::lock() {
  impl_->mutex.lock();
}
bool SharedMutex::try_lock() {
  return impl_->mutex.try_lock();
}
void SharedMutex::unlock() {
  impl_->mutex.unlock();
}
void SharedMutex::lock_shared() {
  impl_->mutex.lock_shared();
}
bool SharedMutex::try_lock_shared() {
  return impl_->mutex.try_lock_shared();
}
void SharedMutex::unlock_shared() {
  impl_->mutex.unlock_shared();
}

struct AutoResetEvent::Impl {
  std::atomic<bool> signalled{false};
  std::atomic<int> waiters{0};
  std::mutex mutex;
  std::condition_variable wake;
};

AutoResetEvent::AutoResetEvent() : impl_(std::make_unique<Impl>()) {}

AutoResetEvent::~AutoResetEvent() = default;

bool AutoResetEvent::IsValid() const {
  return true;
}

void AutoResetEvent::Set() {
  if (impl_->signalled.exchange(true)) return;
  // The exchange above and the waiter's increment of `waiters` are both
  // sequentially consistent: either the waiter sees the flag when it checks
  // it, or this load sees the waiter and wakes it under the mutex.
  if (impl_->waiters.load() > 0) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->wake.notify_one();
  }
}

bool AutoResetEvent::Wait(std::int32_t timeoutMs) {
  if (impl_->signalled.exchange(false)) return true;
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->waiters.fetch_add(1);
  auto taken = [this] { return impl_->signalled.exchange(false); };
  bool result;
  if (timeoutMs < 0) {
    impl_->wake.wait(lock, taken);
    result = true;
  } else {
    result = impl_->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), taken);
  }
  impl_->waiters.fetch_sub(1);
  return result;
}

struct ModuleThread::Impl {
  std::thread thread;
  std::uint32_t id = 0;
};

ModuleThread::ModuleThread() : impl_(std::make_unique<Impl>()) {}

ModuleThread::~ModuleThread() {
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool ModuleThread::Start(std::function<void()> body) {
  if (impl_->thread.joinable() || !body) return false;
  // The id is handed over before Start returns, so the owner can publish it
  // before the body looks at anything the owner sets up afterwards.
  std::mutex idMutex;
  std::condition_variable idReady;
  std::uint32_t newId = 0;
  try {
    impl_->thread = std::thread([&idMutex, &idReady, &newId, run = std::move(body)] {
      {
        // Notified under the lock: Start cannot return (and end the life of
        // these three) before this block is left.
        std::lock_guard<std::mutex> lock(idMutex);
        newId = CurrentThreadId();
        if (newId == 0) newId = 1;
        idReady.notify_one();
      }
      run();
    });
  } catch (...) {
    return false;
  }
  std::unique_lock<std::mutex> lock(idMutex);
  idReady.wait(lock, [&newId] { return newId != 0; });
  impl_->id = newId;
  return true;
}

std::uint32_t ModuleThread::id() const {
  return impl_->id;
}

}  // namespace tsb
