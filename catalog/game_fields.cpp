// The cut rules of the game fields.
#include "catalog/game_fields.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "platform/text.h"

namespace tsb {

bool NarrowDecodesAsUtf8(std::uint32_t codePage, std::string_view text) {
  // Every code page the readers meet (UTF-8, GBK and the other ANSI pages)
  // maps the bytes 0 to 0x7F to the same characters.
  return codePage == kCpUtf8 || IsAsciiText(text);
}

std::u16string NarrowToWideOrEmpty(std::uint32_t codePage, std::string_view text) {
  std::optional<std::u16string> wide = ToWide(codePage, text);
  return wide ? std::move(*wide) : std::u16string();
}

std::size_t SetFieldDecimalCut(char16_t* field, std::size_t capacity, std::uint64_t value) {
  char16_t digits[kMaxDecimalDigits];
  std::size_t at = std::size(digits);
  do {
    digits[--at] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  return CopyToField(field, capacity, std::u16string_view(digits + at, std::size(digits) - at));
}

std::size_t SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                           std::span<const std::uint8_t> bytes) {
  if (capacity == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (NarrowDecodesAsUtf8(codePage, text)) return SetFieldUtf8(field, capacity, text);
  return CopyToField(field, capacity, NarrowToWideOrEmpty(codePage, text));
}

}  // namespace tsb
