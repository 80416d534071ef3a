// Finding running programs and running an external command with a time limit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tsb {

class RunningChild;

/// Called for each matching process with its id and its full program path
/// (the bare file name when the process cannot be opened). Returning true
/// ends the walk.
using ProcessCallback = std::function<bool(std::uint32_t processId, const char16_t* programPath)>;

/// Called for each chunk of captured output (zero-terminated after its last
/// byte, at most 8191 bytes). Returning false asks RunCmd to end the child.
using OutputCallback = std::function<bool(const char* data, std::uint32_t size)>;

/// Holds 260 wide characters, terminating zero included.
inline constexpr std::size_t kProgramPathCapacity = 260;
/// Exit code of a process that is still running.
inline constexpr std::uint32_t kStillActive = 259;

/// The running processes at one moment, read once for several searches, so
/// that they need not walk the system's process list each.
class ProcessList {
 public:
  /// Reads the process list, replacing what the object held. Returns false
  /// and holds no process when the list cannot be read.
  bool Take();

  /// Calls back for the processes held that match, in the order of the
  /// system's list. A process matches when its program file name equals
  /// `name` exactly, case included (`substring` false), or contains `name`
  /// with letters compared without case (`substring` true). The full program
  /// path is read for a match only where the list does not hold it. A device
  /// path (\Device\...) is handed on as \??\GLOBALROOT\Device\...; a path
  /// that would not fit 260 characters with that prefix is handed on
  /// unprefixed. With an empty callback the search stops at the first match.
  /// Returns true when any process matched.
  bool Find(std::u16string_view name, const ProcessCallback& callback, bool substring) const;

  /// How many processes the list holds.
  std::size_t size() const { return processes_.size(); }

 private:
  struct Process {
    std::uint32_t id = 0;
    std::u16string fileName;  ///< the program file name, which Find matches
    std::u16string fullPath;  ///< kept where the list reads it anyway, else empty
  };
  std::vector<Process> processes_;
};

/// One search of a fresh process list (ProcessList::Take, then Find).
/// Returns false without calling back when the process list cannot be read.
inline bool FindProcess(std::u16string_view name, const ProcessCallback& callback,
                        bool substring) {
  ProcessList processes;
  return processes.Take() && processes.Find(name, callback, substring);
}

/// What RunCmd keeps of the output of a child that it waits for without a
/// callback (see RunCmd).
struct CapturedOutput {
  /// The most bytes kept; what the child writes past them is read and dropped.
  std::size_t limit = 8192;
  /// Standard output and error together, in the order written, as far as the
  /// child wrote them while RunCmd waited; at most `limit` bytes.
  std::string bytes;
  /// True when the child wrote more than `limit` bytes meanwhile.
  bool cut = false;

  /// Appends what of `chunk` fits the limit and notes the rest as cut.
  void Take(std::string_view chunk);
};

/// Runs `commandLine` (Windows quoting rules) hidden, in `currentFolder`
/// (nullptr: the caller's), standard input none. With a callback, standard
/// output and error are captured and handed on in chunks, and the child is
/// ended once it has been silent for more than 5 s (so the limit is 5 s
/// without output, not 5 s in all). Without a callback, RunCmd waits at most
/// 5 s and leaves a child still running then running; with `keep` (which
/// must hold no child) that child is kept there instead of being let go.
/// Without a callback but with `capture`, standard output and error go to a
/// pipe that RunCmd reads while it waits, the same 5 s in all, keeping the
/// first capture->limit bytes; a child left running loses what it writes
/// later (its writes fail, and do not end it). `capture` is not used when a
/// callback is given.
/// Stores the exit code in `*exitCode` (259 for a child still running).
/// Returns false only when the pipe or the process cannot be created; a
/// child that times out, is ended or fails still gives true.
bool RunCmd(std::u16string& commandLine, const char16_t* currentFolder,
            const OutputCallback& callback, std::uint32_t* exitCode, RunningChild* keep = nullptr,
            CapturedOutput* capture = nullptr);

/// A child that RunCmd left running, kept so that its owner can tell whether
/// it still runs and end it. Ending the object ends the child. Safe to use
/// from several threads.
class RunningChild {
 public:
  RunningChild() = default;
  ~RunningChild() { End(); }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  /// True while a kept child runs. A child found ended is let go, so the
  /// object is free for the next one.
  bool Running();
  /// Ends a kept child that still runs and lets it go; nothing when none.
  void End();

 private:
  friend bool RunCmd(std::u16string&, const char16_t*, const OutputCallback&, std::uint32_t*,
                     RunningChild*, CapturedOutput*);
  /// Takes `child` (a process id or handle of the backend); lets go of one
  /// held before.
  void Keep(std::uintptr_t child);
  /// Backend parts: whether `child` has ended, and letting go of it (reaping
  /// or closing it), ending it first when `end`.
  static bool Ended(std::uintptr_t child);
  static void LetGo(std::uintptr_t child, bool end);

  std::mutex mutex_;
  std::uintptr_t child_ = 0;  ///< 0: none
};

/// Starts `commandLine` (Windows quoting rules) in `folder` (nullptr: the
/// caller's) without waiting for it; stores its id. For tests and tools that
/// need a program running under a given name.
bool StartProcess(std::u16string_view commandLine, const char16_t* folder,
                  std::uint32_t* processId);

/// Ends the process with the given id (used by tests to clean up children
/// that RunCmd left running). Returns true when it was ended.
bool TerminateProcessById(std::uint32_t processId);

/// The id of the calling process and thread.
std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

}  // namespace tsb
