// One game as the diskless systems describe it, eight fixed-width wide
// texts, and the one way the readers write a text into a field.
//
// A field's value is its text up to the first zero unit. Every writer below
// writes a whole value: the text, cut to fit, and one terminating zero. What
// lies after that zero is never read, so a reader may reuse one record for
// every entry as long as it writes each field the entry can carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/format.h"
#include "platform/utf.h"

namespace tsb {

/// Every width counts the terminating zero, so a field holds at most
/// width - 1 units. An all-zero record has every field empty.
struct GameRecord {
  char16_t id[64] = {};
  char16_t name[260] = {};
  char16_t path[260] = {};
  char16_t path2[260] = {};
  char16_t type[64] = {};
  char16_t startFile[260] = {};
  char16_t file[260] = {};
  char16_t link[260] = {};
};

/// Receives each record a reader produces, in file order.
using GameRecordSink = std::function<void(const GameRecord&)>;

/// The number of units before the first zero of a field of `capacity`
/// units, or `capacity` when it has none.
std::size_t FieldLength(const char16_t* field, std::size_t capacity);

/// The text of a field up to its terminating zero.
template <std::size_t N>
std::u16string_view FieldText(const char16_t (&field)[N]) {
  return std::u16string_view(field, FieldLength(field, N));
}

/// Writes `text` into a field: up to its first zero unit and at most
/// N - 1 units, one fewer where the cut would split a surrogate pair; then a
/// zero. The cut is the platform's one rule for fixed wide fields
/// (CopyToField).
template <std::size_t N>
void SetField(char16_t (&field)[N], std::u16string_view text) {
  CopyToField(field, N, text);
}

/// SetFieldDecimal for a field too narrow for all the digits of `value`.
std::size_t SetFieldDecimalCut(char16_t* field, std::size_t capacity, std::uint64_t value);

/// Writes the decimal text of `value`, cut as SetField cuts; returns the
/// number of units stored (at most 20: a field of 21 units takes any value).
/// Inline: a reader writes one id per entry.
inline std::size_t SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value) {
  std::size_t count = 1;
  for (std::uint64_t power = 10; count < 20 && value >= power; power *= 10) ++count;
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

/// Decodes the UTF-8 text `bytes` into `out`, a field of `capacity` units
/// (at least 1), as Utf8ToUtf16Into does: returns the units stored before
/// the terminating zero, 0 (the empty text) for bytes that are not UTF-8.
/// Units after the zero may have been written.
inline std::size_t SetFieldUtf8(char16_t* out, std::size_t capacity, std::string_view bytes) {
  return Utf8ToUtf16Into(bytes, out, capacity).value_or(0);
}

/// Converts `bytes` from `codePage` and writes the text as SetField does. A conversion that fails
/// (bytes that are not text in the code page, also after a zero or past the cut) writes the empty
/// text.
void SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes);

template <std::size_t N>
std::size_t SetFieldDecimal(char16_t (&field)[N], std::uint64_t value) {
  return SetFieldDecimal(field, N, value);
}
template <std::size_t N>
void SetFieldNarrow(char16_t (&field)[N], std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes) {
  SetFieldNarrow(field, N, codePage, bytes);
}

/// Writes a field's text from pieces, as a bounded wide format would: what
/// does not fit is cut at the field's width without splitting a surrogate
/// pair. The value is complete when the builder goes away.
class FieldBuilder {
 public:
  FieldBuilder(char16_t* field, std::size_t capacity) : field_(field), capacity_(capacity) {}
  template <std::size_t N>
  explicit FieldBuilder(char16_t (&field)[N]) : FieldBuilder(field, N) {}
  /// Writes the terminating zero.
  ~FieldBuilder();
  FieldBuilder(const FieldBuilder&) = delete;
  FieldBuilder& operator=(const FieldBuilder&) = delete;

  FieldBuilder& Append(std::u16string_view text);

 private:
  char16_t* field_;
  std::size_t capacity_;
  std::size_t length_ = 0;
  bool full_ = false;
};

}  // namespace tsb
