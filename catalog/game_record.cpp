// The field writer of the game record.
#include "catalog/game_record.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

std::size_t FieldLength(const char16_t* field, std::size_t capacity) {
  // Four units a word: a word has a zero unit exactly when subtracting one
  // from every unit borrows into a unit whose top bit was clear. Units below
  // the first zero unit never see a borrow, so in memory order (the low unit
  // first, on little-endian machines) the lowest flagged unit is the first
  // zero.
  constexpr std::uint64_t kOnes = 0x0001000100010001u;
  constexpr std::uint64_t kTops = 0x8000800080008000u;
  constexpr bool kLowUnitFirst = std::endian::native == std::endian::little;
  const auto zeros = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, field + at, sizeof word);
    return (word - kOnes) & ~word & kTops;
  };
  std::size_t n = 0;
  for (; n + 8 <= capacity; n += 8) {
    const std::uint64_t low = zeros(n);
    const std::uint64_t high = zeros(n + 4);
    if ((low | high) == 0) continue;
    if constexpr (kLowUnitFirst) {
      return n + static_cast<std::size_t>(low != 0 ? std::countr_zero(low)
                                                   : 64 + std::countr_zero(high)) /
                     16;
    }
    break;
  }
  while (n < capacity && field[n] != 0) ++n;
  return n;
}

char16_t* RecordField(GameRecord& record, GameField field) {
  char16_t* const fields[kGameFieldCount] = {record.id,    record.name, record.path,
                                             record.path2, record.type, record.startFile,
                                             record.file,  record.link};
  return fields[static_cast<std::size_t>(field)];
}

FieldBuilder::~FieldBuilder() {
  if (capacity_ != 0) field_[length_] = 0;
}

FieldBuilder& FieldBuilder::Append(std::u16string_view text) {
  if (full_ || capacity_ == 0) return *this;
  const std::size_t count = CopyToField(field_ + length_, capacity_ - length_, text);
  // A piece cut short, by the width or by a zero of its own, ends the value.
  full_ = count < text.size();
  length_ += count;
  return *this;
}

}  // namespace tsb
