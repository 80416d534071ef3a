// Strict UTF-8 <-> UTF-16 codec shared by both backends.
//
// Pure code with no operating system behind it: used for code page 65001 by
// both backends and by anything that needs a fast, exact UTF-8 check. The
// vector kernels behind it are chosen at run time (platform/utf_blocks.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tsb {

/// Decodes UTF-8 strictly (no overlongs, no surrogates, nothing above
/// U+10FFFF). Returns nullopt on the first invalid sequence.
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text);

namespace utf_detail {

/// What DecodeIntoBuffer gives for an invalid text.
inline constexpr std::size_t kInvalidText = static_cast<std::size_t>(-1);

/// Utf8ToUtf16Into's work, the result a plain number (kInvalidText for an
/// invalid text): that comes back in a register, where an optional returned
/// on several paths is put together in memory and read back whole, a stall
/// on every call of a function that decodes one short field.
std::size_t DecodeIntoBuffer(std::string_view text, char16_t* out, std::size_t capacity);

/// The inline front of Utf8ToUtf16Into: a short ASCII text without a zero
/// that fits, most field values, is checked and widened here eight bytes at
/// a time, the last eight overlapping the ones before so that no byte
/// outside the text is read. Returns the units stored, or 0 when the text is
/// not such a text (it then goes to DecodeIntoBuffer).
inline std::size_t WidenShortAscii(std::string_view text, char16_t* out, std::size_t capacity) {
  constexpr std::size_t kWord = 8;
  constexpr std::size_t kShortBytes = 64;
  const std::size_t n = text.size();
  if (n < kWord || n > kShortBytes || n >= capacity) return 0;
  const char* p = text.data();
  const auto word = [p](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, p + at, sizeof w);
    return w;
  };
  // A byte of a word is 0 or has its top bit set exactly when the word has
  // a top bit set in `all | zeros`.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  // The first word alone first: a text that is not ASCII mostly shows it
  // there, and leaves before the rest is read.
  const std::uint64_t first = word(0);
  if (((first | ((first - kOnes) & ~first)) & kTops) != 0) return 0;
  std::uint64_t all = word(n - kWord);
  std::uint64_t zeros = (all - kOnes) & ~all;
  for (std::size_t at = kWord; at + kWord < n; at += kWord) {
    const std::uint64_t w = word(at);
    all |= w;
    zeros |= (w - kOnes) & ~w;
  }
  if (((all | zeros) & kTops) != 0) return 0;
  const auto widen = [p, out](std::size_t at) {
    for (std::size_t i = 0; i < kWord; ++i) {
      out[at + i] = static_cast<char16_t>(static_cast<unsigned char>(p[at + i]));
    }
  };
  for (std::size_t at = 0; at + kWord < n; at += kWord) widen(at);
  widen(n - kWord);
  out[n] = 0;
  return n;
}

}  // namespace utf_detail

/// Decodes UTF-8 strictly, as Utf8ToUtf16Strict does, into `out`, a buffer
/// of `capacity` units: the text up to its first zero character, cut at
/// capacity - 1 units without splitting a surrogate pair, then a zero unit.
/// Returns the length of the stored text. Every byte of `text` is checked,
/// also those after a zero or past the cut; on the first invalid sequence
/// returns nullopt with the empty text in `out` (when capacity > 0). Units
/// after the terminating zero may have been written.
inline std::optional<std::size_t> Utf8ToUtf16Into(std::string_view text, char16_t* out,
                                                  std::size_t capacity) {
  if (const std::size_t widened = utf_detail::WidenShortAscii(text, out, capacity)) return widened;
  const std::size_t stored = utf_detail::DecodeIntoBuffer(text, out, capacity);
  if (stored == utf_detail::kInvalidText) return std::nullopt;
  return stored;
}

/// Encodes UTF-16 as UTF-8. Returns nullopt on an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);

/// The most UTF-8 bytes that `units` UTF-16 units can give (three per unit;
/// a surrogate pair gives four for two).
constexpr std::size_t MaxUtf8Length(std::size_t units) {
  return units * 3;
}

/// Encodes UTF-16 as UTF-8 into `out`, which has room for
/// MaxUtf8Length(text.size()) bytes. Returns the bytes written, or nullopt on
/// an unpaired surrogate (with `out` partly written).
std::optional<std::size_t> Utf16ToUtf8Into(std::u16string_view text, char* out);
/// As Utf16ToUtf8Into, writing U+FFFD for every unpaired surrogate.
std::size_t Utf16ToUtf8LenientInto(std::u16string_view text, char* out);

/// Lenient forms: every invalid sequence or unpaired surrogate becomes U+FFFD.
std::u16string Utf8ToUtf16Lenient(std::string_view text);
std::string Utf16ToUtf8Lenient(std::u16string_view text);

/// True when `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

/// True when every byte (unit) of `text` is below 0x80.
bool IsAsciiText(std::string_view text);
bool IsAsciiText(std::u16string_view text);

/// UTF-16 surrogate units: any, the first (high) and the second (low) of a
/// pair.
constexpr bool IsSurrogateUnit(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}
constexpr bool IsHighSurrogateUnit(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogateUnit(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace tsb
