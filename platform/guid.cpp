// GUID text parsing (platform/guid.h).
#include "platform/guid.h"

namespace tsb {

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<std::uint8_t, 16>> ParseGuid(std::u16string_view text) {
  // Registry form only: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}. Windows'
  // CLSIDFromString would also look up ProgIDs, which no caller wants.
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  // Byte order of the GUID layout for the 16 digit pairs in text order: the
  // first three groups are stored little-endian.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  int pair = 0;
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != u'-') return std::nullopt;
      ++i;
      continue;
    }
    int high = HexValue(text[i]);
    int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[static_cast<std::size_t>(kOrder[pair++])] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  return bytes;
}

}  // namespace tsb
