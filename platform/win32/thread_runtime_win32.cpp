// The POSIX thread calls of the C++ run-time library, done directly with
// the system's own primitives, for the plug-in library alone.
//
// mingw-w64's libstdc++ and libgcc reach threads through POSIX calls: every
// std::mutex, std::condition_variable, std::thread, std::call_once, guarded
// static and thread_local object of the library (and the exception
// machinery) ends up here. The run-time library that normally answers them,
// winpthreads, keeps a record (a duplicate of the thread's handle, events)
// of every thread that calls into it, which it frees only when the thread
// ends while it is loaded, and a TLS index of its own, which it never frees;
// linked into a library that is unloaded, it gives neither back, so a host
// that reloads the plug-in loses a TLS index (and with its threads, handles)
// every time, and after about a thousand reloads the process. This file
// takes its place in the plug-in library
// (the test programs and tools keep winpthreads), with what those callers
// need and no more:
//   - a mutex is a slim reader-writer lock in the mutex word itself; a
//     recursive one (the guard of function-local statics) is a record of a
//     small fixed pool that holds the lock, its owner and its depth;
//   - a condition variable is the system's, in its word;
//   - a one-time call is a word with three states and one shared wait;
//   - thread-specific values live in one TLS index, in a block per thread
//     that the thread's end frees (running the values' destructors), and
//     the unload frees for every thread still alive, with the index;
//   - a thread is CreateThread's, joined or detached;
//   - the clocks, sleeps and yields are the system's.
// Nothing here allocates on behalf of a thread that the unload does not
// give back. The unload also frees the run-time library's own reserve for
// exceptions, which it would otherwise leave behind on every load.
#if !defined(_WIN32)
#error "Win32 backend compiled for another system"
#endif

#include "platform/win32/windows_headers.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace __gnu_cxx {
/// Frees what the C++ run-time library keeps for the life of the program
/// (its reserve for exceptions); defined by libstdc++, declared by no header.
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace {

// ---- mutexes ----

// The values the headers give statically initialised mutex and condition
// words (PTHREAD_MUTEX_INITIALIZER and its kin), before the first use.
constexpr intptr_t kNormalInitial = -1;
constexpr intptr_t kErrorCheckInitial = -2;
constexpr intptr_t kRecursiveInitial = -3;
constexpr intptr_t kConditionInitial = -1;

// The kinds a mutex attribute names (PTHREAD_MUTEX_ERRORCHECK and
// PTHREAD_MUTEX_RECURSIVE in its low bits).
constexpr unsigned kAttributeKindMask = 3;
constexpr unsigned kAttributeRecursive = 2;

/// A recursive mutex: the lock, the thread that holds it, and how often.
struct RecursiveMutex {
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<DWORD> owner{0};
  unsigned depth = 0;
  std::atomic<bool> taken{false};
};

// Recursive mutexes are few (the run-time library's guard of statics is the
// one the plug-in has); their records come from this pool, so the unload
// leaves none behind and a mutex word can tell a record from a lock in place
// by its address.
constexpr std::size_t kRecursivePool = 32;
RecursiveMutex recursivePool[kRecursivePool];

/// A free record of the pool, or null when all are taken.
RecursiveMutex* TakeRecursive() {
  for (RecursiveMutex& record : recursivePool) {
    if (!record.taken.exchange(true)) {
      record.owner.store(0);
      record.depth = 0;
      return &record;
    }
  }
  return nullptr;
}

void GiveBackRecursive(RecursiveMutex* record) {
  record->taken.store(false);
}

/// The record whose address the word holds, or null when the word is a lock
/// in place. A lock word holds flags, counts and addresses on a thread's
/// stack, never an address in this library's image.
RecursiveMutex* RecordOf(intptr_t word) {
  const auto address = static_cast<std::uintptr_t>(word);
  const auto first = reinterpret_cast<std::uintptr_t>(&recursivePool[0]);
  const auto end = reinterpret_cast<std::uintptr_t>(&recursivePool[kRecursivePool]);
  if (address < first || address >= end) return nullptr;
  return reinterpret_cast<RecursiveMutex*>(address);
}

std::atomic<intptr_t>& WordOf(pthread_mutex_t* mutex) {
  static_assert(sizeof(std::atomic<intptr_t>) == sizeof(pthread_mutex_t));
  return *reinterpret_cast<std::atomic<intptr_t>*>(mutex);
}

/// Turns a statically initialised word into its lock on first use. Returns
/// the recursive record, or null for a lock in place; `*failed` when a
/// recursive mutex finds the pool empty.
RecursiveMutex* Resolve(pthread_mutex_t* mutex, bool* failed) {
  std::atomic<intptr_t>& word = WordOf(mutex);
  intptr_t value = word.load(std::memory_order_acquire);
  if (value == kNormalInitial || value == kErrorCheckInitial) {
    // An unlocked slim lock is zero; a lock word is never all ones.
    word.compare_exchange_strong(value, 0, std::memory_order_acq_rel);
    return nullptr;
  }
  if (value == kRecursiveInitial) {
    RecursiveMutex* record = TakeRecursive();
    if (record == nullptr) {
      *failed = true;
      return nullptr;
    }
    if (word.compare_exchange_strong(value, reinterpret_cast<intptr_t>(record),
                                     std::memory_order_acq_rel)) {
      return record;
    }
    GiveBackRecursive(record);
  }
  return RecordOf(value);
}

SRWLOCK* LockInPlace(pthread_mutex_t* mutex) {
  static_assert(sizeof(SRWLOCK) == sizeof(pthread_mutex_t));
  return reinterpret_cast<SRWLOCK*>(mutex);
}

void LockRecursive(RecursiveMutex* record) {
  const DWORD self = ::GetCurrentThreadId();
  if (record->owner.load(std::memory_order_relaxed) == self) {
    ++record->depth;
    return;
  }
  ::AcquireSRWLockExclusive(&record->lock);
  record->owner.store(self, std::memory_order_relaxed);
  record->depth = 1;
}

// ---- one-time calls ----

// The states of a one-time word.
constexpr long kOnceNotRun = 0;
constexpr long kOnceRunning = 1;
constexpr long kOnceDone = 2;

// Threads that find a one-time call running wait here for any to finish.
SRWLOCK onceLock = SRWLOCK_INIT;
CONDITION_VARIABLE onceEnded = CONDITION_VARIABLE_INIT;

std::atomic<long>& WordOf(pthread_once_t* once) {
  static_assert(sizeof(std::atomic<long>) == sizeof(pthread_once_t));
  return *reinterpret_cast<std::atomic<long>*>(once);
}

void EndOnce(std::atomic<long>& state, long result) {
  ::AcquireSRWLockExclusive(&onceLock);
  state.store(result, std::memory_order_release);
  ::WakeAllConditionVariable(&onceEnded);
  ::ReleaseSRWLockExclusive(&onceLock);
}

// ---- thread-specific values ----

constexpr pthread_key_t kMaxKeys = 64;
// POSIX's rounds of destructors for values that destructors set again.
constexpr int kDestructorRounds = 4;

/// The values of one thread, in a list of every thread that has any.
struct ThreadValues {
  void* values[kMaxKeys] = {};
  ThreadValues* previous = nullptr;
  ThreadValues* next = nullptr;
};

struct Key {
  bool used = false;
  void (*destructor)(void*) = nullptr;
};

// Guards the keys, the list of threads and the TLS index.
SRWLOCK keysLock = SRWLOCK_INIT;
Key keys[kMaxKeys];
ThreadValues* threads = nullptr;
std::atomic<DWORD> tlsIndex{TLS_OUT_OF_INDEXES};
// Set once the unload has given everything back; no value is kept after.
std::atomic<bool> closed{false};

/// The calling thread's values, or null; keeps the thread's last error,
/// which TlsGetValue clears and callers of thread-local objects expect kept.
ThreadValues* OwnValues() {
  const DWORD index = tlsIndex.load(std::memory_order_acquire);
  if (index == TLS_OUT_OF_INDEXES) return nullptr;
  const DWORD error = ::GetLastError();
  auto* values = static_cast<ThreadValues*>(::TlsGetValue(index));
  ::SetLastError(error);
  return values;
}

void Unlink(ThreadValues* values) {
  if (values->previous != nullptr) values->previous->next = values->next;
  if (values->next != nullptr) values->next->previous = values->previous;
  if (threads == values) threads = values->next;
}

/// Runs the destructors of a thread's values, as POSIX does at its end,
/// from the highest key down (keys take the lowest free slot, so the later
/// made first). A key made later may hold values that need those of an
/// earlier one: the run-time library's list of thread-local objects to
/// destroy points into the blocks that its thread-local storage key frees.
void RunDestructors(ThreadValues* values) {
  for (int round = 0; round < kDestructorRounds; ++round) {
    bool ran = false;
    for (pthread_key_t key = kMaxKeys; key-- > 0;) {
      void* value = values->values[key];
      if (value == nullptr) continue;
      values->values[key] = nullptr;
      ::AcquireSRWLockShared(&keysLock);
      void (*destructor)(void*) = keys[key].used ? keys[key].destructor : nullptr;
      ::ReleaseSRWLockShared(&keysLock);
      if (destructor != nullptr) {
        destructor(value);
        ran = true;
      }
    }
    if (!ran) break;
  }
}

/// A thread ends while the library is loaded: its values go.
void EndThread() {
  ThreadValues* values = OwnValues();
  if (values == nullptr) return;
  RunDestructors(values);
  ::AcquireSRWLockExclusive(&keysLock);
  Unlink(values);
  ::ReleaseSRWLockExclusive(&keysLock);
  ::TlsSetValue(tlsIndex.load(), nullptr);
  delete values;
}

/// The library is unloaded (or the process ends): the values of every
/// thread still alive go, and the TLS index with them. Their destructors
/// only free memory (the run-time library's thread-local blocks), which any
/// thread may do.
void EndAll() {
  for (;;) {
    ::AcquireSRWLockExclusive(&keysLock);
    ThreadValues* values = threads;
    if (values != nullptr) Unlink(values);
    ::ReleaseSRWLockExclusive(&keysLock);
    if (values == nullptr) break;
    RunDestructors(values);
    delete values;
  }
  closed.store(true);
  const DWORD index = tlsIndex.exchange(TLS_OUT_OF_INDEXES);
  if (index != TLS_OUT_OF_INDEXES) ::TlsFree(index);
}

// The thread notifications of the library reach EndThread through a TLS
// callback, the one notification a library without an entry function of its
// own gets for every thread. TLS callbacks sit in the .CRT$XL sections,
// between the C run-time library's bounds of the list.
void NTAPI OnThreadNotice(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH) EndThread();
}
__attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK threadNotice = OnThreadNotice;

// Built first among the library's objects, so destroyed last: every other
// destructor of the unload (which may still use thread-local objects or
// throw and catch) has run when it gives the values back, and with them the
// C++ run-time library's reserve for exceptions thrown when memory is short,
// which the run-time library allocates when the library loads and would
// otherwise leave behind.
struct EndAtUnload {
  ~EndAtUnload() {
    EndAll();
    __gnu_cxx::__freeres();
  }
};
__attribute__((init_priority(101))) EndAtUnload endAtUnload;

// ---- threads ----

/// A thread of std::thread: released by its end and by join or detach.
struct ThreadRecord {
  HANDLE handle = nullptr;
  void* (*start)(void*) = nullptr;
  void* argument = nullptr;
  void* result = nullptr;
  std::atomic<int> owners{2};
};

void Release(ThreadRecord* record) {
  if (record->owners.fetch_sub(1) == 1) delete record;
}

DWORD WINAPI ThreadMain(LPVOID parameter) {
  auto* record = static_cast<ThreadRecord*>(parameter);
  record->result = record->start(record->argument);
  Release(record);
  return 0;
}

// ---- time ----

constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000;  // 1601 to 1970

/// The calendar time in 100 ns units since 1970, as precisely as the
/// system gives it (the precise clock exists from Windows 8 on).
std::int64_t RealTime100ns() {
  using Reader = VOID(WINAPI*)(LPFILETIME);
  static const Reader precise = [] {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC found =
        kernel != nullptr ? ::GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
    return reinterpret_cast<Reader>(reinterpret_cast<void*>(found));
  }();
  FILETIME now;
  if (precise != nullptr) {
    precise(&now);
  } else {
    ::GetSystemTimeAsFileTime(&now);
  }
  ULARGE_INTEGER value;
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  return static_cast<std::int64_t>(value.QuadPart) - kUnixEpochIn100ns;
}

void SetTimespec(timespec* out, std::int64_t units100ns) {
  out->tv_sec = static_cast<time_t>(units100ns / 10000000);
  out->tv_nsec = static_cast<long>(units100ns % 10000000 * 100);
}

std::int64_t FileTimeUnits(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<std::int64_t>(value.QuadPart);
}

/// Milliseconds from now until the calendar time `deadline`, rounded up;
/// 0 when it has passed.
DWORD MillisecondsUntil(const timespec& deadline) {
  const std::int64_t target =
      static_cast<std::int64_t>(deadline.tv_sec) * 10000000 + deadline.tv_nsec / 100;
  const std::int64_t remaining = target - RealTime100ns();
  if (remaining <= 0) return 0;
  const std::int64_t milliseconds = (remaining + 9999) / 10000;
  return milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
}

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
  if (mutex == nullptr) return EINVAL;
  const unsigned kind = attributes != nullptr ? (*attributes & kAttributeKindMask) : 0;
  if (kind == kAttributeRecursive) {
    RecursiveMutex* record = TakeRecursive();
    if (record == nullptr) return ENOMEM;
    *mutex = reinterpret_cast<intptr_t>(record);
  } else {
    // Error-checking mutexes are only ever locked correctly here; they are
    // plain locks.
    *mutex = 0;
  }
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  if (mutex == nullptr) return EINVAL;
  if (RecursiveMutex* record = RecordOf(*mutex)) {
    GiveBackRecursive(record);
    *mutex = kRecursiveInitial;
  }
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  bool failed = false;
  RecursiveMutex* record = Resolve(mutex, &failed);
  if (failed) return ENOMEM;
  if (record != nullptr) {
    LockRecursive(record);
  } else {
    ::AcquireSRWLockExclusive(LockInPlace(mutex));
  }
  return 0;
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  bool failed = false;
  RecursiveMutex* record = Resolve(mutex, &failed);
  if (failed) return ENOMEM;
  if (record == nullptr) return ::TryAcquireSRWLockExclusive(LockInPlace(mutex)) ? 0 : EBUSY;
  const DWORD self = ::GetCurrentThreadId();
  if (record->owner.load(std::memory_order_relaxed) == self) {
    ++record->depth;
    return 0;
  }
  if (!::TryAcquireSRWLockExclusive(&record->lock)) return EBUSY;
  record->owner.store(self, std::memory_order_relaxed);
  record->depth = 1;
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  if (RecursiveMutex* record = RecordOf(WordOf(mutex).load(std::memory_order_relaxed))) {
    if (record->owner.load(std::memory_order_relaxed) != ::GetCurrentThreadId()) return EPERM;
    if (--record->depth == 0) {
      record->owner.store(0, std::memory_order_relaxed);
      ::ReleaseSRWLockExclusive(&record->lock);
    }
    return 0;
  }
  ::ReleaseSRWLockExclusive(LockInPlace(mutex));
  return 0;
}

int pthread_cond_init(pthread_cond_t* condition, const pthread_condattr_t*) {
  if (condition == nullptr) return EINVAL;
  *condition = 0;
  return 0;
}

int pthread_cond_destroy(pthread_cond_t* condition) {
  return condition == nullptr ? EINVAL : 0;
}

}  // extern "C"

namespace {

CONDITION_VARIABLE* ConditionOf(pthread_cond_t* condition) {
  static_assert(sizeof(CONDITION_VARIABLE) == sizeof(pthread_cond_t));
  auto& word = *reinterpret_cast<std::atomic<intptr_t>*>(condition);
  intptr_t value = kConditionInitial;
  // A condition variable at rest is zero; its word is never all ones.
  word.compare_exchange_strong(value, 0, std::memory_order_acq_rel);
  return reinterpret_cast<CONDITION_VARIABLE*>(condition);
}

/// Waits on `condition` with `mutex` held, for `milliseconds` or without
/// limit (INFINITE). True when woken, false when the time ran out.
bool WaitOn(pthread_cond_t* condition, pthread_mutex_t* mutex, DWORD milliseconds) {
  CONDITION_VARIABLE* variable = ConditionOf(condition);
  bool failed = false;
  RecursiveMutex* record = Resolve(mutex, &failed);
  BOOL woken;
  if (record != nullptr) {
    // The wait gives the lock up whatever its depth, and takes it back as
    // it was.
    const unsigned depth = record->depth;
    record->owner.store(0, std::memory_order_relaxed);
    woken = ::SleepConditionVariableSRW(variable, &record->lock, milliseconds, 0);
    record->owner.store(::GetCurrentThreadId(), std::memory_order_relaxed);
    record->depth = depth;
  } else {
    woken = ::SleepConditionVariableSRW(variable, LockInPlace(mutex), milliseconds, 0);
  }
  return woken != FALSE || ::GetLastError() != ERROR_TIMEOUT;
}

}  // namespace

extern "C" {

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  WaitOn(condition, mutex, INFINITE);
  return 0;
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex,
                           const struct timespec* deadline) {
  if (deadline == nullptr) return EINVAL;
  const DWORD milliseconds = MillisecondsUntil(*deadline);
  if (milliseconds == 0) return ETIMEDOUT;
  return WaitOn(condition, mutex, milliseconds) ? 0 : ETIMEDOUT;
}

int pthread_cond_signal(pthread_cond_t* condition) {
  ::WakeConditionVariable(ConditionOf(condition));
  return 0;
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
  ::WakeAllConditionVariable(ConditionOf(condition));
  return 0;
}

int pthread_once(pthread_once_t* once, void (*function)(void)) {
  std::atomic<long>& state = WordOf(once);
  for (;;) {
    long seen = state.load(std::memory_order_acquire);
    if (seen == kOnceDone) return 0;
    if (seen == kOnceNotRun &&
        state.compare_exchange_strong(seen, kOnceRunning, std::memory_order_acq_rel)) {
      // A function that throws leaves the call not run, for the next
      // caller to try again (std::call_once's rule).
      struct Reset {
        std::atomic<long>& state;
        bool done = false;
        ~Reset() {
          if (!done) EndOnce(state, kOnceNotRun);
        }
      } reset{state};
      function();
      reset.done = true;
      EndOnce(state, kOnceDone);
      return 0;
    }
    ::AcquireSRWLockExclusive(&onceLock);
    while (state.load(std::memory_order_acquire) == kOnceRunning) {
      ::SleepConditionVariableSRW(&onceEnded, &onceLock, INFINITE, 0);
    }
    ::ReleaseSRWLockExclusive(&onceLock);
  }
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  if (key == nullptr || closed.load()) return EAGAIN;
  int result = EAGAIN;
  ::AcquireSRWLockExclusive(&keysLock);
  if (tlsIndex.load() == TLS_OUT_OF_INDEXES) tlsIndex.store(::TlsAlloc());
  if (tlsIndex.load() != TLS_OUT_OF_INDEXES) {
    for (pthread_key_t slot = 0; slot < kMaxKeys; ++slot) {
      if (keys[slot].used) continue;
      keys[slot].used = true;
      keys[slot].destructor = destructor;
      // A new key holds no value in any thread.
      for (ThreadValues* values = threads; values != nullptr; values = values->next) {
        values->values[slot] = nullptr;
      }
      *key = slot;
      result = 0;
      break;
    }
  }
  ::ReleaseSRWLockExclusive(&keysLock);
  return result;
}

int pthread_key_delete(pthread_key_t key) {
  if (key >= kMaxKeys) return EINVAL;
  ::AcquireSRWLockExclusive(&keysLock);
  keys[key].used = false;
  keys[key].destructor = nullptr;
  ::ReleaseSRWLockExclusive(&keysLock);
  return 0;
}

void* pthread_getspecific(pthread_key_t key) {
  if (key >= kMaxKeys) return nullptr;
  ThreadValues* values = OwnValues();
  return values != nullptr ? values->values[key] : nullptr;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  if (key >= kMaxKeys || closed.load()) return EINVAL;
  ThreadValues* values = OwnValues();
  if (values == nullptr) {
    if (value == nullptr) return 0;
    const DWORD index = tlsIndex.load(std::memory_order_acquire);
    if (index == TLS_OUT_OF_INDEXES) return EINVAL;
    values = new (std::nothrow) ThreadValues;
    if (values == nullptr) return ENOMEM;
    if (!::TlsSetValue(index, values)) {
      delete values;
      return ENOMEM;
    }
    ::AcquireSRWLockExclusive(&keysLock);
    values->next = threads;
    if (threads != nullptr) threads->previous = values;
    threads = values;
    ::ReleaseSRWLockExclusive(&keysLock);
  }
  values->values[key] = const_cast<void*>(value);
  return 0;
}

int pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*start)(void*),
                   void* argument) {
  if (thread == nullptr || start == nullptr) return EINVAL;
  auto* record = new (std::nothrow) ThreadRecord;
  if (record == nullptr) return EAGAIN;
  record->start = start;
  record->argument = argument;
  record->handle = ::CreateThread(nullptr, 0, ThreadMain, record, 0, nullptr);
  if (record->handle == nullptr) {
    delete record;
    return EAGAIN;
  }
  *thread = reinterpret_cast<pthread_t>(record);
  return 0;
}

int pthread_join(pthread_t thread, void** result) {
  auto* record = reinterpret_cast<ThreadRecord*>(thread);
  if (record == nullptr) return EINVAL;
  ::WaitForSingleObject(record->handle, INFINITE);
  ::CloseHandle(record->handle);
  if (result != nullptr) *result = record->result;
  Release(record);
  return 0;
}

int pthread_detach(pthread_t thread) {
  auto* record = reinterpret_cast<ThreadRecord*>(thread);
  if (record == nullptr) return EINVAL;
  ::CloseHandle(record->handle);
  Release(record);
  return 0;
}

int pthread_num_processors_np(void) {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  return static_cast<int>(system.dwNumberOfProcessors);
}

int sched_yield(void) {
  ::SwitchToThread();
  return 0;
}

int nanosleep(const struct timespec* request, struct timespec* remain) {
  if (request == nullptr || request->tv_sec < 0 || request->tv_nsec < 0 ||
      request->tv_nsec >= 1000000000) {
    errno = EINVAL;
    return -1;
  }
  const std::int64_t milliseconds =
      static_cast<std::int64_t>(request->tv_sec) * 1000 + (request->tv_nsec + 999999) / 1000000;
  for (std::int64_t left = milliseconds; left > 0;) {
    const DWORD part = left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
    ::Sleep(part);
    left -= part;
  }
  if (remain != nullptr) {
    remain->tv_sec = 0;
    remain->tv_nsec = 0;
  }
  return 0;
}

int clock_gettime(clockid_t clock, struct timespec* now) {
  if (now == nullptr) {
    errno = EINVAL;
    return -1;
  }
  switch (clock) {
    case CLOCK_REALTIME:
    case CLOCK_REALTIME_COARSE:
      SetTimespec(now, RealTime100ns());
      return 0;
    case CLOCK_MONOTONIC: {
      LARGE_INTEGER frequency;
      LARGE_INTEGER counter;
      ::QueryPerformanceFrequency(&frequency);
      ::QueryPerformanceCounter(&counter);
      now->tv_sec = static_cast<time_t>(counter.QuadPart / frequency.QuadPart);
      now->tv_nsec = static_cast<long>(counter.QuadPart % frequency.QuadPart * 1000000000 /
                                       frequency.QuadPart);
      return 0;
    }
    case CLOCK_PROCESS_CPUTIME_ID:
    case CLOCK_THREAD_CPUTIME_ID: {
      FILETIME created;
      FILETIME ended;
      FILETIME kernel;
      FILETIME user;
      const BOOL got =
          clock == CLOCK_PROCESS_CPUTIME_ID
              ? ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)
              : ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user);
      if (!got) break;
      SetTimespec(now, FileTimeUnits(kernel) + FileTimeUnits(user));
      return 0;
    }
    default:
      break;
  }
  errno = EINVAL;
  return -1;
}

}  // extern "C"
