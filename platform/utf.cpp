// UTF-8 <-> UTF-16 codec: scalar drivers over the vector block kernels.
//
// The strict decoder follows the Unicode well-formedness table (no overlong
// forms, no encoded surrogates, nothing above U+10FFFF). The lenient forms
// replace each maximal ill-formed subpart with one U+FFFD, as the Unicode
// standard recommends, so that the output is the same whoever decodes it.
//
// The drivers hand the text to the kernel of utf_blocks.cpp, which skips
// ahead over whole blocks of well-formed text, and take every character the
// kernel leaves unit by unit, for at least a block's length, before handing
// back. A short text decoded into a buffer with room for all of it (a
// field value) is taken by a plain loop instead, eight ASCII characters or
// one other character a step. Results are written into a buffer of the
// largest size the input can need (on the stack for short texts) and copied
// out at their exact length, so no output is zero-filled first.
#include "platform/utf.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/utf_blocks.h"

namespace tsb {

namespace utf_blocks {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

/// Decodes one non-ASCII sequence at `p`. On success returns its length and
/// stores the code point; on failure returns 0 and stores in `*bad` the
/// length of the maximal ill-formed subpart (at least 1).
std::size_t DecodeSequence(const unsigned char* p, const unsigned char* end, char32_t* cp,
                           std::size_t* bad) {
  unsigned lead = p[0];
  std::size_t avail = static_cast<std::size_t>(end - p);
  *bad = 1;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  if (lead < 0xE0) {
    if (avail < 2 || !IsContinuation(p[1])) return 0;
    *cp = static_cast<char32_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
    return 2;
  }
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (avail < 2 || p[1] < low || p[1] > high) return 0;
  *bad = 2;
  if (avail < 3 || !IsContinuation(p[2])) return 0;
  if (lead < 0xF0) {
    *cp = static_cast<char32_t>(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    return 3;
  }
  *bad = 3;
  if (avail < 4 || !IsContinuation(p[3])) return 0;
  *cp = static_cast<char32_t>(((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                              (p[3] & 0x3F));
  return 4;
}

/// How far the drivers go unit by unit before they try the kernel again.
constexpr std::ptrdiff_t kScalarBytes = 32;
constexpr std::ptrdiff_t kScalarUnits = 16;

}  // namespace

Stop DecodeUtf8(const BlockCodec& codec, bool lenient, const unsigned char*& in,
                const unsigned char* end, char16_t*& out, const char16_t* outEnd) {
  const unsigned char* p = in;
  char16_t* o = out;
  Stop stop = Stop::kEnd;
  while (p < end) {
    if (codec.decode != nullptr) {
      codec.decode(p, end, o, outEnd);
      if (p == end) break;
    }
    const unsigned char* until = end - p > kScalarBytes ? p + kScalarBytes : end;
    while (p < until) {
      const unsigned lead = *p;
      if (lead < 0x80) {
        if (o == outEnd) {
          stop = Stop::kFull;
          break;
        }
        *o++ = static_cast<char16_t>(lead);
        ++p;
        continue;
      }
      char32_t cp = 0;
      std::size_t bad = 0;
      const std::size_t length = DecodeSequence(p, end, &cp, &bad);
      if (length == 0) {
        if (!lenient) {
          stop = Stop::kInvalid;
          break;
        }
        if (o == outEnd) {
          stop = Stop::kFull;
          break;
        }
        *o++ = kReplacement;
        p += bad;
        continue;
      }
      if (cp < 0x10000) {
        if (o == outEnd) {
          stop = Stop::kFull;
          break;
        }
        *o++ = static_cast<char16_t>(cp);
      } else {
        if (outEnd - o < 2) {
          stop = Stop::kFull;
          break;
        }
        cp -= 0x10000;
        *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      }
      p += length;
    }
    if (stop != Stop::kEnd) break;
  }
  in = p;
  out = o;
  return stop;
}

Stop EncodeUtf8(const BlockCodec& codec, bool lenient, const char16_t*& in, const char16_t* end,
                char*& out, const char* outEnd) {
  const char16_t* p = in;
  char* o = out;
  Stop stop = Stop::kEnd;
  while (p < end) {
    if (codec.encode != nullptr) {
      codec.encode(p, end, o, outEnd);
      if (p == end) break;
    }
    const char16_t* until = end - p > kScalarUnits ? p + kScalarUnits : end;
    while (p < until) {
      // Short texts (fields, names) never reach a kernel. With room for the
      // most the remaining units can give (three bytes each; a pair gives
      // four for two), no unit needs its own room check.
      if (outEnd - o >= 3 * (until - p)) {
        // Copies that never have their address taken (`p` and `o` are handed
        // to the kernel by reference), so that the compiler keeps them in
        // registers across the byte stores.
        const char16_t* q = p;
        char* w = o;
        while (q < until) {
          const char16_t unit = *q;
          if (unit < 0x80) {
            *w++ = static_cast<char>(unit);
          } else if (unit < 0x800) {
            *w++ = static_cast<char>(0xC0 | (unit >> 6));
            *w++ = static_cast<char>(0x80 | (unit & 0x3F));
          } else if (!IsSurrogateUnit(unit)) {
            *w++ = static_cast<char>(0xE0 | (unit >> 12));
            *w++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (unit & 0x3F));
          } else {
            break;
          }
          ++q;
        }
        p = q;
        o = w;
        if (p == until) break;
      }
      char32_t cp = *p;
      std::size_t units = 1;
      if (IsSurrogateUnit(*p)) {
        if (IsHighSurrogateUnit(*p) && end - p >= 2 && IsLowSurrogateUnit(p[1])) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00u);
          units = 2;
        } else if (lenient) {
          cp = kReplacement;
        } else {
          stop = Stop::kInvalid;
          break;
        }
      }
      const std::ptrdiff_t bytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
      if (outEnd - o < bytes) {
        stop = Stop::kFull;
        break;
      }
      if (bytes == 1) {
        *o++ = static_cast<char>(cp);
      } else if (bytes == 2) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
      } else if (bytes == 3) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
      }
      p += units;
    }
    if (stop != Stop::kEnd) break;
  }
  in = p;
  out = o;
  return stop;
}

}  // namespace utf_blocks

namespace {

using utf_blocks::ChosenCodec;
using utf_blocks::IsContinuation;
using utf_blocks::Stop;
using utf_detail::kInvalidText;

/// Results up to this many bytes are built on the stack.
constexpr std::size_t kStackBytes = 4096;

/// Runs `fill(buffer, bufferEnd)`, which gives the length written or
/// nullopt, over an uninitialised buffer of `bound` characters, and copies
/// the result out at its exact length.
template <typename Char, typename Fill>
std::optional<std::basic_string<Char>> Produce(std::size_t bound, Fill&& fill) {
  constexpr std::size_t kStackChars = kStackBytes / sizeof(Char);
  if (bound <= kStackChars) {
    Char buffer[kStackChars];
    const std::optional<std::size_t> length = fill(buffer, buffer + bound);
    if (!length) return std::nullopt;
    return std::basic_string<Char>(buffer, *length);
  }
  const std::unique_ptr<Char[]> buffer(new Char[bound]);
  const std::optional<std::size_t> length = fill(buffer.get(), buffer.get() + bound);
  if (!length) return std::nullopt;
  return std::basic_string<Char>(buffer.get(), *length);
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

/// Decodes all of `text`; a UTF-8 text never needs more UTF-16 units than it
/// has bytes, and a replacement stands for at least one byte.
std::optional<std::u16string> Decode(std::string_view text, bool lenient) {
  return Produce<char16_t>(
      text.size(), [&](char16_t* out, char16_t* outEnd) -> std::optional<std::size_t> {
        const unsigned char* p = Bytes(text);
        char16_t* o = out;
        if (utf_blocks::DecodeUtf8(ChosenCodec(), lenient, p, p + text.size(), o, outEnd) !=
            Stop::kEnd) {
          return std::nullopt;
        }
        return static_cast<std::size_t>(o - out);
      });
}

std::optional<std::string> Encode(std::u16string_view text, bool lenient) {
  return Produce<char>(
      MaxUtf8Length(text.size()), [&](char* out, char* outEnd) -> std::optional<std::size_t> {
        const char16_t* p = text.data();
        char* o = out;
        if (utf_blocks::EncodeUtf8(ChosenCodec(), lenient, p, p + text.size(), o, outEnd) !=
            Stop::kEnd) {
          return std::nullopt;
        }
        return static_cast<std::size_t>(o - out);
      });
}

/// Decodes a short text strictly into `out`, which has room for one unit
/// more than the text has bytes: as no text has more UTF-16 units than
/// UTF-8 bytes, nothing is ever cut. The stored text ends at the first zero
/// character; the bytes after it are decoded too, which checks them, and
/// written behind it. Returns the length of the stored text, or
/// kInvalidText, with the empty text stored, at an ill-formed sequence.
/// Every value stays in registers, which a call of DecodeSequence per
/// character would not allow.
std::size_t DecodeShortInto(const unsigned char* p, const unsigned char* end, char16_t* out) {
  char16_t* o = out;
  char16_t* zero = nullptr;
  while (p < end) {
    const unsigned lead = *p;
    if (lead < 0x80) {
      // Eight ASCII characters other than zero at a time: no byte of the
      // word has its top bit set before or after one is subtracted from each
      // (the lowest byte that is zero or not ASCII sees no borrow from
      // below).
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((((word - 0x0101010101010101u) | word) & 0x8080808080808080u) != 0) break;
        for (int i = 0; i < 8; ++i) o[i] = p[i];
        p += 8;
        o += 8;
      }
      // Then one at a time up to the next other character.
      while (p < end && *p < 0x80) {
        if (*p == 0 && zero == nullptr) zero = o;
        *o++ = *p++;
      }
      continue;
    }
    // A run of three-byte characters, the Chinese of most names, in a loop
    // of its own. The ranges are those of the Unicode well-formedness
    // table: the second byte's range depends on the lead, every later byte
    // is a continuation byte.
    if (lead >= 0xE0 && lead <= 0xEF) {
      const unsigned char* const start = p;
      while (end - p >= 3 && (*p & 0xF0) == 0xE0) {
        const unsigned first = p[0];
        const unsigned second = p[1];
        const unsigned low = first == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = first == 0xED ? 0x9F : 0xBF;
        if (second < low || second > high || !IsContinuation(p[2])) break;
        *o++ =
            static_cast<char16_t>(((first & 0x0F) << 12) | ((second & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
      }
      // Stopped at its first character: that one is ill-formed or cut.
      if (p == start) break;
      continue;
    }
    const std::ptrdiff_t left = end - p;
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2) {
      if (!IsContinuation(p[1])) break;
      *o++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
      continue;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && left >= 4) {
      const unsigned second = p[1];
      const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
      if (second < low || second > high || !IsContinuation(p[2]) || !IsContinuation(p[3])) break;
      const char32_t cp = (((lead & 0x07) << 18) | ((second & 0x3F) << 12) | ((p[2] & 0x3FU) << 6) |
                           (p[3] & 0x3FU)) -
                          0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      p += 4;
      continue;
    }
    // A continuation byte or lead that begins no sequence, or a sequence
    // cut by the end of the text.
    break;
  }
  if (p != end) {
    out[0] = 0;
    return kInvalidText;
  }
  char16_t* const stored = zero != nullptr ? zero : o;
  *stored = 0;
  return static_cast<std::size_t>(stored - out);
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text) {
  return Decode(text, false);
}

std::u16string Utf8ToUtf16Lenient(std::string_view text) {
  return *Decode(text, true);
}

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text) {
  return Encode(text, false);
}

std::string Utf16ToUtf8Lenient(std::u16string_view text) {
  return *Encode(text, true);
}

std::optional<std::size_t> Utf16ToUtf8Into(std::u16string_view text, char* out) {
  const char16_t* p = text.data();
  char* o = out;
  if (utf_blocks::EncodeUtf8(ChosenCodec(), false, p, p + text.size(), o,
                             out + MaxUtf8Length(text.size())) != Stop::kEnd) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t Utf16ToUtf8LenientInto(std::u16string_view text, char* out) {
  const char16_t* p = text.data();
  char* o = out;
  utf_blocks::EncodeUtf8(ChosenCodec(), true, p, p + text.size(), o,
                         out + MaxUtf8Length(text.size()));
  return static_cast<std::size_t>(o - out);
}

std::size_t utf_detail::DecodeIntoBuffer(std::string_view text, char16_t* out,
                                         std::size_t capacity) {
  if (capacity == 0) return IsValidUtf8(text) ? 0 : kInvalidText;
  // A short text that fits, most field values, never reaches the block
  // drivers, whose set-up costs more than such a text takes to decode.
  constexpr std::size_t kShortFieldBytes = 64;
  if (text.size() <= kShortFieldBytes && text.size() < capacity) {
    return DecodeShortInto(Bytes(text), Bytes(text) + text.size(), out);
  }
  // The stored text ends at the first zero character or where the next
  // character no longer fits; what follows is only checked.
  // An empty view may have no data pointer, which memchr must not get.
  const void* zero = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
  const std::size_t stored =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text.data())
                      : text.size();
  const unsigned char* p = Bytes(text);
  const unsigned char* storedEnd = p + stored;
  char16_t* o = out;
  const Stop stop =
      utf_blocks::DecodeUtf8(ChosenCodec(), false, p, storedEnd, o, out + capacity - 1);
  const std::string_view rest(reinterpret_cast<const char*>(p),
                              static_cast<std::size_t>(Bytes(text) + text.size() - p));
  if (stop == Stop::kInvalid || !IsValidUtf8(rest)) {
    out[0] = 0;
    return kInvalidText;
  }
  *o = 0;
  return static_cast<std::size_t>(o - out);
}

bool IsValidUtf8(std::string_view text) {
  // Decodes into a small scratch buffer that is overwritten chunk by chunk.
  char16_t scratch[512];
  const unsigned char* p = Bytes(text);
  const unsigned char* end = p + text.size();
  while (true) {
    char16_t* o = scratch;
    const Stop stop =
        utf_blocks::DecodeUtf8(ChosenCodec(), false, p, end, o, scratch + std::size(scratch));
    if (stop != Stop::kFull) return stop == Stop::kEnd;
  }
}

bool IsAsciiText(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsAsciiText(std::u16string_view text) {
  for (const char16_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace tsb
