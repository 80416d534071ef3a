// The Win32 backend of the auto-reset event and the library's own thread.
//
// The thread takes a reference to the module that contains this code before
// it starts and gives it back with FreeLibraryAndExitThread, whose code lives
// in kernel32: the library can be unloaded only after the thread has left
// every instruction of it.
#include "platform/sync.h"

#if !defined(_WIN32)
#error "Win32 backend compiled for another system"
#endif

#include "platform/win32/windows_headers.h"

#include <new>
#include <utility>

namespace tsb {

struct SharedMutex::Impl {
  SRWLOCK lock = SRWLOCK_INIT;
};

SharedMutex::SharedMutex() : impl_(std::make_unique<Impl>()) {}
SharedMutex::~SharedMutex() = default;
void SharedMutex::lock() {
  ::AcquireSRWLockExclusive(&impl_->lock);
}
bool SharedMutex::try_lock() {
  return ::TryAcquireSRWLockExclusive(&impl_->lock) != FALSE;
}
void SharedMutex::unlock() {
  ::ReleaseSRWLockExclusive(&impl_->lock);
}
void SharedMutex::lock_shared() {
  ::AcquireSRWLockShared(&impl_->lock);
}
bool SharedMutex::try_lock_shared() {
  return ::TryAcquireSRWLockShared(&impl_->lock) != FALSE;
}
void SharedMutex::unlock_shared() {
  ::ReleaseSRWLockShared(&impl_->lock);
}

struct AutoResetEvent::Impl {
  HANDLE event = nullptr;
};

AutoResetEvent::AutoResetEvent() : impl_(std::make_unique<Impl>()) {
  impl_->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

AutoResetEvent::~AutoResetEvent() {
  if (impl_->event != nullptr) ::CloseHandle(impl_->event);
}

bool AutoResetEvent::IsValid() const {
  return impl_->event != nullptr;
}

void AutoResetEvent::Set() {
  if (impl_->event != nullptr) ::SetEvent(impl_->event);
}

bool AutoResetEvent::Wait(std::int32_t timeoutMs) {
  if (impl_->event == nullptr) return false;
  DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  return ::WaitForSingleObject(impl_->event, limit) == WAIT_OBJECT_0;
}

namespace {

struct ThreadStart {
  std::function<void()> body;
  HMODULE module = nullptr;
};

DWORD WINAPI ThreadEntry(LPVOID parameter) {
  auto* start = static_cast<ThreadStart*>(parameter);
  HMODULE module = start->module;
  // The thread enters no COM apartment: under Wine a single-threaded one
  // makes the thread set up the window system (the apartment's window), which
  // takes the window system's lock and then the loader lock, while a host
  // thread that loads the common controls at that moment holds the loader
  // lock and waits for the window system's lock. Code that needs COM enters
  // an apartment for its own call.
  try {
    start->body();
  } catch (...) {
    // Nothing may leave a thread of the library.
  }
  delete start;
  ::FreeLibraryAndExitThread(module, 0);
}

}  // namespace

bool StartModuleThread(std::function<void()> body) {
  if (!body) return false;
  auto* start = new (std::nothrow) ThreadStart;
  if (start == nullptr) return false;
  start->body = std::move(body);
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ThreadEntry), &start->module)) {
    delete start;
    return false;
  }
  HANDLE thread = ::CreateThread(nullptr, 0, ThreadEntry, start, 0, nullptr);
  if (thread == nullptr) {
    ::FreeLibrary(start->module);
    delete start;
    return false;
  }
  // Nobody waits for the thread; it ends by itself.
  ::CloseHandle(thread);
  return true;
}

}  // namespace tsb
