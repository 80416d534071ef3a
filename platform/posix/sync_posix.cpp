// The POSIX backend of the auto-reset event and the library's own thread.
//
// The event is a flag with a mutex and a condition variable. Set touches the
// mutex only when a waiter may be asleep, so a burst of signals while the
// waiter is busy costs one atomic exchange each.
//
// A thread of the library's own takes a dlopen reference to the library and
// leaves it to the C library's thread exit to give it back (see
// ReleaseAtThreadExit), the POSIX counterpart of FreeLibraryAndExitThread.
#include "platform/sync.h"

#if defined(_WIN32)
#error "POSIX backend compiled for Windows"
#endif

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>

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

namespace {

// Any object of this library: its address names the library to dladdr.
const char kModuleAnchor = 0;

/// True when `address` lies in the main program (which is never unloaded).
bool InMainProgram(const void* address) {
  struct Search {
    std::uintptr_t address;
    bool found = false;
  } search{reinterpret_cast<std::uintptr_t>(address)};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          if (s->address >= begin && s->address < begin + segment.p_memsz) s->found = true;
        }
        return 1;  // the main program is always reported first
      },
      &search);
  return search.found;
}

/// A new reference to the library that contains this code; null for the
/// main program. False when a library's reference cannot be taken.
bool ReferenceOwnLibrary(void** handle) {
  *handle = nullptr;
  if (InMainProgram(&kModuleAnchor)) return true;
  Dl_info info{};
  if (dladdr(&kModuleAnchor, &info) == 0 || info.dli_fname == nullptr) return false;
  *handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  return *handle != nullptr;
}

/// The thread-specific slot whose destructor gives a thread's library
/// reference back. The destructor is dlclose itself, called by the C library
/// after the thread's start function has returned, so no instruction of this
/// library runs after the last reference is gone. One key per loaded
/// instance of the library, deleted when it is unloaded.
class ReleaseAtThreadExit {
 public:
  ReleaseAtThreadExit() {
    // dlclose's int result is ignored by the caller of key destructors.
    auto release = reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&dlclose));
    valid_ = pthread_key_create(&key_, release) == 0;
  }
  ~ReleaseAtThreadExit() {
    if (valid_) pthread_key_delete(key_);
  }
  ReleaseAtThreadExit(const ReleaseAtThreadExit&) = delete;
  ReleaseAtThreadExit& operator=(const ReleaseAtThreadExit&) = delete;

  bool valid() const { return valid_; }
  /// Hands `handle` to the calling thread's exit.
  bool Hold(void* handle) const { return valid_ && pthread_setspecific(key_, handle) == 0; }

 private:
  pthread_key_t key_{};
  bool valid_ = false;
};

ReleaseAtThreadExit& Releaser() {
  static ReleaseAtThreadExit releaser;
  return releaser;
}

struct ThreadStart {
  std::function<void()> body;
  void* library = nullptr;
};

void* ThreadEntry(void* parameter) {
  auto* start = static_cast<ThreadStart*>(parameter);
  // If the slot cannot take the reference, the library stays loaded for
  // good rather than being unloaded under a running thread.
  if (start->library != nullptr) Releaser().Hold(start->library);
  try {
    start->body();
  } catch (...) {
    // Nothing may leave a thread of the library.
  }
  delete start;
  return nullptr;
}

}  // namespace

bool StartModuleThread(std::function<void()> body) {
  if (!body || !Releaser().valid()) return false;
  auto* start = new (std::nothrow) ThreadStart;
  if (start == nullptr) return false;
  start->body = std::move(body);
  if (!ReferenceOwnLibrary(&start->library)) {
    delete start;
    return false;
  }
  pthread_attr_t attributes;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    started = pthread_create(&thread, &attributes, ThreadEntry, start) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    if (start->library != nullptr) dlclose(start->library);
    delete start;
  }
  return started;
}

}  // namespace tsb
