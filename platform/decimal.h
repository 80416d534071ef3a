// Reading a decimal number at the start of a text, as strtoul reads it.
#pragma once

#include <limits>
#include <string_view>
#include <type_traits>

namespace tsb {

/// Skips leading white space (space and \t to \r), then reads decimal digits
/// up to the first other unit as a number of type `Unsigned`: no digits give
/// 0, a value past the type's range gives its largest value (the digits after
/// an overflow are still read, as strtoul does). A sign is not a digit.
template <typename Unsigned, typename Char>
constexpr Unsigned ParseLeadingDecimal(std::basic_string_view<Char> text) {
  static_assert(std::is_unsigned_v<Unsigned>);
  constexpr Unsigned kMax = std::numeric_limits<Unsigned>::max();
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == Char(' ') || (text[i] >= Char('\t') && text[i] <= Char('\r')))) {
    ++i;
  }
  Unsigned value = 0;
  for (; i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'); ++i) {
    const auto digit = static_cast<Unsigned>(text[i] - Char('0'));
    value = value > (kMax - digit) / 10 ? kMax : static_cast<Unsigned>(value * 10 + digit);
  }
  return value;
}

}  // namespace tsb
