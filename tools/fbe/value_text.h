// The text of a Firebird column value, as the export writes it: numbers in
// decimal with their scale, dates and times in the engine's own text forms,
// and character data recoded to UTF-8. Pure code, no engine needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tsb::fbe {

/// An exact number stored as an integer with a decimal scale (NUMERIC,
/// DECIMAL, SMALLINT, INTEGER, BIGINT): 1250 with scale -2 is "12.50".
std::string ScaledIntegerText(std::int64_t value, int scale);

/// Floating-point values in the shortest form that reads back the same.
std::string DoubleText(double value);
std::string FloatText(float value);

/// A DATE, given as days since 17 November 1858: "2024-01-02".
std::string DateText(std::int32_t days);
/// A TIME, given in units of 1/10000 s since midnight: "13:45:00.0000".
std::string TimeText(std::uint32_t units);
/// A TIMESTAMP: the date and the time with one space between.
std::string TimestampText(std::int32_t days, std::uint32_t units);

/// Column bytes as UTF-8: the bytes themselves when they are UTF-8 already,
/// otherwise recoded into `scratch` (whose room the next value reuses).
/// Bytes of character set NONE or OCTETS are read in the code page
/// `codePage` (ASCII bytes are taken as they are when the code page reads
/// them as ASCII, as every ANSI code page does); everything else the engine
/// has already converted to UTF-8 and is only checked. A sequence that does
/// not convert becomes U+FFFD, and a value with any such sequence adds one
/// to `*replaced`. The result lives as long as `bytes` and `scratch`.
std::string_view TextToUtf8(std::string_view bytes, bool inCodePage, std::uint32_t codePage,
                            std::size_t* replaced, std::string& scratch);

/// True when `codePage` names a code page this machine can convert from.
bool CodePageUsable(std::uint32_t codePage);

}  // namespace tsb::fbe
