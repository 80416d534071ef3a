// The process-wide asynchronous logger.
//
// Log calls on any thread format their line (time, thread id, tag, message,
// CR LF; log/line_prefix.h) in a block of the thread's own pool
// (log/line_pool.h) and push it onto a lock-free list; one writer thread
// takes the whole list at a time and appends the lines, oldest first, to a
// daily file HostDir\log\TitleShelfBridge\%Y-%m-%d.log in UTF-8 without a
// byte-order mark (log/daily_file.h). The file is chosen by the time at which
// a line was logged. What a line's text shows is bounded whatever its values
// hold: control characters escaped, the text cut, repeats counted instead of
// written (log/line_guard.h), and a day's file stops at a fixed size.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "log/daily_file.h"
#include "log/line_prefix.h"

namespace tsb {

class Logger {
 public:
  /// Takes the start tick; the logger is not started (log calls write at once).
  Logger();
  /// Tells the writer to stop, drops unwritten lines and closes the file; it
  /// never waits (it runs under the loader lock at unload). A writer still
  /// running never touches released state: it shares ownership of
  /// everything it uses and releases the rest as it ends. In the plug-in no
  /// writer runs by then: each one keeps the library loaded while it runs and
  /// ends by itself when no line has come for a short idle time.
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  /// Start-up: queued mode, wait time-out -1, wake event and writer thread
  /// (each only if there is none yet; a writer that ended when idle is
  /// started again by the next log call), then the file sink: UTF-8, the folder
  /// "log\TitleShelfBridge" beside `processModuleFileName`, created along its
  /// path, and the pattern "%Y-%m-%d.log".
  void Start(std::u16string_view processModuleFileName);

  /// Builds the prefixed line and queues it (or writes it when not started).
  void FormatLine(std::u16string_view tag, std::u16string_view message);

  /// The writer's wait time-out in milliseconds (-1: wait until signalled).
  void SetWaitTimeout(std::int32_t timeoutMs);

  /// Replaces the prefix and sink bits (start-up only adds kLogToFile).
  void SetFlags(std::uint32_t flags);

  /// How the writer encodes lines in the file (start-up sets UTF-8).
  void SetFileEncoding(FileEncoding encoding);

  /// Days of daily files kept (DailyLogFile::SetKeepDays), counted back
  /// from today by the logger's clock; 0, the initial value, removes none.
  /// Start-up sets the configured number.
  void SetKeepDays(std::uint32_t days);

  /// The size a day's file stops at (DailyLogFile::SetDayLimit);
  /// kDefaultDayLimit unless set. Benchmarks that write more raise it.
  void SetDayLimit(std::uint64_t bytes);

  /// Replaces the clock that FormatLine reads; an empty function restores the
  /// system clock. For tests, which log "before midnight" this way; call it
  /// before any line is logged.
  void SetClockForTesting(std::function<LogTimestamp()> clock);

  /// Full path of the log folder once started (empty before).
  std::u16string LogDirectory() const;

  /// Blocks until every line queued before the call has been written, or
  /// until `timeoutMs` passes. For tests and orderly shutdown of the demo.
  bool Flush(std::int32_t timeoutMs);

  struct State;

 private:
  friend struct LoggerAccess;  // lets the entry points build lines in place
  std::shared_ptr<State> state_;
};

/// The four entry points. Narrow formats take narrow "%s" texts; the wide one
/// takes wide (const char16_t*) texts. LogInfo and LogError expect the ANSI
/// code page, LogErrorUtf8 UTF-8. A message that cannot be formatted gives no
/// line.
void LogInfo(Logger& logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogError(Logger& logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogErrorUtf8(Logger& logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogErrorW(Logger& logger, const char16_t* format, ...);

}  // namespace tsb
