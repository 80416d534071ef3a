// Base64 encoding (RFC 4648, standard alphabet, padded, no line breaks).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tsb {

/// Encodes `bytes`; the result has 4 * ceil(n / 3) characters.
std::string Base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace tsb
