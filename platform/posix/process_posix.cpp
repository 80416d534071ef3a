// Finding running programs and running commands on the POSIX backend.
//
// The process walk reads /proc: a process's program file name is the last
// element of the Windows form of its executable's path. Commands are Windows
// command lines, split by the rules of CommandLineToArgvW; the program path
// and the current folder are translated to native paths. Every child is
// reaped: by RunCmd itself when it ends in time, or by a small detached
// thread that waits for a child left running.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/faults.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/handles.h"
#include "platform/process.h"
#include "platform/utf.h"

#ifdef _WIN32
#error "process_posix.cpp belongs to the POSIX backend"
#endif

extern char** environ;

namespace tsb {

namespace {

using posix::Dir;
using posix::Fd;

constexpr std::size_t kChunkCapacity = 8192;
constexpr std::uint64_t kSilenceLimitMs = 5000;
constexpr int kWaitWithoutCallbackMs = 5000;
constexpr auto kWatchdogStep = std::chrono::milliseconds(1000);
// After the output pipe closes, how long to wait for the child's exit to
// become visible before it counts as still running.
constexpr int kExitGraceMs = 1000;
constexpr char16_t kGlobalRootPrefix[] = u"\\??\\GLOBALROOT";
constexpr std::size_t kGlobalRootPrefixLength = 14;

/// posix_spawn file actions and attributes, destroyed with the object.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};


bool IsRegularFile(const std::string& native) {
  struct stat info;
  return ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HasExtension(std::u16string_view name) {
  return FileNamePart(name).find(u'.') != std::u16string_view::npos;
}

std::string CurrentFolderNative() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

/// Tries `native` and, for a name without extension, `native` + ".exe", as
/// CreateProcessW completes a program name.
bool PickCandidate(const std::string& native, bool tryExe, std::string& program) {
  if (IsRegularFile(native)) {
    program = native;
    return true;
  }
  if (tryExe && IsRegularFile(native + ".exe")) {
    program = native + ".exe";
    return true;
  }
  return false;
}

/// The native program file for the first element of a command line: a path
/// is translated (relative to the caller's current folder); a bare name is
/// looked for beside the running program, in the current folder, then
/// along PATH.
bool ResolveProgram(const std::u16string& name, std::string& program) {
  if (name.empty()) return false;
  bool tryExe = !HasExtension(name);
  bool hasFolder = name.find_first_of(u"\\/:") != std::u16string::npos;
  if (hasFolder) {
    std::string native;
    if (!posix::ToNativePath(name, native)) return false;
    if (native[0] != '/') native = CurrentFolderNative() + "/" + native;
    return PickCandidate(native, tryExe, program);
  }
  std::string bare = Utf16ToUtf8Lenient(name);
  std::vector<std::string> folders;
  std::string self;
  if (posix::ToNativePath(ParentPath(ProcessModuleFileName()), self)) folders.push_back(self);
  folders.push_back(CurrentFolderNative());
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view folder = rest.substr(0, colon);
      if (!folder.empty()) folders.emplace_back(folder);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const std::string& folder : folders) {
    if (PickCandidate(folder + "/" + bare, tryExe, program)) return true;
  }
  return false;
}

/// Starts the command with standard input from /dev/null and standard
/// output and error to `outputFd` (or /dev/null when it is -1). With
/// `writesMayFail`, the child's writes to a pipe nobody reads any more fail
/// as they do on Windows, instead of ending it (SIGPIPE starts blocked).
bool Spawn(std::u16string_view commandLine, const char16_t* folder, int outputFd,
           bool writesMayFail, pid_t* pid) {
  std::vector<std::u16string> args = SplitCommandLine(commandLine);
  std::string program;
  if (!ResolveProgram(args[0], program)) return false;
  std::string nativeFolder;
  if (folder != nullptr && folder[0] != 0) {
    if (!posix::ToNativePath(folder, nativeFolder)) return false;
    struct stat info;
    if (::stat(nativeFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  std::vector<std::string> nativeArgs;
  nativeArgs.push_back(program);
  for (std::size_t i = 1; i < args.size(); ++i) nativeArgs.push_back(Utf16ToUtf8Lenient(args[i]));
  std::vector<char*> argv;
  for (std::string& arg : nativeArgs) argv.push_back(arg.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(setup.actions(), outputFd, 1);
    posix_spawn_file_actions_adddup2(setup.actions(), outputFd, 2);
  } else {
    posix_spawn_file_actions_addopen(setup.actions(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(setup.actions(), 1, 2);
  }
  // Only the standard handles reach the child, whatever else the host
  // process left inheritable.
  posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3);
  if (!nativeFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(setup.actions(), nativeFolder.c_str());
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  if (writesMayFail) sigaddset(&blocked, SIGPIPE);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(setup.attributes(), &blocked);
  posix_spawnattr_setsigdefault(setup.attributes(), &defaults);
  posix_spawnattr_setflags(setup.attributes(),
                           static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  return ::posix_spawn(pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                       environ) == 0;
}

/// True when the child has ended; it is not reaped, so its id stays valid.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return info.si_pid != 0;
}

/// Waits up to `timeoutMs` for the child to end, without reaping it.
bool WaitForEnd(pid_t pid, int timeoutMs) {
  std::uint64_t deadline = TickCount64() + static_cast<std::uint64_t>(timeoutMs);
#ifdef SYS_pidfd_open
  Fd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidFd.get() >= 0) {
    while (true) {
      if (HasEnded(pid)) return true;
      std::uint64_t now = TickCount64();
      if (now >= deadline) return false;
      pollfd entry{pidFd.get(), POLLIN, 0};
      ::poll(&entry, 1, static_cast<int>(deadline - now));
    }
  }
#endif
  while (!HasEnded(pid)) {
    if (TickCount64() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

/// Reads what the pipe holds now into `capture`. False once the pipe has
/// ended (every writer gone) or fails.
bool DrainPipe(int fd, CapturedOutput& capture) {
  char buffer[kChunkCapacity];
  while (true) {
    const ssize_t n = posix::RetryOnEintr([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n > 0) {
      capture.Take(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

/// Waits up to `timeoutMs` for the child to end, without reaping it, and
/// meanwhile reads its output from `readEnd` into `capture`. What it wrote
/// before it ended is taken even when another process still holds the pipe.
bool CaptureWhileWaiting(pid_t pid, int readEnd, CapturedOutput& capture, int timeoutMs) {
  const std::uint64_t deadline = TickCount64() + static_cast<std::uint64_t>(timeoutMs);
  const int flags = ::fcntl(readEnd, F_GETFL);
  bool pipeOpen = flags >= 0 && ::fcntl(readEnd, F_SETFL, flags | O_NONBLOCK) == 0;
  Fd pidFd;
#ifdef SYS_pidfd_open
  pidFd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
  while (true) {
    if (pipeOpen) pipeOpen = DrainPipe(readEnd, capture);
    if (HasEnded(pid)) {
      if (pipeOpen) DrainPipe(readEnd, capture);
      return true;
    }
    const std::uint64_t now = TickCount64();
    if (now >= deadline) return false;
    int waitMs = static_cast<int>(deadline - now);
    pollfd entries[2];
    nfds_t count = 0;
    if (pipeOpen) entries[count++] = pollfd{readEnd, POLLIN, 0};
    if (pidFd.get() >= 0) {
      entries[count++] = pollfd{pidFd.get(), POLLIN, 0};
    } else {
      // Without a pidfd the child's end wakes nothing: look again shortly.
      waitMs = std::min(waitMs, 5);
    }
    ::poll(entries, count, waitMs);
  }
}

std::uint32_t ExitCodeOf(int status, bool endedByUs) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    // Ended by RunCmd: TerminateProcess(handle, 0) gives exit code 0.
    if (endedByUs) return 0;
    switch (WTERMSIG(status)) {
      case SIGSEGV:
      case SIGBUS:
        return 0xC0000005u;  // access violation
      case SIGILL:
        return 0xC000001Du;  // illegal instruction
      case SIGFPE:
        return 0xC0000094u;  // integer division by zero
      case SIGABRT:
        return 3;  // abort()
      default:
        return 1;  // ended from outside, as taskkill /f reports
    }
  }
  return 1;
}

/// Reaps an ended child and gives its exit code.
std::uint32_t Reap(pid_t pid, bool endedByUs) {
  int status = 0;
  if (posix::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); }) < 0) return 1;
  return ExitCodeOf(status, endedByUs);
}

/// Leaves a running child to a detached thread that reaps it when it ends,
/// so that no zombie is left behind.
void ReapLater(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      posix::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    }).detach();
  } catch (...) {
    // Without a thread the child stays a zombie once it ends; nothing else
    // is affected.
  }
}

/// What RunCmd's reader and watchdog share for one child.
struct Watch {
  pid_t pid = 0;
  std::atomic<std::uint64_t> lastOutput{0};
  std::atomic<bool> endedByUs{false};
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;

  void End() {
    endedByUs.store(true);
    ::kill(pid, SIGKILL);
  }
};

void WatchdogLoop(Watch& watch) {
  std::unique_lock<std::mutex> lock(watch.mutex);
  while (!watch.done) {
    if (watch.wake.wait_for(lock, kWatchdogStep, [&] { return watch.done; })) break;
    if (HasEnded(watch.pid)) break;
    if (TickCount64() - watch.lastOutput.load() > kSilenceLimitMs) {
      watch.End();
      break;
    }
  }
}

/// Reads a small /proc file; empty when the process has gone meanwhile.
std::string ReadSmallFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return {};
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = posix::RetryOnEintr([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::string ReadLink(const std::string& link) {
  std::vector<char> buffer(4097);
  ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

/// The program file name of a process whose executable link cannot be read:
/// the base name of argv[0] when the kernel's (15-character) command name
/// agrees with it, else that command name.
std::u16string BareProgramName(const std::string& procFolder) {
  std::string comm = ReadSmallFile(procFolder + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  std::string cmdline = ReadSmallFile(procFolder + "/cmdline");
  std::string first = cmdline.substr(0, cmdline.find('\0'));
  std::size_t slash = first.find_last_of("/\\");
  std::string base = slash == std::string::npos ? first : first.substr(slash + 1);
  if (!base.empty() && base.compare(0, comm.size(), comm) == 0) return Utf8ToUtf16Lenient(base);
  return Utf8ToUtf16Lenient(comm);
}

std::string ProcFolder(std::uint32_t id) {
  return "/proc/" + std::to_string(id);
}

/// True for a process that has ended but is not yet reaped (or is being
/// torn down): Windows no longer lists such processes.
bool IsEnded(const std::string& procFolder) {
  std::string stat = ReadSmallFile(procFolder + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  char state = stat[close + 2];
  return state == 'Z' || state == 'X' || state == 'x';
}

char16_t LowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

/// StrStrIW's rule for ASCII letters; an empty part is found nowhere.
bool ContainsIgnoreAsciiCase(std::u16string_view text, std::u16string_view part) {
  if (part.empty()) return false;
  if (part.size() > text.size()) return false;
  for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
    std::size_t i = 0;
    while (i < part.size() && LowerAscii(text[start + i]) == LowerAscii(part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

}  // namespace

bool ProcessList::Take() {
  processes_.clear();
  if (ArmedFault(FaultPoint::kProcessList) != 0) return false;
  Dir proc(::opendir("/proc"));
  if (proc.get() == nullptr) return false;
  while (dirent* entry = ::readdir(proc.get())) {
    char* end = nullptr;
    unsigned long id = std::strtoul(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || id == 0 || id > 0xFFFFFFFFul) continue;
    const std::string folder = ProcFolder(static_cast<std::uint32_t>(id));
    std::string exe = ReadLink(folder + "/exe");
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() &&
        exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      exe.resize(exe.size() - kDeleted.size());
    }
    // The program file name comes from the executable's path, so the path
    // is read for every process anyway and kept.
    Process process;
    process.id = static_cast<std::uint32_t>(id);
    if (!exe.empty()) {
      process.fullPath = posix::ToWindowsPath(exe);
      process.fileName = std::u16string(FileNamePart(process.fullPath));
    } else {
      process.fileName = BareProgramName(folder);
    }
    processes_.push_back(std::move(process));
  }
  return true;
}

bool ProcessList::Find(std::u16string_view name, const ProcessCallback& callback,
                       bool substring) const {
  bool matched = false;
  for (const Process& process : processes_) {
    const bool isMatch =
        substring ? ContainsIgnoreAsciiCase(process.fileName, name) : process.fileName == name;
    if (!isMatch || IsEnded(ProcFolder(process.id))) continue;
    matched = true;
    // The full path replaces the file name only when it fits the 260-unit
    // buffer, as the image-name query fails for a longer one.
    std::u16string text =
        (!process.fullPath.empty() && process.fullPath.size() < kProgramPathCapacity)
            ? process.fullPath
            : process.fileName.substr(0, kProgramPathCapacity - 1);
    if (!text.empty() && text[0] == u'\\' &&
        text.size() + kGlobalRootPrefixLength < kProgramPathCapacity) {
      text.insert(0, kGlobalRootPrefix);
    }
    if (!callback) break;
    if (callback(process.id, text.c_str())) break;
  }
  return matched;
}

bool RunCmd(std::u16string& commandLine, const char16_t* currentFolder,
            const OutputCallback& callback, std::uint32_t* exitCode, RunningChild* keep,
            CapturedOutput* capture) {
  if (callback) capture = nullptr;
  Fd readEnd;
  Fd writeEnd;
  if (callback || capture != nullptr) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
  }
  pid_t pid = 0;
  if (!Spawn(commandLine, currentFolder, writeEnd.get(), capture != nullptr, &pid)) return false;
  writeEnd.Reset(-1);

  std::uint32_t code = kStillActive;
  bool ended = false;
  if (callback) {
    Watch watch;
    watch.pid = pid;
    watch.lastOutput.store(TickCount64());
    std::thread watchdog;
    try {
      watchdog = std::thread(WatchdogLoop, std::ref(watch));
    } catch (...) {
      // Without a watchdog the silence limit cannot be kept; end the child
      // rather than read from it without limit.
      watch.End();
    }
    // A callback that throws ends the child like one that returns false;
    // the exception goes on to the caller once the child and the watchdog
    // are dealt with.
    std::exception_ptr failure;
    char buffer[kChunkCapacity];
    while (true) {
      const ssize_t n =
          posix::RetryOnEintr([&] { return ::read(readEnd.get(), buffer, kChunkCapacity - 1); });
      if (n <= 0) break;
      watch.lastOutput.store(TickCount64());
      buffer[n] = '\0';
      if (failure) continue;
      try {
        if (!callback(buffer, static_cast<std::uint32_t>(n))) watch.End();
      } catch (...) {
        failure = std::current_exception();
        watch.End();
      }
    }
    {
      std::lock_guard<std::mutex> lock(watch.mutex);
      watch.done = true;
    }
    watch.wake.notify_all();
    if (watchdog.joinable()) watchdog.join();
    ended = WaitForEnd(pid, kExitGraceMs);
    if (ended) code = Reap(pid, watch.endedByUs.load());
    if (failure) {
      if (!ended) ReapLater(pid);
      std::rethrow_exception(failure);
    }
  } else {
    ended = capture != nullptr
                ? CaptureWhileWaiting(pid, readEnd.get(), *capture, kWaitWithoutCallbackMs)
                : WaitForEnd(pid, kWaitWithoutCallbackMs);
    if (ended) code = Reap(pid, false);
  }
  if (!ended) {
    if (!callback && keep != nullptr) {
      keep->Keep(static_cast<std::uintptr_t>(pid));
    } else {
      ReapLater(pid);
    }
  }
  if (exitCode) *exitCode = code;
  return true;
}

bool RunningChild::Ended(std::uintptr_t child) {
  return HasEnded(static_cast<pid_t>(child));
}

void RunningChild::LetGo(std::uintptr_t child, bool end) {
  const auto pid = static_cast<pid_t>(child);
  if (end) {
    ::kill(pid, SIGKILL);
    Reap(pid, true);
  } else if (HasEnded(pid)) {
    Reap(pid, false);
  } else {
    ReapLater(pid);
  }
}

bool StartProcess(std::u16string_view commandLine, const char16_t* folder,
                  std::uint32_t* processId) {
  pid_t pid = 0;
  if (!Spawn(commandLine, folder, -1, false, &pid)) return false;
  ReapLater(pid);
  if (processId) *processId = static_cast<std::uint32_t>(pid);
  return true;
}

bool TerminateProcessById(std::uint32_t processId) {
  if (processId == 0 || processId > 0x7FFFFFFFu || static_cast<pid_t>(processId) == ::getpid()) {
    return false;
  }
  auto pid = static_cast<pid_t>(processId);
  if (::kill(pid, SIGKILL) != 0) return false;
  // Windows takes an ended process off the list at once; wait until this one
  // has ended so that a process walk right after no longer sees it.
  std::string folder = "/proc/" + std::to_string(processId);
  std::uint64_t deadline = TickCount64() + 5000;
  while (!IsEnded(folder) && TickCount64() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::uint32_t CurrentProcessId() {
  return static_cast<std::uint32_t>(::getpid());
}

std::uint32_t CurrentThreadId() {
  return static_cast<std::uint32_t>(::gettid());
}

}  // namespace tsb
