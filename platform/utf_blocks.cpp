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
// Decoding (UTF-8 to UTF-16): windows of 32 bytes at a fixed stride; a
// character that begins in a window may end in the next one, whose first
// bytes are then skipped. Apart from windows of ASCII, widened by one store,
// there is no branch on the kind of text. A window must hold one-,
// two- and three-byte sequences only, its continuation bytes exactly those
// that the lead bytes announce; then the code point is computed at every
// position as if a character began there, checked for overlong forms and
// encoded surrogates, and the units at the positions where characters begin
// are packed together, eight positions at a time: by a byte shuffle from a
// table indexed by the starts (SSSE3, AVX2) or by moving the lanes in three
// masked shifts (SSE2).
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

/// A table of 256 entries, entry k made by `make(k)`.
template <typename Entry, typename Make>
constexpr std::array<Entry, 256> EveryKey(Make make) {
  std::array<Entry, 256> table{};
  for (unsigned key = 0; key < 256; ++key) table[key] = make(key);
  return table;
}

/// For four encoding slots: key bit i says unit i takes two bytes or more,
/// bit 4 + i that it takes three. The shuffle gathers the used bytes of the
/// four slots; `length` is their number.
struct EncodePack {
  alignas(16) std::uint8_t shuffle[16];
  std::uint8_t length;
};

constexpr EncodePack MakeEncodePack(unsigned key) {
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
  return pack;
}

/// For eight 16-bit lanes: the shuffle gathers the lanes whose key bit is
/// set to the front; `count` is their number.
struct LanePack {
  alignas(16) std::uint8_t shuffle[16];
  std::uint8_t count;
};

constexpr LanePack MakeLanePack(unsigned key) {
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
  return pack;
}

/// For eight 16-bit lanes without a byte shuffle (SSE2): the lanes whose
/// key bit is set moved to the front in three steps, each lane moving by
/// 1, 2 and 4 lanes as the bits of its distance say. `keep` masks the lanes
/// to keep, `moves[k]` those that move at step k (where they are then).
/// The moves never collide: a lane's distance is the number of lanes left
/// out before it, which grows by less than the lanes between two kept ones.
struct LaneMoves {
  alignas(16) std::uint16_t keep[8];
  alignas(16) std::uint16_t moves[3][8];
};

constexpr LaneMoves MakeLaneMoves(unsigned key) {
  LaneMoves moves{};
  unsigned kept = 0;
  for (unsigned lane = 0; lane < 8; ++lane) {
    if (((key >> lane) & 1) == 0) continue;
    moves.keep[lane] = 0xFFFF;
    const unsigned distance = lane - kept++;
    unsigned at = lane;
    for (unsigned step = 0; step < 3; ++step) {
      if ((distance >> step) & 1) {
        moves.moves[step][at] = 0xFFFF;
        at -= 1u << step;
      }
    }
  }
  return moves;
}

// The SSE2 helpers below are inlined into the kernels of every tier; a
// kernel compiled for a wider instruction set would otherwise call them.
#define TSB_UTF_INLINE inline __attribute__((always_inline))

constexpr std::array<EncodePack, 256> kEncodePacks = EveryKey<EncodePack>(MakeEncodePack);
constexpr std::array<LanePack, 256> kLanePacks = EveryKey<LanePack>(MakeLanePack);
constexpr std::array<LaneMoves, 256> kLaneMoves = EveryKey<LaneMoves>(MakeLaneMoves);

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

// Decoding: the window checks and the units at every position, shared by
// the SSE2 and SSSE3 kernels (the AVX2 one has its own in one vector).

/// Returned by CheckWindow for a window that cannot be taken.
constexpr std::uint64_t kWrongWindow = ~std::uint64_t{0};

/// Checks a window of 32 bytes from its masks (bit i for byte i): bytes
/// from 0x80 (`high`), continuation bytes, two- and three-byte leads,
/// overlong and surrogate leads (`bad`), and whether bytes 32 and 33 are
/// continuation bytes (`past`, bits 0 and 1). `carry`: the continuation
/// bytes at its start that the window before announced. Gives the
/// continuation bytes past its end that the window announces (bit 0: byte
/// 32), or kWrongWindow when the window holds another non-ASCII byte (a
/// four-byte lead, 0xF8-0xFF), a bad lead, or continuation bytes other than
/// those announced.
TSB_UTF_INLINE std::uint64_t CheckWindow(std::uint32_t high, std::uint32_t continuation,
                                         std::uint32_t lead2, std::uint32_t lead3, std::uint32_t bad,
                                         std::uint64_t past, std::uint64_t carry) {
  const std::uint64_t announced =
      (std::uint64_t{lead2 | lead3} << 1) | (std::uint64_t{lead3} << 2) | carry;
  const std::uint64_t next = announced >> 32;
  const std::uint64_t wrong = (high & ~(continuation | lead2 | lead3)) | bad |
                              (static_cast<std::uint32_t>(announced) ^ continuation) |
                              (next & ~past);
  return wrong == 0 ? next : kWrongWindow;
}

/// The bytes at a window's start that the window before announced.
TSB_UTF_INLINE unsigned CarriedBytes(std::uint64_t carry) {
  return static_cast<unsigned>((carry & 1) + ((carry >> 1) & 1));
}

TSB_UTF_INLINE __m128i Load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
TSB_UTF_INLINE std::uint32_t Mask16(__m128i v) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
}
TSB_UTF_INLINE std::uint32_t Join16(__m128i front, __m128i back) {
  return Mask16(front) | (Mask16(back) << 16);
}

/// Continuation bytes 0x80-0xBF: by a signed compare, those below -64.
TSB_UTF_INLINE __m128i ContinuationsSse2(__m128i b) {
  return _mm_cmpgt_epi8(Set8(0xC0), b);
}
TSB_UTF_INLINE __m128i Leads2Sse2(__m128i b) {
  return _mm_cmpeq_epi8(_mm_and_si128(b, Set8(0xE0)), Set8(0xC0));
}
TSB_UTF_INLINE __m128i Leads3Sse2(__m128i b) {
  return _mm_cmpeq_epi8(_mm_and_si128(b, Set8(0xF0)), Set8(0xE0));
}

/// The leads of overlong forms and encoded surrogates among `b`, with `b1`
/// the bytes after them: 0xC0 and 0xC1; 0xE0 before a byte below 0xA0;
/// 0xED before one from 0xA0. Where a three-byte lead is, the byte after
/// it must be a continuation byte (checked apart), so a signed compare
/// tells below 0xA0.
TSB_UTF_INLINE __m128i BadLeadsSse2(__m128i b, __m128i b1) {
  const __m128i below = _mm_cmpgt_epi8(Set8(0xA0), b1);
  return _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(b, Set8(0x01)), Set8(0xC1)),
                      _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b, Set8(0xE0)), below),
                                   _mm_andnot_si128(below, _mm_cmpeq_epi8(b, Set8(0xED)))));
}

/// The units of the characters that would begin at each of the sixteen
/// positions `b` (`b1`, `b2`: the bytes one and two after each position;
/// `lead3`: the three-byte leads of `b`): positions 0-7 in `front`, 8-15 in
/// `back`. From the byte pair (x, y) at each position, its own byte and the
/// next, the next two after a three-byte lead: low byte (x << 6) | (y &
/// 0x3F), high byte (x >> 2) & 0x0F, with the lead's low four bits on top
/// after a three-byte lead; the byte itself for ASCII. Byte shifts are word
/// shifts with the bits from the neighbour masked.
TSB_UTF_INLINE void UnitsSse2(__m128i b, __m128i b1, __m128i b2, __m128i lead3, __m128i& front,
                              __m128i& back) {
  const __m128i x = Select(lead3, b1, b);
  const __m128i y = Select(lead3, b2, b1);
  const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(x, 6), Set8(0xC0)),
                                   _mm_and_si128(y, Set8(0x3F)));
  const __m128i top =
      _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 2), Set8(0x0F)),
                   _mm_and_si128(_mm_and_si128(_mm_slli_epi16(b, 4), Set8(0xF0)), lead3));
  const __m128i high = _mm_cmpgt_epi8(_mm_setzero_si128(), b);
  const __m128i lowByte = Select(high, low, b);
  const __m128i highByte = _mm_and_si128(top, high);
  front = _mm_unpacklo_epi8(lowByte, highByte);
  back = _mm_unpackhi_epi8(lowByte, highByte);
}

enum class WindowKind {
  kAscii,  ///< 32 ASCII bytes, stored widened as 32 units
  kUnits,  ///< the units at every position, in `units`
  kStop,   ///< cannot be taken: left to the drivers
};

/// The units at the 32 positions of a window (8 in each vector) and the
/// positions where its characters begin.
struct WindowUnits {
  __m128i units[4];
  std::uint32_t starts;
};

/// Decodes the window at `p` (34 bytes are read); `carry` as CheckWindow's,
/// updated for the next window. A window of ASCII is stored at `o` (32
/// units).
TSB_UTF_INLINE WindowKind DecodeWindowSse2(const unsigned char* p, char16_t* o,
                                           std::uint64_t& carry, WindowUnits& window) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i front = Load16(p);
  const __m128i back = Load16(p + 16);
  const std::uint32_t high = Join16(front, back);
  if ((high | carry) == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(front, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(front, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpacklo_epi8(back, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm_unpackhi_epi8(back, zero));
    return WindowKind::kAscii;
  }
  const __m128i front1 = Load16(p + 1);
  const __m128i back1 = Load16(p + 17);
  const __m128i back2 = Load16(p + 18);
  const __m128i frontLead3 = Leads3Sse2(front);
  const __m128i backLead3 = Leads3Sse2(back);
  const std::uint32_t continuation = Join16(ContinuationsSse2(front), ContinuationsSse2(back));
  // Bytes 32 and 33 are bytes 14 and 15 of `back2`.
  const std::uint64_t next = CheckWindow(
      high, continuation, Join16(Leads2Sse2(front), Leads2Sse2(back)),
      Join16(frontLead3, backLead3), Join16(BadLeadsSse2(front, front1), BadLeadsSse2(back, back1)),
      Mask16(ContinuationsSse2(back2)) >> 14, carry);
  if (next == kWrongWindow) return WindowKind::kStop;
  carry = next;
  UnitsSse2(front, front1, Load16(p + 2), frontLead3, window.units[0], window.units[1]);
  UnitsSse2(back, back1, back2, backLead3, window.units[2], window.units[3]);
  window.starts = ~continuation;
  return WindowKind::kUnits;
}

/// Gathers the lanes of `units` set in `key` to the front (kLaneMoves) and
/// stores them (8 units are written); gives the units stored.
TSB_UTF_INLINE unsigned StoreMoved(char16_t* o, __m128i units, unsigned key) {
  const LaneMoves& moves = kLaneMoves[key];
  auto mask = [](const std::uint16_t* lanes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  };
  __m128i v = _mm_and_si128(units, mask(moves.keep));
  __m128i moving = _mm_and_si128(v, mask(moves.moves[0]));
  v = _mm_or_si128(_mm_xor_si128(v, moving), _mm_srli_si128(moving, 2));
  moving = _mm_and_si128(v, mask(moves.moves[1]));
  v = _mm_or_si128(_mm_xor_si128(v, moving), _mm_srli_si128(moving, 4));
  moving = _mm_and_si128(v, mask(moves.moves[2]));
  v = _mm_or_si128(_mm_xor_si128(v, moving), _mm_srli_si128(moving, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
  return kLanePacks[key].count;
}

/// The windows of DecodeWindowSse2 from `in` on, while there are 34 bytes
/// of input and 32 units of room, the units of each packed eight positions
/// at a time by `pack(o, units, key)`, which stores the lanes of `units` set
/// in `key` at `o` and gives their number. Stops at the first character of
/// a window that cannot be taken.
template <typename Pack>
TSB_UTF_INLINE void DecodeWindows(const unsigned char*& in, const unsigned char* end,
                                  char16_t*& out, const char16_t* outEnd, Pack pack) {
  // Copies that never have their address taken: the vector stores may
  // alias anything, `in` and `out` too.
  const unsigned char* p = in;
  char16_t* o = out;
  std::uint64_t carry = 0;
  while (end - p >= 34 && outEnd - o >= 32) {
    WindowUnits window;
    const WindowKind kind = DecodeWindowSse2(p, o, carry, window);
    if (kind == WindowKind::kStop) break;
    if (kind == WindowKind::kAscii) {
      o += 32;
    } else {
      o += pack(o, window.units[0], window.starts & 0xFF);
      o += pack(o, window.units[1], (window.starts >> 8) & 0xFF);
      o += pack(o, window.units[2], (window.starts >> 16) & 0xFF);
      o += pack(o, window.units[3], window.starts >> 24);
    }
    p += 32;
  }
  in = p + CarriedBytes(carry);
  out = o;
}

/// DecodeWindows with StoreMoved.
void DecodeSse2(const unsigned char*& in, const unsigned char* end, char16_t*& out,
                const char16_t* outEnd) {
  DecodeWindows(in, end, out, outEnd, [](char16_t* o, __m128i units, unsigned key) {
    return StoreMoved(o, units, key);
  });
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

/// DecodeWindows with StoreStarts.
TSB_SSSE3 void DecodeSsse3(const unsigned char*& in, const unsigned char* end, char16_t*& out,
                           const char16_t* outEnd) {
  DecodeWindows(in, end, out, outEnd, [](char16_t* o, __m128i units, unsigned key) TSB_SSSE3 {
    return StoreStarts(o, units, key);
  });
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

// AVX2 decoding: the windows of the SSE2 and SSSE3 kernels in one vector
// each, the units packed by four byte shuffles of eight positions each.

TSB_AVX2 TSB_UTF_INLINE __m256i Load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TSB_AVX2 TSB_UTF_INLINE std::uint32_t Mask32(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

/// As ContinuationsSse2.
TSB_AVX2 TSB_UTF_INLINE __m256i ContinuationsAvx2(__m256i b) {
  return _mm256_cmpgt_epi8(Set8x(0xC0), b);
}

/// As BadLeadsSse2.
TSB_AVX2 TSB_UTF_INLINE __m256i BadLeadsAvx2(__m256i b, __m256i b1) {
  const __m256i below = _mm256_cmpgt_epi8(Set8x(0xA0), b1);
  return _mm256_or_si256(
      _mm256_cmpeq_epi8(_mm256_or_si256(b, Set8x(0x01)), Set8x(0xC1)),
      _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b, Set8x(0xE0)), below),
                      _mm256_andnot_si256(below, _mm256_cmpeq_epi8(b, Set8x(0xED)))));
}

/// The shuffles that gather the lanes set in `key0` in the low 128-bit half
/// and those set in `key1` in the high half.
TSB_AVX2 TSB_UTF_INLINE __m256i LaneShufflesAvx2(unsigned key0, unsigned key1) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_load_si128(reinterpret_cast<const __m128i*>(kLanePacks[key0].shuffle))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(kLanePacks[key1].shuffle)), 1);
}

/// Needs 34 bytes of input (the bytes one and two after each position are
/// loaded as their own vectors) and 32 units of room.
TSB_AVX2 void DecodeAvx2(const unsigned char*& in, const unsigned char* end, char16_t*& out,
                         const char16_t* outEnd) {
  const unsigned char* p = in;
  char16_t* o = out;
  // Continuation bytes at the window's start that belong to the window
  // before (bit 0: the first byte).
  std::uint64_t carry = 0;
  while (end - p >= 34 && outEnd - o >= 32) {
    const __m256i b = Load32(p);
    const std::uint32_t high = Mask32(b);
    if ((high | carry) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                          _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16),
                          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
      p += 32;
      o += 32;
      continue;
    }
    const __m256i b1 = Load32(p + 1);
    const __m256i b2 = Load32(p + 2);
    const __m256i lead3 = _mm256_cmpeq_epi8(_mm256_and_si256(b, Set8x(0xF0)), Set8x(0xE0));
    const std::uint32_t c = Mask32(ContinuationsAvx2(b));
    const std::uint32_t l2 =
        Mask32(_mm256_cmpeq_epi8(_mm256_and_si256(b, Set8x(0xE0)), Set8x(0xC0)));
    const std::uint32_t l3 = Mask32(lead3);
    // Bytes 32 and 33 are bytes 30 and 31 of `b2`.
    const std::uint64_t next =
        CheckWindow(high, c, l2, l3, Mask32(BadLeadsAvx2(b, b1)),
                    Mask32(ContinuationsAvx2(b2)) >> 30, carry);
    if (next == kWrongWindow) break;
    // The units: from the byte pair (x, y) at each position, the position's
    // own bytes and the next ones, the next two for a three-byte lead: low
    // byte (x << 6) | (y & 0x3F), high byte (x >> 2) & 0x0F, with the lead's
    // low four bits on top for a three-byte lead; the byte itself for
    // ASCII. Byte shifts are word shifts with the bits from the neighbour
    // masked.
    const __m256i x = _mm256_blendv_epi8(b, b1, lead3);
    const __m256i y = _mm256_blendv_epi8(b1, b2, lead3);
    const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(x, 6), Set8x(0xC0)),
                                        _mm256_and_si256(y, Set8x(0x3F)));
    const __m256i top = _mm256_or_si256(
        _mm256_and_si256(_mm256_srli_epi16(x, 2), Set8x(0x0F)),
        _mm256_and_si256(_mm256_and_si256(_mm256_slli_epi16(b, 4), Set8x(0xF0)), lead3));
    // ASCII bytes have their top bit clear.
    const __m256i lowByte = _mm256_blendv_epi8(b, low, b);
    const __m256i highByte = _mm256_blendv_epi8(_mm256_setzero_si256(), top, b);
    // Per 128-bit half: positions 0-7 (16-23) in `front`, 8-15 (24-31) in
    // `back`.
    const __m256i front = _mm256_unpacklo_epi8(lowByte, highByte);
    const __m256i back = _mm256_unpackhi_epi8(lowByte, highByte);
    const std::uint32_t starts = ~c;
    const __m256i packedFront =
        _mm256_shuffle_epi8(front, LaneShufflesAvx2(starts & 0xFF, (starts >> 16) & 0xFF));
    const __m256i packedBack =
        _mm256_shuffle_epi8(back, LaneShufflesAvx2((starts >> 8) & 0xFF, starts >> 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packedFront));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::popcount(starts & 0xFF)),
                     _mm256_castsi256_si128(packedBack));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::popcount(starts & 0xFFFF)),
                     _mm256_extracti128_si256(packedFront, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + std::popcount(starts & 0xFFFFFF)),
                     _mm256_extracti128_si256(packedBack, 1));
    o += std::popcount(starts);
    carry = next;
    p += 32;
  }
  in = p + CarriedBytes(carry);
  out = o;
}

/// AVX2, and the population count the AVX2 decoder counts its units with
/// (every processor with AVX2 has it, but a virtual machine may hide it).
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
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
