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

/// Writes the decimal text of `value`, cut as SetField cuts; returns the
/// number of units stored (at most 20: a field of 21 units takes any value).
std::size_t SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value);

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
