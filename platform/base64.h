// Base64 encoding (RFC 4648, standard alphabet, padded, no line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tsb {

/// Encodes `bytes`; the result has 4 * ceil(n / 3) characters.
std::string Base64Encode(std::span<const std::uint8_t> bytes);

/// The length of the Base64 text of `byteCount` bytes: 4 * ceil(n / 3).
constexpr std::size_t Base64EncodedSize(std::size_t byteCount) {
  return (byteCount + 2) / 3 * 4;
}

/// Encodes `bytes` into `out`, which has room for Base64EncodedSize(n)
/// characters (no terminating zero is written). Returns that length.
std::size_t Base64EncodeTo(std::span<const std::uint8_t> bytes, char* out);

}  // namespace tsb
