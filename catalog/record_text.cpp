// Helpers the catalogue readers share to fill record fields.
#include "catalog/record_text.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/text.h"

namespace tsb {

namespace {
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

void SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value) {
  char16_t digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::reverse(digits, digits + count);
  SetFieldText(field, capacity, std::u16string_view(digits, count));
}

void SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes) {
  if (capacity == 0) return;
  // Every code page the readers meet (UTF-8, GBK and the other ANSI pages)
  // maps the bytes below 0x80 to the same characters, so plain ASCII needs no
  // conversion call.
  bool ascii = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
  if (ascii) {
    std::size_t count = 0;
    while (count < bytes.size() && count + 1 < capacity && bytes[count] != 0) {
      field[count] = bytes[count];
      ++count;
    }
    std::fill(field + count, field + capacity, u'\0');
    return;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<std::u16string> wide = ToWide(codePage, text);
  SetFieldText(field, capacity, wide ? std::u16string_view(*wide) : std::u16string_view());
}

FieldBuilder::FieldBuilder(char16_t* field, std::size_t capacity)
    : field_(field), capacity_(capacity), full_(capacity == 0) {}

FieldBuilder::~FieldBuilder() {
  if (capacity_ == 0) return;
  std::fill(field_ + length_, field_ + capacity_, u'\0');
}

FieldBuilder& FieldBuilder::Append(std::u16string_view text) {
  if (full_) return *this;
  std::size_t room = capacity_ - 1 - length_;
  std::size_t count = std::min(room, text.size());
  if (count < text.size()) {
    full_ = true;
    if (count > 0 && IsHighSurrogate(text[count - 1]) && IsLowSurrogate(text[count])) --count;
  }
  std::copy_n(text.data(), count, field_ + length_);
  length_ += count;
  return *this;
}

}  // namespace tsb
