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

std::size_t SetFieldDecimalCut(char16_t* field, std::size_t capacity, std::uint64_t value) {
  char16_t digits[20];
  std::size_t at = std::size(digits);
  do {
    digits[--at] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  return CopyToField(field, capacity, std::u16string_view(digits + at, std::size(digits) - at));
}

void SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes) {
  if (capacity == 0) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Every code page the readers meet (UTF-8, GBK and the other ANSI pages)
  // maps the bytes 0 to 0x7F to the same characters, so such a text is
  // decoded as UTF-8 straight into the field.
  if (codePage == kCpUtf8 || IsAsciiText(text)) {
    // A text that is not UTF-8 leaves the empty text in the field.
    SetFieldUtf8(field, capacity, text);
    return;
  }
  const std::optional<std::u16string> wide = ToWide(codePage, text);
  CopyToField(field, capacity, wide ? std::u16string_view(*wide) : std::u16string_view());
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
