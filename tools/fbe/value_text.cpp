// Column values as text for the export.
#include "tools/fbe/value_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/text.h"
#include "platform/utf.h"

namespace tsb::fbe {

namespace {

/// The longest character of the code pages in use (GB18030) takes 4 bytes.
constexpr std::size_t kLongestCharacter = 4;

/// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 1 March of year 0, so a leap day falls at the end of its counted year and month
  // lengths need no leap-year case.
  days += 719468;
  // Rounds down for negative days too, which keeps dayOfEra within 0 to 146096, the days of a
  // 400-year cycle.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shifted = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  // The shifted month counts from March as 0, so 10 and 11 are January and February, which belong
  // to the next civil year.
  month = shifted < 10 ? shifted + 3 : shifted - 9;
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

template <typename Number>
std::string ShortestText(Number value) {
  char buffer[64];
  // std::to_chars ignores the locale, so the decimal separator is a point on every machine.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

/// True when `codePage` reads every ASCII byte as the same character, as
/// every ANSI code page does (EBCDIC ones do not). Asked of the conversion
/// once per code page and thread.
bool ReadsAsciiAsAscii(std::uint32_t codePage) {
  thread_local std::uint32_t asked = 0;
  thread_local bool keeps = false;
  if (codePage != asked) {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    const std::optional<std::u16string> wide = ToWide(codePage, ascii);
    keeps = wide && wide->size() == ascii.size() &&
            std::equal(ascii.begin(), ascii.end(), wide->begin(),
                       [](char a, char16_t b) { return static_cast<char16_t>(a) == b; });
    asked = codePage;
  }
  return keeps;
}

std::optional<std::string> Utf8Of(std::uint32_t codePage, std::string_view bytes) {
  std::optional<std::u16string> wide = ToWide(codePage, bytes);
  if (!wide) return std::nullopt;
  return Utf16ToUtf8Strict(*wide);
}

}  // namespace

std::string ScaledIntegerText(std::int64_t value, int scale) {
  const bool negative = value < 0;
  // The magnitude as unsigned, so the smallest 64-bit value has one too.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (scale > 0) {
    digits.append(static_cast<std::size_t>(scale), '0');
  } else if (scale < 0) {
    const std::size_t fraction = static_cast<std::size_t>(-scale);
    // Pads until one digit is left before the point: 5 with scale -2 becomes "005", then "0.05".
    // The sign goes on last, so padding never lands in front of it.
    if (digits.size() <= fraction) digits.insert(0, fraction + 1 - digits.size(), '0');
    digits.insert(digits.size() - fraction, 1, '.');
  }
  return negative ? "-" + digits : digits;
}

std::string DoubleText(double value) {
  return ShortestText(value);
}

std::string FloatText(float value) {
  // Stays a float on purpose: widened to double, 0.1f would print as 0.10000000149011612.
  return ShortestText(value);
}

std::string DateText(std::int32_t days) {
  // Firebird counts from 17 November 1858, 40587 days before 1970-01-01.
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // Widened before the subtraction, so the lowest 32-bit day numbers do not overflow.
  CivilFromDays(static_cast<std::int64_t>(days) - 40587, year, month, day);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(year), month,
                day);
  return buffer;
}

std::string TimeText(std::uint32_t units) {
  const std::uint32_t fraction = units % 10000;
  const std::uint32_t seconds = units / 10000;
  char buffer[32];
  // For 495000000 units, seconds is 49500, giving 13 hours, 825 % 60 = 45 minutes and 0 seconds.
  // Hours are not wrapped at 24.
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60,
                seconds % 60, fraction);
  return buffer;
}

std::string TimestampText(std::int32_t days, std::uint32_t units) {
  return DateText(days) + " " + TimeText(units);
}

std::string_view TextToUtf8(std::string_view bytes, bool inCodePage, std::uint32_t codePage,
                            std::size_t* replaced, std::string& scratch) {
  if (inCodePage ? IsAsciiText(bytes) && ReadsAsciiAsAscii(codePage) : IsValidUtf8(bytes)) {
    return bytes;
  }
  if (!inCodePage) {
    scratch = Utf16ToUtf8Lenient(Utf8ToUtf16Lenient(bytes));
    ++*replaced;
    return scratch;
  }
  if (std::optional<std::string> whole = Utf8Of(codePage, bytes)) {
    scratch = std::move(*whole);
    return scratch;
  }
  // Something does not convert: take the shortest run of bytes that forms
  // one or more characters at each place, or replace one byte.
  scratch.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::optional<std::string> piece;
    std::size_t length = 1;
    for (; length <= kLongestCharacter && i + length <= bytes.size(); ++length) {
      piece = Utf8Of(codePage, bytes.substr(i, length));
      if (piece) break;
    }
    if (piece) {
      scratch += *piece;
      i += length;
    } else {
      scratch += "\xEF\xBF\xBD";
      ++i;
    }
  }
  ++*replaced;
  return scratch;
}

bool CodePageUsable(std::uint32_t codePage) {
  // Zero is refused before the trial conversion of one letter.
  return codePage != 0 && ToWide(codePage, "A").has_value();
}

}  // namespace tsb::fbe
