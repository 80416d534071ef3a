// UTF-8 <-> UTF-16 codec with an ASCII fast path.
//
// The strict decoder follows the Unicode well-formedness table (no overlong
// forms, no encoded surrogates, nothing above U+10FFFF). The lenient forms
// replace each maximal ill-formed subpart with one U+FFFD, as the Unicode
// standard recommends, so that the output is the same whoever decodes it.
#include "platform/utf.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsb {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;
constexpr std::uint64_t kNonAscii16 = 0xFF80FF80FF80FF80ull;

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

char16_t* PutCodePoint(char16_t* out, char32_t cp) {
  if (cp < 0x10000) {
    *out++ = static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  return out;
}

/// Copies a run of ASCII bytes eight at a time; returns the first byte that
/// is not part of a whole ASCII block.
const unsigned char* CopyAsciiRun(const unsigned char* p, const unsigned char* end,
                                  char16_t*& out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(block) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
    p += 16;
    out += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t block;
    std::memcpy(&block, p, 8);
    if (block & kHighBits8) break;
    for (int i = 0; i < 8; ++i) out[i] = p[i];
    p += 8;
    out += 8;
  }
  return p;
}

template <bool kLenient>
bool DecodeUtf8(std::string_view text, std::u16string& result) {
  // A UTF-8 text never needs more UTF-16 units than it has bytes.
  result.resize(text.size());
  char16_t* out = result.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    p = CopyAsciiRun(p, end, out);
    if (p == end) break;
    unsigned lead = *p;
    if (lead < 0x80) {
      *out++ = static_cast<char16_t>(lead);
      ++p;
      continue;
    }
    // Inline paths for the common well-formed two- and three-byte forms
    // (Chinese text is all three-byte); everything else goes the long way.
    if ((lead & 0xF0) == 0xE0 && end - p >= 3) {
      unsigned c1 = p[1];
      unsigned c2 = p[2];
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
        unsigned cp3 = ((lead & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
        if (cp3 >= 0x800 && (cp3 < 0xD800 || cp3 > 0xDFFF)) {
          *out++ = static_cast<char16_t>(cp3);
          p += 3;
          continue;
        }
      }
    } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
      continue;
    }
    char32_t cp = 0;
    std::size_t bad = 0;
    std::size_t length = DecodeSequence(p, end, &cp, &bad);
    if (length == 0) {
      if (!kLenient) return false;
      *out++ = kReplacement;
      p += bad;
      continue;
    }
    out = PutCodePoint(out, cp);
    p += length;
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return true;
}

template <bool kLenient>
bool EncodeUtf8(std::u16string_view text, std::string& result) {
  result.resize(text.size() * 3);
  char* out = result.data();
  const char16_t* p = text.data();
  const char16_t* end = p + text.size();
  while (p < end) {
    while (end - p >= 4) {
      std::uint64_t block;
      std::memcpy(&block, p, 8);
      if (block & kNonAscii16) break;
      out[0] = static_cast<char>(p[0]);
      out[1] = static_cast<char>(p[1]);
      out[2] = static_cast<char>(p[2]);
      out[3] = static_cast<char>(p[3]);
      p += 4;
      out += 4;
    }
    if (p == end) break;
    char32_t cp = *p++;
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*p++ - 0xDC00);
      } else {
        if (!kLenient) return false;
        cp = kReplacement;
      }
    }
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return true;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text) {
  std::u16string result;
  if (!DecodeUtf8<false>(text, result)) return std::nullopt;
  return result;
}

std::optional<std::size_t> Utf8ToUtf16Into(std::string_view text, char16_t* out,
                                           std::size_t capacity) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  if (capacity == 0) {
    if (!IsValidUtf8(text)) return std::nullopt;
    return 0;
  }
  const std::size_t limit = capacity - 1;
  std::size_t n = 0;
  while (p < end) {
#if defined(__SSE2__)
    // Whole blocks of ASCII without a zero byte, while they fit.
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16 && limit - n >= 16 && *p < 0x80) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if ((_mm_movemask_epi8(block) | _mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(block, zero));
      p += 16;
      n += 16;
    }
    if (p == end) break;
#endif
    const unsigned lead = *p;
    char32_t cp = lead;
    std::size_t length = 1;
    // Inline path for the common well-formed three-byte form (Chinese text).
    if ((lead & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      cp = ((lead & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) && n < limit) {
        out[n++] = static_cast<char16_t>(cp);
        p += 3;
        continue;
      }
      cp = lead;
    }
    if (lead >= 0x80) {
      std::size_t bad = 0;
      length = DecodeSequence(p, end, &cp, &bad);
      if (length == 0) {
        out[0] = 0;
        return std::nullopt;
      }
    }
    const std::size_t units = cp < 0x10000 ? 1 : 2;
    // The stored text ends at a zero character or where the next character
    // no longer fits; the rest is only checked.
    if (cp == 0 || n + units > limit) {
      if (!IsValidUtf8(std::string_view(reinterpret_cast<const char*>(p + length),
                                        static_cast<std::size_t>(end - p) - length))) {
        out[0] = 0;
        return std::nullopt;
      }
      break;
    }
    if (units == 1) {
      out[n++] = static_cast<char16_t>(cp);
    } else {
      PutCodePoint(out + n, cp);
      n += 2;
    }
    p += length;
  }
  out[n] = 0;
  return n;
}

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text) {
  std::string result;
  if (!EncodeUtf8<false>(text, result)) return std::nullopt;
  return result;
}

std::u16string Utf8ToUtf16Lenient(std::string_view text) {
  std::u16string result;
  DecodeUtf8<true>(text, result);
  return result;
}

std::string Utf16ToUtf8Lenient(std::u16string_view text) {
  std::string result;
  EncodeUtf8<true>(text, result);
  return result;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, 8);
      if (block & kHighBits8) break;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    char32_t cp = 0;
    std::size_t bad = 0;
    std::size_t length = DecodeSequence(p, end, &cp, &bad);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

}  // namespace tsb
