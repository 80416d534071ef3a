// The prefix of a log line: the moment it was logged and the parts the
// logger's flags ask for (date, time, uptime, elapsed time, process and
// thread id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace tsb {

/// Prefix and sink bits of the logger.
enum LogFlags : std::uint32_t {
  kLogDate = 0x1,
  kLogTime = 0x2,
  kLogPid = 0x4,
  kLogTid = 0x8,
  kLogUptime = 0x10,
  kLogElapsed = 0x20,
  kLogToFile = 0x20000,
};

/// When a line counts as logged: the local time shown in its prefix and the
/// calendar time (seconds since 1970, UTC) that chooses its daily file.
struct LogTimestamp {
  LocalTime local;
  std::int64_t unixTime = 0;
};

/// The prefix of one line, built in place.
class LinePrefix {
 public:
  LinePrefix() = default;
  /// Builds the parts of `flags` for a line logged at `now`; `startTick` is
  /// the tick count that the elapsed time counts from.
  LinePrefix(std::uint32_t flags, const LogTimestamp& now, std::uint64_t startTick);

  std::u16string_view view() const { return {buffer_, size_}; }

 private:
  // Longest prefix: date and time (25), three 20-digit counters with their
  // brackets (3 * 24), two ids (2 * 12).
  char16_t buffer_[128];
  std::size_t size_ = 0;
};

/// The prefix and the calendar second of a line that the calling thread
/// logs, both from one reading of the clock, so that a line's prefix and its
/// daily file always agree.
struct LineMoment {
  std::u16string_view prefix;  ///< valid until the thread's next call
  std::int64_t unixTime = 0;
};

/// The moment of a line logged now by the system clock, with the parts of
/// `flags` (LinePrefix). A thread logs many lines within one millisecond, so
/// its last moment is kept and built again only when the millisecond or the
/// flags differ, or when the flags ask for a tick count.
LineMoment ThreadLineMoment(std::uint32_t flags, std::uint64_t startTick);
/// The same for a line logged at `now` by another clock (tests set one); the
/// kept moment is reused while `now` and the flags stay the same.
LineMoment ThreadLineMoment(std::uint32_t flags, std::uint64_t startTick, const LogTimestamp& now);

}  // namespace tsb
