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

namespace {

/// Appends ASCII text.
char16_t* Text(char16_t* out, const char* ascii) {
  while (*ascii != '\0') *out++ = static_cast<char16_t>(*ascii++);
  return out;
}

/// Appends `value` in decimal, at least `minDigits` digits.
char16_t* Decimal(char16_t* out, std::uint64_t value, int minDigits) {
  char16_t digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = count; pad < minDigits; ++pad) *out++ = u'0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

/// Appends a calendar field of `Digits` digits (two or three). Fields are
/// never negative or wider in practice; such a value is shown as 0 or in
/// full rather than wrapped.
template <int Digits>
char16_t* Field(char16_t* out, int value) {
  constexpr int kLimit = Digits == 3 ? 1000 : 100;
  if (value < 0) value = 0;
  if (value >= kLimit) return Decimal(out, static_cast<std::uint64_t>(value), Digits);
  if constexpr (Digits == 3) {
    *out++ = static_cast<char16_t>(u'0' + value / 100);
    value %= 100;
  }
  out[0] = static_cast<char16_t>(u'0' + value / 10);
  out[1] = static_cast<char16_t>(u'0' + value % 10);
  return out + 2;
}

/// Appends "[<label>" and `value` in upper-case hexadecimal of at least six
/// digits, and "]".
char16_t* HexId(char16_t* out, const char* label, std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  out = Text(out, label);
  char16_t digits[8];
  int count = 0;
  do {
    digits[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = count; pad < 6; ++pad) *out++ = u'0';
  while (count > 0) *out++ = digits[--count];
  *out++ = u']';
  return out;
}

}  // namespace

LinePrefix::LinePrefix(std::uint32_t flags, const LogTimestamp& now, std::uint64_t startTick) {
  const LocalTime& t = now.local;
  char16_t* out = buffer_;
  if ((flags & kLogDate) != 0) {
    *out++ = u'[';
    out = Decimal(out, static_cast<std::uint64_t>(t.year < 0 ? 0 : t.year), 1);
    *out++ = u'-';
    out = Field<2>(out, t.month);
    *out++ = u'-';
    out = Field<2>(out, t.day);
    if ((flags & kLogTime) == 0) *out++ = u']';
  }
  if ((flags & kLogTime) != 0) {
    *out++ = (flags & kLogDate) != 0 ? u' ' : u'[';
    out = Field<2>(out, t.hour);
    *out++ = u':';
    out = Field<2>(out, t.minute);
    *out++ = u':';
    out = Field<2>(out, t.second);
    *out++ = u'.';
    out = Field<3>(out, t.millisecond);
    *out++ = u']';
  }
  if ((flags & (kLogUptime | kLogElapsed)) != 0) {
    const std::uint64_t uptime = TickCount64();
    if ((flags & kLogUptime) != 0) {
      out = Text(out, "[S:");
      out = Decimal(out, uptime, 1);
      *out++ = u']';
    }
    if ((flags & kLogElapsed) != 0) {
      out = Text(out, "[R:");
      out = Decimal(out, uptime - startTick, 1);
      *out++ = u']';
    }
  }
  if ((flags & kLogPid) != 0) out = HexId(out, "[P:", CurrentProcessId());
  if ((flags & kLogTid) != 0) out = HexId(out, "[T:", ThreadIdOfCaller());
  size_ = static_cast<std::size_t>(out - buffer_);
}

namespace {

/// The calling thread's last moment. Trivially destructible, as the other
/// thread-local caches of this file.
struct KeptMoment {
  bool valid = false;
  /// True when `millis` holds the system clock's reading of the moment.
  bool fromSystemClock = false;
  std::int64_t millis = 0;
  std::uint32_t flags = 0;
  LogTimestamp stamp;
  LinePrefix prefix;
  // The calendar fields of one second, asked for once per second.
  std::int64_t calendarSecond = INT64_MIN;
  LocalTime calendar;
};
static_assert(std::is_trivially_destructible_v<KeptMoment>);

KeptMoment& Kept() {
  thread_local KeptMoment kept;
  return kept;
}

bool Reusable(const KeptMoment& kept, std::uint32_t flags) {
  return kept.valid && kept.flags == flags && (flags & (kLogUptime | kLogElapsed)) == 0;
}

LineMoment Keep(KeptMoment& kept, std::uint32_t flags, std::uint64_t startTick,
                const LogTimestamp& now) {
  kept.prefix = LinePrefix(flags, now, startTick);
  kept.flags = flags;
  kept.stamp = now;
  kept.valid = true;
  return {kept.prefix.view(), now.unixTime};
}

bool SameLocalTime(const LocalTime& a, const LocalTime& b) {
  return a.millisecond == b.millisecond && a.second == b.second && a.minute == b.minute &&
         a.hour == b.hour && a.day == b.day && a.month == b.month && a.year == b.year;
}

}  // namespace

LineMoment ThreadLineMoment(std::uint32_t flags, std::uint64_t startTick) {
  KeptMoment& kept = Kept();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  if (Reusable(kept, flags) && kept.fromSystemClock && kept.millis == ms) {
    return {kept.prefix.view(), kept.stamp.unixTime};
  }
  std::int64_t second = ms / 1000;
  if (ms % 1000 < 0) --second;
  LogTimestamp now;
  if (kept.calendarSecond != second) {
    const std::optional<LocalTime> local = LocalTimeOf(second);
    if (!local) {
      // A time the system cannot convert: the clock is asked the other way,
      // and the next reading builds its moment afresh.
      now.local = CurrentLocalTime();
      now.unixTime = CurrentUnixTime();
      kept.fromSystemClock = false;
      return Keep(kept, flags, startTick, now);
    }
    kept.calendar = *local;
    kept.calendarSecond = second;
  }
  now.local = kept.calendar;
  now.local.millisecond = static_cast<int>(ms - second * 1000);
  now.unixTime = second;
  kept.fromSystemClock = true;
  kept.millis = ms;
  return Keep(kept, flags, startTick, now);
}

LineMoment ThreadLineMoment(std::uint32_t flags, std::uint64_t startTick, const LogTimestamp& now) {
  KeptMoment& kept = Kept();
  if (Reusable(kept, flags) && !kept.fromSystemClock && kept.stamp.unixTime == now.unixTime &&
      SameLocalTime(kept.stamp.local, now.local)) {
    return {kept.prefix.view(), kept.stamp.unixTime};
  }
  kept.fromSystemClock = false;
  return Keep(kept, flags, startTick, now);
}

}  // namespace tsb
