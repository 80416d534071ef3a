// SQL literals for the statements that build Firebird databases (the test
// fixtures and the demo machine).
#pragma once

#include <string>
#include <string_view>

namespace tsb::fbe {

/// A string literal of UTF-8 text: 'it''s'.
inline std::string SqlStringLiteral(std::string_view utf8) {
  std::string literal = "'";
  for (char c : utf8) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}

/// A binary literal of raw bytes, x'C4E3', for NONE or OCTETS columns.
inline std::string SqlBinaryLiteral(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string literal = "x'";
  for (unsigned char c : bytes) {
    literal += kHex[c >> 4];
    literal += kHex[c & 15];
  }
  return literal + "'";
}

}  // namespace tsb::fbe
