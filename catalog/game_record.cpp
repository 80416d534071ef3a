// The field writer of the game record.
#include "catalog/game_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

// How many units of `text` a field of `capacity` units keeps.
std::size_t CutLength(std::u16string_view text, std::size_t capacity) {
  if (const std::size_t zero = text.find(u'\0'); zero != std::u16string_view::npos) {
    text = text.substr(0, zero);
  }
  std::size_t count = std::min(text.size(), capacity - 1);
  // A cut between the two halves of a pair would leave a lone high surrogate.
  if (count < text.size() && count > 0 && IsHighSurrogateUnit(text[count - 1]) &&
      IsLowSurrogateUnit(text[count])) {
    --count;
  }
  return count;
}

}  // namespace

std::size_t FieldLength(const char16_t* field, std::size_t capacity) {
  // Four units at a time: a word has a zero unit exactly when subtracting
  // one from every unit borrows into a unit whose top bit was clear.
  constexpr std::uint64_t kOnes = 0x0001000100010001u;
  constexpr std::uint64_t kTops = 0x8000800080008000u;
  std::size_t n = 0;
  for (; n + 4 <= capacity; n += 4) {
    std::uint64_t word;
    std::memcpy(&word, field + n, sizeof word);
    if (((word - kOnes) & ~word & kTops) != 0) break;
  }
  while (n < capacity && field[n] != 0) ++n;
  return n;
}

std::size_t SetFieldText(char16_t* field, std::size_t capacity, std::u16string_view text) {
  if (capacity == 0) return 0;
  const std::size_t count = CutLength(text, capacity);
  std::copy_n(text.data(), count, field);
  field[count] = 0;
  return count;
}

void SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value) {
  char16_t digits[20];
  std::size_t at = std::size(digits);
  do {
    digits[--at] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  SetFieldText(field, capacity, std::u16string_view(digits + at, std::size(digits) - at));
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
    Utf8ToUtf16Into(text, field, capacity);
    return;
  }
  const std::optional<std::u16string> wide = ToWide(codePage, text);
  SetFieldText(field, capacity, wide ? std::u16string_view(*wide) : std::u16string_view());
}

FieldBuilder::~FieldBuilder() {
  if (capacity_ != 0) field_[length_] = 0;
}

FieldBuilder& FieldBuilder::Append(std::u16string_view text) {
  if (full_ || capacity_ == 0) return *this;
  const std::size_t room = capacity_ - 1 - length_;
  std::size_t count = std::min(room, text.size());
  if (count < text.size()) {
    full_ = true;
    if (count > 0 && IsHighSurrogateUnit(text[count - 1]) && IsLowSurrogateUnit(text[count])) {
      --count;
    }
  }
  std::copy_n(text.data(), count, field_ + length_);
  length_ += count;
  return *this;
}

}  // namespace tsb
