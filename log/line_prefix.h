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
  LOG_DATE = 0x1,
  LOG_TIME = 0x2,
  LOG_PID = 0x4,
  LOG_TID = 0x8,
  LOG_UPTIME = 0x10,
  LOG_ELAPSED = 0x20,
  LOG_TO_FILE = 0x20000,
};

/// When a line counts as logged: the local time shown in its prefix and the
/// calendar time (seconds since 1970, UTC) that chooses its daily file.
struct LogTimestamp {
  LocalTime local;
  std::int64_t unixTime = 0;
};

/// One reading of the system clock as a LogTimestamp. Both parts come from
/// the same reading, so a line's prefix and its daily file always agree.
LogTimestamp SystemLogTimestamp();

/// The prefix of one line, built in place.
class LinePrefix {
 public:
  /// Builds the parts of `flags` for a line logged at `now`; `startTick` is
  /// the tick count that the elapsed time counts from.
  LinePrefix(std::uint32_t flags, const LogTimestamp& now, std::uint64_t startTick);

  std::u16string_view view() const { return {buffer_, size_}; }

 private:
  void Char(char16_t c) { buffer_[size_++] = c; }
  void Text(const char* ascii);
  void Decimal(std::uint64_t value, int minDigits);
  void Hex(std::uint32_t value, int minDigits);
  void Field(int value, int minDigits);

  // Longest prefix: date and time (25), three 20-digit counters with their
  // brackets (3 * 24), two ids (2 * 12).
  char16_t buffer_[128];
  std::size_t size_ = 0;
};

}  // namespace tsb
