// An auto-reset event and a thread of the library's own, for the logger's
// writer, and a reader-writer lock.
//
// The event wakes one waiter per signal and resets itself. The thread never
// runs code of a library that has been unmapped: on Windows it keeps its
// module loaded while it runs, on POSIX its owner waits for it.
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

/// A thread of the library's own (default stack size, runs at once).
///
/// Destroying the object gives up the caller's hold on the thread:
/// - Windows: the handle is closed and the thread is not waited for. The
///   destructor may run under the loader lock (static destruction at unload),
///   where waiting for a thread that must pass the loader to end deadlocks.
///   Instead the thread holds a reference to the module that contains this
///   code and drops it as its very last act (FreeLibraryAndExitThread), so
///   the code it runs stays mapped. The body must keep every object it uses
///   alive by itself (shared ownership). While the thread runs, the host's
///   FreeLibrary only lowers the module's count; the library goes away when
///   the thread has ended.
/// - POSIX: the destructor waits for the thread to end, so the owner must
///   have told the body to return. There is no loader lock to fear, and no
///   call that unloads a library and ends the thread in one step.
class ModuleThread {
 public:
  ModuleThread();
  ~ModuleThread();
  ModuleThread(const ModuleThread&) = delete;
  ModuleThread& operator=(const ModuleThread&) = delete;

  /// Starts `body` on a new thread. Returns false (and runs nothing) when the
  /// thread cannot be created or one was started already.
  bool Start(std::function<void()> body);

  /// The new thread's id, 0 when none was started.
  std::uint32_t id() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tsb
