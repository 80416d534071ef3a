// The fields of a game, their widths and the rules by which a text is cut
// to its field: the table of GameWriter (game_writer.h), the one way a game
// is written into the catalogue, and of the plain GameRecord.
//
// A field holds at most its width - 1 UTF-16 units (the width counts the
// terminating zero a fixed record field would need). Every input form is
// cut by the same rules: at the first zero, at width - 1 units, one unit
// earlier where the cut would split a surrogate pair; UTF-8 that is not
// valid, and narrow text the code page cannot convert, give the empty text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/format.h"
#include "platform/utf.h"

namespace tsb {

/// The fields of a game, in the order they are stored and written.
enum class GameField : std::uint8_t { kId, kName, kPath, kPath2, kType, kStartFile, kFile, kLink };

inline constexpr std::size_t kGameFieldCount = 8;

/// The width of each field, terminating zero included, in GameField order.
inline constexpr std::size_t kGameFieldWidths[kGameFieldCount] = {64, 260, 260, 260,
                                                                  64, 260, 260, 260};

constexpr std::size_t GameFieldWidth(GameField field) {
  return kGameFieldWidths[static_cast<std::size_t>(field)];
}

/// The most units of text one game holds (every field full).
inline constexpr std::size_t kMaxGameTextUnits = [] {
  std::size_t units = 0;
  for (std::size_t width : kGameFieldWidths) units += width - 1;
  return units;
}();

/// The most decimal digits of a 64-bit value.
inline constexpr std::size_t kMaxDecimalDigits = 20;

/// SetFieldDecimal for a field too narrow for all the digits of `value`.
std::size_t SetFieldDecimalCut(char16_t* field, std::size_t capacity, std::uint64_t value);

/// Writes the decimal text of `value` into a field of `capacity` units (at
/// least 1), cut as CopyToField cuts, and a terminating zero; returns the
/// number of units stored (at most 20: a field of 21 units takes any value).
inline std::size_t SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value) {
  std::size_t count = 1;
  for (std::uint64_t power = 10; count < kMaxDecimalDigits && value >= power; power *= 10) {
    ++count;
  }
  if (count >= capacity) return SetFieldDecimalCut(field, capacity, value);
  // Digits hold no zero and no surrogate, so a field with room for them all
  // takes them as they are, written from the last one back, two at a time.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  field[count] = 0;
  std::size_t at = count;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    field[--at] = static_cast<char16_t>(kPairs[pair + 1]);
    field[--at] = static_cast<char16_t>(kPairs[pair]);
  }
  if (value >= 10) {
    const auto pair = static_cast<std::size_t>(value) * 2;
    field[--at] = static_cast<char16_t>(kPairs[pair + 1]);
    field[--at] = static_cast<char16_t>(kPairs[pair]);
  } else {
    field[--at] = static_cast<char16_t>(u'0' + value);
  }
  return count;
}

/// Decodes the UTF-8 text `bytes` into a field of `capacity` units (at
/// least 1), as Utf8ToUtf16Into does: returns the units stored before the
/// terminating zero, 0 (the empty text) for bytes that are not UTF-8. Units
/// after the zero may have been written.
inline std::size_t SetFieldUtf8(char16_t* field, std::size_t capacity, std::string_view bytes) {
  return Utf8ToUtf16Into(bytes, field, capacity).value_or(0);
}

/// Whether narrow `text` in `codePage` is decoded as UTF-8: text in UTF-8,
/// and ASCII, which every code page the readers meet keeps as it is.
bool NarrowDecodesAsUtf8(std::uint32_t codePage, std::string_view text);
/// The UTF-16 form of other narrow text; empty when it does not convert.
std::u16string NarrowToWideOrEmpty(std::uint32_t codePage, std::string_view text);

/// Converts `bytes` from `codePage` and writes the text as CopyToField does;
/// returns the units stored. A conversion that fails (bytes that are not text
/// in the code page, also after a zero or past the cut) writes the empty
/// text.
std::size_t SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                           std::span<const std::uint8_t> bytes);

/// Copies `text` to `out` as CopyToField cuts it to `most` units: up to its
/// first zero, at most `most` units, one fewer where the cut would split a
/// surrogate pair; returns the units copied. No terminating zero is written.
/// Four units a step, as the texts copied are mostly a few dozen units.
inline std::size_t CopyFieldText(char16_t* out, std::u16string_view text, std::size_t most) {
  constexpr std::uint64_t kOnes = 0x0001000100010001u;
  constexpr std::uint64_t kTops = 0x8000800080008000u;
  const char16_t* in = text.data();
  const std::size_t n = std::min(text.size(), most);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, in + i, sizeof word);
    if (((word - kOnes) & ~word & kTops) != 0) break;
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < n && in[i] != 0; ++i) out[i] = in[i];
  if (i == most && i < text.size() && i > 0 && IsHighSurrogateUnit(in[i - 1]) &&
      IsLowSurrogateUnit(in[i])) {
    --i;
  }
  return i;
}

}  // namespace tsb
