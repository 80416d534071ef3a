// An auto-reset event and threads of the library's own, for the logger's
// writer, and a reader-writer lock.
//
// The event wakes one waiter per signal and resets itself. A thread of the
// library's own never runs code of a library that has been unmapped: it
// keeps the library loaded while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tsb {

/// Auto-reset event: Set wakes one waiter (or the next one to wait), and the
/// event resets itself when a wait returns because of it.
class AutoResetEvent {
 public:
  AutoResetEvent();
  ~AutoResetEvent();
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  /// False when the system could not create the event; Set and Wait then do
  /// nothing (Wait returns false at once).
  bool IsValid() const;

  void Set();
  /// Waits until set or until `timeoutMs` passes; -1 waits without limit.
  /// Returns true when the event was set.
  bool Wait(std::int32_t timeoutMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A reader-writer lock, for std::unique_lock and std::shared_lock. On
/// Windows it is the system's slim reader-writer lock: the run-time
/// library's std::shared_mutex there (over winpthreads) can let two writers
/// in at once when they first lock it at the same moment.
class SharedMutex {
 public:
  SharedMutex();
  ~SharedMutex();
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Starts `body` on a thread of the library's own (default stack size, runs
/// at once) that nobody joins or waits for. Returns false (and runs nothing)
/// when the thread cannot be created.
///
/// While the thread runs it holds a reference to the library that contains
/// this code, and it gives that reference back only after the body has
/// returned, from code outside the library: on Windows with
/// FreeLibraryAndExitThread, on POSIX through the C library's thread exit
/// (a thread-specific value whose destructor is dlclose). A host's unload
/// while the thread runs therefore only lowers the library's count, and the
/// library leaves the process as soon as the thread has ended; nothing waits
/// for the thread, so nothing waits under the loader lock. The body must keep
/// alive by itself (shared ownership) everything it uses, and must end by
/// itself for the library to be unloaded.
bool StartModuleThread(std::function<void()> body);

}  // namespace tsb
