// One game as the diskless systems describe it, eight fixed-width wide
// texts, written by the cut rules of the game fields.
//
// A field's value is its text up to the first zero unit. Every writer below
// writes a whole value: the text, cut to fit, and one terminating zero. What
// lies after that zero is never read, so one record may be reused for every
// entry as long as each field the entry can carry is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "catalog/game_fields.h"
#include "platform/format.h"

namespace tsb {

/// A game as eight fixed-width fields, the widths of GameWriter's table;
/// every width counts the terminating zero, so a field holds at most
/// width - 1 units. An all-zero record has every field empty. The plain
/// form of a game, for tests and for checks against the catalogue.
struct GameRecord {
  char16_t id[GameFieldWidth(GameField::kId)] = {};
  char16_t name[GameFieldWidth(GameField::kName)] = {};
  char16_t path[GameFieldWidth(GameField::kPath)] = {};
  char16_t path2[GameFieldWidth(GameField::kPath2)] = {};
  char16_t type[GameFieldWidth(GameField::kType)] = {};
  char16_t startFile[GameFieldWidth(GameField::kStartFile)] = {};
  char16_t file[GameFieldWidth(GameField::kFile)] = {};
  char16_t link[GameFieldWidth(GameField::kLink)] = {};
};

/// The array of `record` that holds `field`, GameFieldWidth(field) units.
char16_t* RecordField(GameRecord& record, GameField field);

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
