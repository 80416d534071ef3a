// Helpers the catalogue readers share to fill record fields.
//
// Vendor texts arrive as narrow bytes (UTF-8 or the ANSI code page) and
// numbers; these helpers turn them into field texts without building
// temporary wide strings where the text is plain ASCII, which most catalogue
// values are. Every write is bounded by the field and never splits a
// surrogate pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "catalog/game_record.h"

namespace tsb {

/// Receives each record a reader produces, in file order.
using GameRecordSink = std::function<void(const GameRecord&)>;

/// Stores the decimal text of `value` in a field.
void SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value);

/// Converts `bytes` from `codePage` and stores the text up to its first zero
/// character. A conversion that fails leaves the field empty.
void SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes);

template <std::size_t N>
void SetFieldDecimal(char16_t (&field)[N], std::uint64_t value) {
  SetFieldDecimal(field, N, value);
}
template <std::size_t N>
void SetFieldNarrow(char16_t (&field)[N], std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes) {
  SetFieldNarrow(field, N, codePage, bytes);
}

/// Builds a field text from pieces, as a bounded wide format would: what does
/// not fit is cut at the field's width without splitting a surrogate pair.
class FieldBuilder {
 public:
  FieldBuilder(char16_t* field, std::size_t capacity);
  template <std::size_t N>
  explicit FieldBuilder(char16_t (&field)[N]) : FieldBuilder(field, N) {}
  /// Zero-terminates the text and zeroes the rest of the field.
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
