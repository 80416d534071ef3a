// The prefix of a log line and the clock reading behind it.
#include "log/line_prefix.h"

#include <chrono>
#include <climits>
#include <optional>
#include <type_traits>

#include "platform/process.h"

namespace tsb {

namespace {

/// The calling thread's id; it never changes, so each thread asks once.
/// The thread-local caches of this file have no destructors: one would keep
/// the library mapped after its unload for as long as the thread lives.
std::uint32_t ThreadIdOfCaller() {
  thread_local std::uint32_t id = 0;
  if (id == 0) id = CurrentThreadId();
  return id;
}

}  // namespace

LogTimestamp SystemLogTimestamp() {
  // The calendar fields of a second are asked for once per thread and
  // second; the milliseconds come from the reading.
  struct SecondCache {
    std::int64_t second = INT64_MIN;
    LocalTime local;
  };
  static_assert(std::is_trivially_destructible_v<SecondCache>);
  thread_local SecondCache cache;
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  std::int64_t second = ms / 1000;
  if (ms % 1000 < 0) --second;
  if (cache.second != second) {
    const std::optional<LocalTime> local = LocalTimeOf(second);
    if (!local) {
      LogTimestamp fallback;
      fallback.local = CurrentLocalTime();
      fallback.unixTime = CurrentUnixTime();
      return fallback;
    }
    cache.local = *local;
    cache.second = second;
  }
  LogTimestamp now;
  now.local = cache.local;
  now.local.millisecond = static_cast<int>(ms - second * 1000);
  now.unixTime = second;
  return now;
}

LinePrefix::LinePrefix(std::uint32_t flags, const LogTimestamp& now, std::uint64_t startTick) {
  const LocalTime& t = now.local;
  if ((flags & LOG_DATE) != 0) {
    Char(u'[');
    Field(t.year, 1);
    Char(u'-');
    Field(t.month, 2);
    Char(u'-');
    Field(t.day, 2);
    if ((flags & LOG_TIME) == 0) Char(u']');
  }
  if ((flags & LOG_TIME) != 0) {
    Char((flags & LOG_DATE) != 0 ? u' ' : u'[');
    Field(t.hour, 2);
    Char(u':');
    Field(t.minute, 2);
    Char(u':');
    Field(t.second, 2);
    Char(u'.');
    Field(t.millisecond, 3);
    Char(u']');
  }
  if ((flags & (LOG_UPTIME | LOG_ELAPSED)) != 0) {
    const std::uint64_t uptime = TickCount64();
    if ((flags & LOG_UPTIME) != 0) {
      Text("[S:");
      Decimal(uptime, 1);
      Char(u']');
    }
    if ((flags & LOG_ELAPSED) != 0) {
      Text("[R:");
      Decimal(uptime - startTick, 1);
      Char(u']');
    }
  }
  if ((flags & LOG_PID) != 0) {
    Text("[P:");
    Hex(CurrentProcessId(), 6);
    Char(u']');
  }
  if ((flags & LOG_TID) != 0) {
    Text("[T:");
    Hex(ThreadIdOfCaller(), 6);
    Char(u']');
  }
}

void LinePrefix::Text(const char* ascii) {
  while (*ascii != '\0') Char(static_cast<char16_t>(*ascii++));
}

void LinePrefix::Decimal(std::uint64_t value, int minDigits) {
  char16_t digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = count; pad < minDigits; ++pad) Char(u'0');
  while (count > 0) Char(digits[--count]);
}

void LinePrefix::Hex(std::uint32_t value, int minDigits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t digits[8];
  int count = 0;
  do {
    digits[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = count; pad < minDigits; ++pad) Char(u'0');
  while (count > 0) Char(digits[--count]);
}

void LinePrefix::Field(int value, int minDigits) {
  // Fields are never negative in practice; a negative value is shown as 0
  // rather than wrapped.
  Decimal(static_cast<std::uint64_t>(value < 0 ? 0 : value), minDigits);
}

}  // namespace tsb
