// Vector kernels of the UTF-8 <-> UTF-16 codec: SSE2 (every x86-64
// processor), SSSE3 and AVX2 (each chosen at run time where the processor
// and the operating system support it). See utf_blocks.h for what a kernel
// may and may not do.
//
// Encoding (UTF-16 to UTF-8): a block of units without surrogates gives one,
// two or three bytes per unit. Every unit's bytes are computed side by side
// into a four-byte slot [first, second, third, 0]; the slots are then packed
// together, by a byte shuffle from a table indexed by the lengths of four
// slots (SSSE3, AVX2) or by storing each slot and stepping by its length
// (SSE2).
//
// Decoding (UTF-8 to UTF-16): a window of bytes with one-, two- and
// three-byte sequences only. The positions of the continuation bytes must be
// exactly those that the lead bytes announce; then the code point is
// computed at every position as if a character began there, checked for
// overlong forms and encoded surrogates, and the values at the positions
// where characters begin are packed together, by a shuffle from a table
// indexed by the starts of eight positions (SSSE3, AVX2) or by storing every
// position and stepping over the continuation bytes (SSE2). Characters that
// begin in the last two bytes of a window are left to the next one.
#include "platform/utf_blocks.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#define TSB_UTF_X86 1
#include <immintrin.h>
#else
#define TSB_UTF_X86 0
#endif

namespace tsb::utf_blocks {

namespace {

#if TSB_UTF_X86

// ---------------------------------------------------------------------------
// Tables, built at compile time.

/// For four encoding slots: key bit i says unit i takes two bytes or more,
/// bit 4 + i that it takes three. The shuffle gathers the used bytes of the
/// four slots; `length` is their number.
struct EncodePack {
  alignas(16) std::uint8_t shuffle[16];
  std::uint8_t length;
};

constexpr std::array<EncodePack, 256> MakeEncodePacks() {
  std::array<EncodePack, 256> packs{};
  for (unsigned key = 0; key < 256; ++key) {
    EncodePack pack{};
    unsigned n = 0;
    for (unsigned slot = 0; slot < 4; ++slot) {
      const unsigned length = 1 + ((key >> slot) & 1) + ((key >> (4 + slot)) & 1);
      for (unsigned byte = 0; byte < length; ++byte) {
        pack.shuffle[n++] = static_cast<std::uint8_t>(slot * 4 + byte);
      }
    }
    pack.length = static_cast<std::uint8_t>(n);
    for (unsigned i = n; i < 16; ++i) pack.shuffle[i] = 0x80;
    packs[key] = pack;
  }
  return packs;
}

/// For eight 16-bit lanes: the shuffle gathers the lanes whose key bit is
/// set to the front; `count` is their number.
struct LanePack {
  alignas(16) std::uint8_t shuffle[16];
  std::uint8_t count;
};

constexpr std::array<LanePack, 256> MakeLanePacks() {
  std::array<LanePack, 256> packs{};
  for (unsigned key = 0; key < 256; ++key) {
    LanePack pack{};
    unsigned n = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if ((key >> lane) & 1) {
        pack.shuffle[n++] = static_cast<std::uint8_t>(2 * lane);
        pack.shuffle[n++] = static_cast<std::uint8_t>(2 * lane + 1);
      }
    }
    pack.count = static_cast<std::uint8_t>(n / 2);
    for (unsigned i = n; i < 16; ++i) pack.shuffle[i] = 0x80;
    packs[key] = pack;
  }
  return packs;
}

// The SSE2 helpers below are inlined into the kernels of every tier; a
// kernel compiled for a wider instruction set would otherwise call them.
#define TSB_UTF_INLINE inline __attribute__((always_inline))

constexpr std::array<EncodePack, 256> kEncodePacks = MakeEncodePacks();
constexpr std::array<LanePack, 256> kLanePacks = MakeLanePacks();

TSB_UTF_INLINE __m128i Set16(unsigned value) {
  return _mm_set1_epi16(static_cast<short>(value));
}
TSB_UTF_INLINE __m128i Set8(unsigned value) {
  return _mm_set1_epi8(static_cast<char>(value));
}
/// `mask` lanes from `a`, the others from `b`.
TSB_UTF_INLINE __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// ---------------------------------------------------------------------------
// SSE2.

/// The UTF-8 bytes of eight units, each in a four-byte slot [lead, second,
/// third, 0]: units 0-3 in `first`, 4-7 in `last`. Bit i of `lengths` says
/// unit i takes two bytes or more, bit 8 + i that it takes three.
struct Slots {
  __m128i first;
  __m128i last;
  unsigned lengths;
};

/// The slots of the eight units `v`, none of them a surrogate; `one` marks
/// the units below 0x80 and `top` holds each unit's top five bits.
TSB_UTF_INLINE Slots EncodeSlotsSse2(__m128i v, __m128i one, __m128i top) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_cmpeq_epi16(zero, zero);
  const __m128i three = _mm_xor_si128(_mm_cmpeq_epi16(top, zero), ones);
  const __m128i by6 = _mm_srli_epi16(v, 6);
  const __m128i lead =
      Select(one, v,
             Select(three, _mm_or_si128(_mm_srli_epi16(v, 12), Set16(0xE0)),
                    _mm_or_si128(by6, Set16(0xC0))));
  const __m128i low = _mm_or_si128(_mm_and_si128(v, Set16(0x3F)), Set16(0x80));
  const __m128i middle = _mm_or_si128(_mm_and_si128(by6, Set16(0x3F)), Set16(0x80));
  const __m128i second = Select(three, middle, low);
  const __m128i word = _mm_or_si128(lead, _mm_slli_epi16(second, 8));
  Slots slots;
  slots.first = _mm_unpacklo_epi16(word, low);
  slots.last = _mm_unpackhi_epi16(word, low);
  slots.lengths = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_xor_si128(one, ones), three)));
  return slots;
}

enum class EncodeStep {
  kAscii,  ///< eight ASCII units, stored narrowed as eight bytes
  kSlots,  ///< units of one to three bytes each, in `slots`
  kStop,   ///< a surrogate among them: left to the drivers
};

/// Begins an encoding step over the eight units at `p`.
TSB_UTF_INLINE EncodeStep BeginEncodeStep(const char16_t* p, char* o, Slots& slots) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i one = _mm_cmpeq_epi16(_mm_and_si128(v, Set16(0xFF80)), zero);
  if (_mm_movemask_epi8(one) == 0xFFFF) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
    return EncodeStep::kAscii;
  }
  const __m128i top = _mm_and_si128(v, Set16(0xF800));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(top, Set16(0xD800))) != 0) return EncodeStep::kStop;
  slots = EncodeSlotsSse2(v, one, top);
  return EncodeStep::kSlots;
}

/// Eight units per step; a step needs 8 units of input and 32 bytes of room
/// (24 at most are used, each slot is stored as four bytes).
void EncodeSse2(const char16_t*& in, const char16_t* end, char*& out, const char* outEnd) {
  const char16_t* p = in;
  char* o = out;
  while (end - p >= 8 && outEnd - o >= 32) {
    Slots s;
    const EncodeStep step = BeginEncodeStep(p, o, s);
    if (step == EncodeStep::kStop) break;
    if (step == EncodeStep::kSlots) {
      alignas(16) std::uint32_t slots[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(slots), s.first);
      _mm_store_si128(reinterpret_cast<__m128i*>(slots + 4), s.last);
      for (unsigned i = 0; i < 8; ++i) {
        std::memcpy(o, &slots[i], 4);
        o += 1 + ((s.lengths >> i) & 1) + ((s.lengths >> (8 + i)) & 1);
      }
    } else {
      o += 8;
    }
    p += 8;
  }
  in = p;
  out = o;
}

/// Code points and their checks at eight positions, from the bytes at each
/// position (`b0`) and the two after it, widened to 16 bits.
struct Lanes {
  __m128i points;
  __m128i bad;
};

TSB_UTF_INLINE Lanes DecodeLanesSse2(__m128i b0, __m128i b1, __m128i b2) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c1 = _mm_and_si128(b1, Set16(0x3F));
  const __m128i c2 = _mm_and_si128(b2, Set16(0x3F));
  const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b0, Set16(0x1F)), 6), c1);
  const __m128i three =
      _mm_or_si128(_mm_or_si128(_mm_slli_epi16(b0, 12), _mm_slli_epi16(c1, 6)), c2);
  const __m128i is3 = _mm_cmpeq_epi16(_mm_and_si128(b0, Set16(0xF0)), Set16(0xE0));
  const __m128i is2 = _mm_cmpeq_epi16(_mm_and_si128(b0, Set16(0xE0)), Set16(0xC0));
  const __m128i top3 = _mm_and_si128(three, Set16(0xF800));
  const __m128i bad3 = _mm_or_si128(_mm_cmpeq_epi16(top3, zero), _mm_cmpeq_epi16(top3, Set16(0xD800)));
  const __m128i bad2 = _mm_cmpeq_epi16(_mm_and_si128(two, Set16(0x780)), zero);
  Lanes lanes;
  lanes.points = Select(is3, three, Select(is2, two, b0));
  lanes.bad = _mm_or_si128(_mm_and_si128(is3, bad3), _mm_and_si128(is2, bad2));
  return lanes;
}

/// Byte masks of one window: continuation bytes and the three lead kinds.
struct Classes {
  unsigned continuation;
  unsigned lead2;
  unsigned lead3;
  unsigned lead4;
};

TSB_UTF_INLINE Classes ClassifySse2(__m128i b) {
  Classes c;
  c.continuation = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, Set8(0xC0)), Set8(0x80))));
  c.lead2 = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, Set8(0xE0)), Set8(0xC0))));
  c.lead3 = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, Set8(0xF0)), Set8(0xE0))));
  c.lead4 = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, Set8(0xF0)), Set8(0xF0))));
  return c;
}

/// The continuation bytes that the leads in `window` announce, or ~0u when
/// the window holds a four-byte lead or its continuation bytes are not
/// exactly those; `tail` are the positions after the window that may hold
/// the last continuation bytes of its characters.
TSB_UTF_INLINE unsigned ExpectedContinuations(const Classes& c, unsigned window, unsigned tail) {
  if ((c.lead4 & window) != 0) return ~0u;
  const unsigned l2 = c.lead2 & window;
  const unsigned l3 = c.lead3 & window;
  const unsigned expect = (l2 << 1) | (l3 << 1) | (l3 << 2);
  if (((expect ^ c.continuation) & window) != 0) return ~0u;
  if ((expect & ~c.continuation & tail) != 0) return ~0u;
  return expect;
}

/// One sixteen-byte window decoded. A window of ASCII is taken whole and
/// already stored as sixteen units (`ascii`). Of any other window the
/// characters that begin in the first fourteen bytes are taken: the code
/// points at every position (0-7 in `low`, 8-15 in `high`) and the
/// positions where the taken characters begin are left to the kernel to
/// store. `taken` is the bytes taken, 0 when the window cannot be taken.
struct Window {
  __m128i low;
  __m128i high;
  unsigned starts;
  unsigned taken;
  bool ascii;
};

/// Decodes the window at `p`; needs 16 bytes of input and 16 units of room
/// at `o`.
TSB_UTF_INLINE Window DecodeWindowSse2(const unsigned char* p, char16_t* o) {
  constexpr unsigned kWindow = 0x3FFF;
  constexpr unsigned kTail = 0xC000;
  const __m128i zero = _mm_setzero_si128();
  Window window{zero, zero, 0, 0, false};
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (_mm_movemask_epi8(b) == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(b, zero));
    window.taken = 16;
    window.ascii = true;
    return window;
  }
  const Classes classes = ClassifySse2(b);
  const unsigned expect = ExpectedContinuations(classes, kWindow, kTail);
  if (expect == ~0u) return window;
  const __m128i b1 = _mm_srli_si128(b, 1);
  const __m128i b2 = _mm_srli_si128(b, 2);
  const Lanes low = DecodeLanesSse2(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(b1, zero),
                                    _mm_unpacklo_epi8(b2, zero));
  const Lanes high = DecodeLanesSse2(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(b1, zero),
                                     _mm_unpackhi_epi8(b2, zero));
  const unsigned bad =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low.bad, high.bad)));
  if ((bad & kWindow) != 0) return window;
  window.low = low.points;
  window.high = high.points;
  window.starts = ~classes.continuation & kWindow;
  window.taken = 14 + ((expect >> 14) & 1) + ((expect >> 15) & 1);
  return window;
}

/// Sixteen-byte windows (see DecodeWindowSse2), every position stored and
/// the output stepped over the continuation bytes; needs 16 bytes of input
/// and 16 units of room.
void DecodeSse2(const unsigned char*& in, const unsigned char* end, char16_t*& out,
                const char16_t* outEnd) {
  const unsigned char* p = in;
  char16_t* o = out;
  while (end - p >= 16 && outEnd - o >= 16) {
    const Window window = DecodeWindowSse2(p, o);
    if (window.taken == 0) break;
    if (window.ascii) {
      o += 16;
    } else {
      alignas(16) std::uint16_t points[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(points), window.low);
      _mm_store_si128(reinterpret_cast<__m128i*>(points + 8), window.high);
      for (unsigned i = 0; i < 14; ++i) {
        *o = static_cast<char16_t>(points[i]);
        o += (window.starts >> i) & 1;
      }
    }
    p += window.taken;
  }
  in = p;
  out = o;
}

// ---------------------------------------------------------------------------
// SSSE3: the SSE2 kernels with their results packed by byte shuffles.

#define TSB_SSSE3 __attribute__((target("ssse3")))

/// Packs the used bytes of four slots and stores them (16 bytes are
/// written); gives the bytes used.
TSB_SSSE3 TSB_UTF_INLINE unsigned StorePacked(char* o, __m128i slots, unsigned key) {
  const EncodePack& pack = kEncodePacks[key];
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(pack.shuffle));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(slots, shuffle));
  return pack.length;
}

/// Gathers the lanes of `points` at the positions set in `key` and stores
/// them (8 units are written); gives the units stored.
TSB_SSSE3 TSB_UTF_INLINE unsigned StoreStarts(char16_t* o, __m128i points, unsigned key) {
  const LanePack& pack = kLanePacks[key];
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(pack.shuffle));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(points, shuffle));
  return pack.count;
}

/// As EncodeSse2; the two packed stores of a step write 28 bytes at most.
TSB_SSSE3 void EncodeSsse3(const char16_t*& in, const char16_t* end, char*& out,
                           const char* outEnd) {
  const char16_t* p = in;
  char* o = out;
  while (end - p >= 8 && outEnd - o >= 32) {
    Slots s;
    const EncodeStep step = BeginEncodeStep(p, o, s);
    if (step == EncodeStep::kStop) break;
    if (step == EncodeStep::kSlots) {
      o += StorePacked(o, s.first, (s.lengths & 0x0F) | ((s.lengths >> 4) & 0xF0));
      o += StorePacked(o, s.last, ((s.lengths >> 4) & 0x0F) | ((s.lengths >> 8) & 0xF0));
    } else {
      o += 8;
    }
    p += 8;
  }
  in = p;
  out = o;
}

/// As DecodeSse2; the two packed stores of a window write 16 units at most.
TSB_SSSE3 void DecodeSsse3(const unsigned char*& in, const unsigned char* end, char16_t*& out,
                           const char16_t* outEnd) {
  const unsigned char* p = in;
  char16_t* o = out;
  while (end - p >= 16 && outEnd - o >= 16) {
    const Window window = DecodeWindowSse2(p, o);
    if (window.taken == 0) break;
    if (window.ascii) {
      o += 16;
    } else {
      o += StoreStarts(o, window.low, window.starts & 0xFF);
      o += StoreStarts(o, window.high, window.starts >> 8);
    }
    p += window.taken;
  }
  in = p;
  out = o;
}

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

// ---------------------------------------------------------------------------
// AVX2.

#define TSB_AVX2 __attribute__((target("avx2")))

TSB_AVX2 TSB_UTF_INLINE __m256i Set16x(unsigned value) {
  return _mm256_set1_epi16(static_cast<short>(value));
}
TSB_AVX2 TSB_UTF_INLINE __m256i Set8x(unsigned value) {
  return _mm256_set1_epi8(static_cast<char>(value));
}

/// Sixteen units per step; a step needs 16 units of input and 64 bytes of
/// room (48 at most are used, the last shuffle stores 16).
TSB_AVX2 void EncodeAvx2(const char16_t*& in, const char16_t* end, char*& out,
                         const char* outEnd) {
  const char16_t* p = in;
  char* o = out;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_cmpeq_epi16(zero, zero);
  while (end - p >= 16 && outEnd - o >= 64) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_testz_si256(v, Set16x(0xFF80))) {
      const __m128i packed =
          _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), packed);
      p += 16;
      o += 16;
      continue;
    }
    const __m256i top = _mm256_and_si256(v, Set16x(0xF800));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(top, Set16x(0xD800))) != 0) break;
    const __m256i one = _mm256_cmpeq_epi16(_mm256_and_si256(v, Set16x(0xFF80)), zero);
    const __m256i three = _mm256_xor_si256(_mm256_cmpeq_epi16(top, zero), ones);
    const __m256i by6 = _mm256_srli_epi16(v, 6);
    const __m256i lead2 = _mm256_or_si256(by6, Set16x(0xC0));
    const __m256i lead3 = _mm256_or_si256(_mm256_srli_epi16(v, 12), Set16x(0xE0));
    const __m256i lead = _mm256_blendv_epi8(_mm256_blendv_epi8(lead2, lead3, three), v, one);
    const __m256i low = _mm256_or_si256(_mm256_and_si256(v, Set16x(0x3F)), Set16x(0x80));
    const __m256i middle = _mm256_or_si256(_mm256_and_si256(by6, Set16x(0x3F)), Set16x(0x80));
    const __m256i second = _mm256_blendv_epi8(low, middle, three);
    const __m256i word = _mm256_or_si256(lead, _mm256_slli_epi16(second, 8));
    // Per 128-bit lane: units 0-3 (8-11) in `first`, 4-7 (12-15) in `last`.
    const __m256i first = _mm256_unpacklo_epi16(word, low);
    const __m256i last = _mm256_unpackhi_epi16(word, low);
    // Bytes 0-7 of each lane: two bytes or more; bytes 8-15: three.
    const auto m = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_packs_epi16(_mm256_xor_si256(one, ones), three)));
    o += StorePacked(o, _mm256_castsi256_si128(first), (m & 0x0F) | ((m >> 4) & 0xF0));
    o += StorePacked(o, _mm256_castsi256_si128(last), ((m >> 4) & 0x0F) | ((m >> 8) & 0xF0));
    o += StorePacked(o, _mm256_extracti128_si256(first, 1),
                     ((m >> 16) & 0x0F) | ((m >> 20) & 0xF0));
    o += StorePacked(o, _mm256_extracti128_si256(last, 1),
                     ((m >> 20) & 0x0F) | ((m >> 24) & 0xF0));
    p += 16;
  }
  in = p;
  out = o;
}

struct LanesX {
  __m256i points;
  __m256i bad;
};

TSB_AVX2 TSB_UTF_INLINE LanesX DecodeLanesAvx2(__m128i bytes0, __m128i bytes1, __m128i bytes2) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i b0 = _mm256_cvtepu8_epi16(bytes0);
  const __m256i c1 = _mm256_and_si256(_mm256_cvtepu8_epi16(bytes1), Set16x(0x3F));
  const __m256i c2 = _mm256_and_si256(_mm256_cvtepu8_epi16(bytes2), Set16x(0x3F));
  const __m256i two =
      _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b0, Set16x(0x1F)), 6), c1);
  const __m256i three = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi16(b0, 12), _mm256_slli_epi16(c1, 6)), c2);
  const __m256i is3 = _mm256_cmpeq_epi16(_mm256_and_si256(b0, Set16x(0xF0)), Set16x(0xE0));
  const __m256i is2 = _mm256_cmpeq_epi16(_mm256_and_si256(b0, Set16x(0xE0)), Set16x(0xC0));
  const __m256i top3 = _mm256_and_si256(three, Set16x(0xF800));
  const __m256i bad3 =
      _mm256_or_si256(_mm256_cmpeq_epi16(top3, zero), _mm256_cmpeq_epi16(top3, Set16x(0xD800)));
  const __m256i bad2 = _mm256_cmpeq_epi16(_mm256_and_si256(two, Set16x(0x780)), zero);
  LanesX lanes;
  lanes.points = _mm256_blendv_epi8(_mm256_blendv_epi8(b0, two, is2), three, is3);
  lanes.bad = _mm256_or_si256(_mm256_and_si256(is3, bad3), _mm256_and_si256(is2, bad2));
  return lanes;
}

/// Thirty-two-byte windows, of which the characters that begin in the first
/// thirty bytes are taken; needs 34 bytes of input (the bytes one and two
/// after each position are loaded as their own vectors) and 32 units of
/// room. A window of ASCII needs 32 bytes and is taken whole.
TSB_AVX2 void DecodeAvx2(const unsigned char*& in, const unsigned char* end, char16_t*& out,
                         const char16_t* outEnd) {
  const unsigned char* p = in;
  char16_t* o = out;
  constexpr unsigned kWindow = 0x3FFFFFFF;
  constexpr unsigned kTail = 0xC0000000;
  while (end - p >= 34 && outEnd - o >= 32) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_movemask_epi8(b) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                          _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16),
                          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
      p += 32;
      o += 32;
      continue;
    }
    Classes classes;
    classes.continuation = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(b, Set8x(0xC0)), Set8x(0x80))));
    classes.lead2 = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(b, Set8x(0xE0)), Set8x(0xC0))));
    classes.lead3 = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(b, Set8x(0xF0)), Set8x(0xE0))));
    classes.lead4 = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(b, Set8x(0xF0)), Set8x(0xF0))));
    const unsigned expect = ExpectedContinuations(classes, kWindow, kTail);
    if (expect == ~0u) break;
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    const LanesX front = DecodeLanesAvx2(_mm256_castsi256_si128(b), _mm256_castsi256_si128(b1),
                                         _mm256_castsi256_si128(b2));
    const LanesX back =
        DecodeLanesAvx2(_mm256_extracti128_si256(b, 1), _mm256_extracti128_si256(b1, 1),
                        _mm256_extracti128_si256(b2, 1));
    // Two mask bits per position; the back half's last two positions are
    // outside the window.
    if (_mm256_movemask_epi8(front.bad) != 0 ||
        (static_cast<unsigned>(_mm256_movemask_epi8(back.bad)) & 0x0FFFFFFF) != 0) {
      break;
    }
    const unsigned starts = ~classes.continuation & kWindow;
    o += StoreStarts(o, _mm256_castsi256_si128(front.points), starts & 0xFF);
    o += StoreStarts(o, _mm256_extracti128_si256(front.points, 1), (starts >> 8) & 0xFF);
    o += StoreStarts(o, _mm256_castsi256_si128(back.points), (starts >> 16) & 0xFF);
    o += StoreStarts(o, _mm256_extracti128_si256(back.points, 1), starts >> 24);
    p += 30 + ((expect >> 30) & 1) + ((expect >> 31) & 1);
  }
  in = p;
  out = o;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif  // TSB_UTF_X86

struct Codecs {
  BlockCodec all[4];
  std::size_t count = 0;
};

Codecs FindCodecs() {
  Codecs codecs;
  codecs.all[codecs.count++] = BlockCodec{"scalar", nullptr, nullptr};
#if TSB_UTF_X86
  codecs.all[codecs.count++] = BlockCodec{"sse2", &EncodeSse2, &DecodeSse2};
  if (HasSsse3()) codecs.all[codecs.count++] = BlockCodec{"ssse3", &EncodeSsse3, &DecodeSsse3};
  if (HasAvx2()) codecs.all[codecs.count++] = BlockCodec{"avx2", &EncodeAvx2, &DecodeAvx2};
#endif
  return codecs;
}

const Codecs& TheCodecs() {
  static const Codecs codecs = FindCodecs();
  return codecs;
}

}  // namespace

std::span<const BlockCodec> AvailableCodecs() {
  const Codecs& codecs = TheCodecs();
  return std::span<const BlockCodec>(codecs.all, codecs.count);
}

const BlockCodec& ChosenCodec() {
  static const BlockCodec& chosen = AvailableCodecs().back();
  return chosen;
}

}  // namespace tsb::utf_blocks
