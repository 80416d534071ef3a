// Clocks: the time since the system started, the calendar time, and the
// local time formatted for file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsb {

/// Milliseconds since the system started (64-bit, never wraps).
std::uint64_t TickCount64();

/// Local calendar time with milliseconds.
struct LocalTime {
  int year = 0;
  int month = 0;  ///< 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
LocalTime CurrentLocalTime();

/// Seconds since 1970 (UTC).
std::int64_t CurrentUnixTime();

/// The local calendar time of `unixTime` (seconds since 1970, UTC), with
/// millisecond 0; nullopt when the system cannot convert it (a time before
/// 1970 on Windows).
std::optional<LocalTime> LocalTimeOf(std::int64_t unixTime);

/// Formats `unixTime`, taken as local time, with a wcsftime-style pattern
/// (%Y %m %d %H %M %S %%) into at most `capacity` - 1 units. Returns false
/// when the result does not fit.
bool FormatLocalTime(std::int64_t unixTime, std::u16string_view pattern, std::size_t capacity,
                     std::u16string& out);

/// Formats `time` with the same pattern rules as FormatLocalTime. Pure; both
/// backends use it.
bool FormatTimePattern(const LocalTime& time, std::u16string_view pattern, std::size_t capacity,
                       std::u16string& out);

}  // namespace tsb
