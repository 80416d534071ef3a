// Helpers the catalogue readers share to fill record fields.
//
// Vendor texts arrive as narrow bytes (UTF-8 or the ANSI code page) and
// numbers; these helpers turn them into field texts without temporary wide
// strings where the text is plain ASCII, which most catalogue values are.
// Every write is bounded by the field and never splits a surrogate pair.
//
// The readers fill one scratch record per entry. So that a record costs what
// its texts cost and not what its 3 KiB of fields cost, these helpers work on
// tidy fields: a text followed by nothing but zeros, as in a record that
// started all-zero and was written only through them. A write zeroes what is
// left of the field's earlier text, never the whole width, and the record
// handed on is exactly what an all-zero record with the same texts would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/game_record.h"

namespace tsb {

/// Receives each record a reader produces, in file order.
using GameRecordSink = std::function<void(const GameRecord&)>;

/// Empties every field of a tidy record.
void ClearRecord(GameRecord& record);

/// Stores `text` (cut at its first zero and at the width) in a tidy field.
void StoreFieldText(char16_t* field, std::size_t capacity, std::u16string_view text);

/// Stores the decimal text of `value` in a tidy field.
void SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value);

/// Converts `bytes` from `codePage` and stores the text up to its first zero
/// character in a tidy field. A conversion that fails leaves the field empty.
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

/// Builds a tidy field's text from pieces, as a bounded wide format would:
/// what does not fit is cut at the field's width without splitting a
/// surrogate pair.
class FieldBuilder {
 public:
  FieldBuilder(char16_t* field, std::size_t capacity);
  template <std::size_t N>
  explicit FieldBuilder(char16_t (&field)[N]) : FieldBuilder(field, N) {}
  /// Zero-terminates the text and zeroes what is left of the earlier one.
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

/// Writes links of the form prefix, id, suffix into one tidy field, entry
/// after entry, cut at the width as FieldBuilder cuts. The prefix (usually
/// a program path) is written once and left in place while it fits.
class LinkWriter {
 public:
  LinkWriter(char16_t* field, std::size_t capacity, std::u16string prefix, std::u16string suffix);
  template <std::size_t N>
  LinkWriter(char16_t (&field)[N], std::u16string prefix, std::u16string suffix)
      : LinkWriter(field, N, std::move(prefix), std::move(suffix)) {}

  void Write(std::u16string_view id);

 private:
  char16_t* field_;
  std::size_t capacity_;
  std::u16string prefix_;
  std::u16string suffix_;
  bool prefixInPlace_ = false;
};

}  // namespace tsb
