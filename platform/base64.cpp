// Base64 encoding with the standard alphabet and "=" padding (RFC 4648).
#include "platform/base64.h"

namespace tsb {

namespace {
// Packs three input bytes at a time into 24 bits and looks up four characters; a shorter tail is
// padded. The string version sizes its buffer first, then has the other fill it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::size_t Base64EncodeTo(std::span<const std::uint8_t> bytes, char* out) {
  char* at = out;
  std::size_t i = 0;
  // Written as a sum because size() - 3 would wrap around for inputs under three bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                          std::uint32_t{bytes[i + 2]};
    at[0] = kAlphabet[(group >> 18) & 0x3F];
    at[1] = kAlphabet[(group >> 12) & 0x3F];
    at[2] = kAlphabet[(group >> 6) & 0x3F];
    at[3] = kAlphabet[group & 0x3F];
    at += 4;
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing low bytes stay zero: the single byte 0x4D gives indexes 19 and 16, so "TQ==".
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    at[0] = kAlphabet[(group >> 18) & 0x3F];
    at[1] = kAlphabet[(group >> 12) & 0x3F];
    at[2] = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    at[3] = '=';
    at += 4;
  }
  return static_cast<std::size_t>(at - out);
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  // The size must be exact, since the returned length is ignored: 4 bytes give 6 / 3 * 4 = 8.
  std::string out(Base64EncodedSize(bytes.size()), '\0');
  Base64EncodeTo(bytes, out.data());
  return out;
}

}  // namespace tsb
