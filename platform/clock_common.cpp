// The pure part of the clocks, shared by both backends: the file-name time
// pattern.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/clock.h"

namespace tsb {

namespace {

// Pads with zeros to at least `digits` and never cuts: 7 at width 2 gives "07", while a five-digit
// year keeps all its digits.
void AppendNumber(std::u16string& out, int value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
  for (const char* p = buffer; *p; ++p) out.push_back(static_cast<char16_t>(*p));
}

// The numeric conversions of the pattern: the field each one prints and its
// width in digits.
struct Field {
  char16_t conversion;
  int LocalTime::*member;
  int digits;
};
constexpr Field kFields[] = {
    {u'Y', &LocalTime::year, 4}, {u'm', &LocalTime::month, 2},  {u'd', &LocalTime::day, 2},
    {u'H', &LocalTime::hour, 2}, {u'M', &LocalTime::minute, 2}, {u'S', &LocalTime::second, 2},
};

}  // namespace

bool FormatLocalTime(std::int64_t unixTime, std::u16string_view pattern, std::size_t capacity,
                     std::u16string& out) {
  // Emptied before the conversion, so a time that cannot be converted leaves no old text behind.
  out.clear();
  const std::optional<LocalTime> local = LocalTimeOf(unixTime);
  return local && FormatTimePattern(*local, pattern, capacity, out);
}

bool FormatTimePattern(const LocalTime& time, std::u16string_view pattern, std::size_t capacity,
                       std::u16string& out) {
  out.clear();
  // Must come before the size check below, where `capacity` - 1 would wrap to the largest size and
  // let any result pass.
  if (capacity == 0) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A lone % at the end of the pattern has no conversion after it and is copied as it stands.
    if (pattern[i] != u'%' || i + 1 == pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    const char16_t conversion = pattern[++i];
    const Field* field = std::find_if(std::begin(kFields), std::end(kFields),
                                      [&](const Field& f) { return f.conversion == conversion; });
    if (field != std::end(kFields)) {
      AppendNumber(out, time.*(field->member), field->digits);
    } else {
      // "%%" gives one %, and an unknown conversion such as "%y" stays in the text as both units.
      out.push_back(u'%');
      if (conversion != u'%') out.push_back(conversion);
    }
  }
  // One unit of `capacity` is kept for a terminator: "%H%M" gives 4 units and needs a capacity of
  // 5. A result that is too long is dropped whole, not cut.
  if (out.size() > capacity - 1) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace tsb
