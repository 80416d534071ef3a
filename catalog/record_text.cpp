// Helpers the catalogue readers share to fill record fields.
#include "catalog/record_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "platform/text.h"
#include "platform/utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsb {

namespace {

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Zeroes what is left of the earlier text from `length` on; a tidy field
// holds only zeros after it.
void ZeroOldTail(char16_t* field, std::size_t capacity, std::size_t length) {
  for (std::size_t i = length; i < capacity && field[i] != 0; ++i) field[i] = 0;
}

// Room for the widest record field.
constexpr std::size_t kScratchUnits = 260;

#if !defined(__SSE2__)
// Four bytes of 0 to 0x7F as four UTF-16 units in memory order (little-
// endian machines only).
std::uint64_t Widen4(std::uint32_t bytes) {
  const std::uint64_t x = bytes;
  return (x & 0xFFu) | ((x & 0xFF00u) << 8) | ((x & 0xFF0000u) << 16) | ((x & 0xFF000000u) << 24);
}
#endif

// True when none of the eight bytes is 0 or 0x80 and up.
bool IsPlainWord(std::uint64_t word) {
  constexpr std::uint64_t kLow = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  return ((word | ((word - kLow) & ~word)) & kHigh) == 0;
}

// Widens the eight plain bytes at `data` into `field` (little-endian
// machines only).
void WidenWord(const std::uint8_t* data, char16_t* field) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(field),
                   _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
  std::uint64_t word;
  std::memcpy(&word, data, 8);
  const std::uint64_t units[2] = {Widen4(static_cast<std::uint32_t>(word)),
                                  Widen4(static_cast<std::uint32_t>(word >> 32))};
  std::memcpy(field, units, sizeof units);
#endif
}

// Counts the leading bytes of 1 to 0x7F and stores the first `limit` of
// them as units of `field`.
std::size_t WidenPlainPrefix(const std::uint8_t* data, std::size_t size, char16_t* field,
                             std::size_t limit) {
  std::size_t plain = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A whole text of 8 to 16 plain bytes that fits, the usual catalogue
    // value, is widened as two words that may overlap.
    if (size >= 8 && size <= 16 && size <= limit) {
      std::uint64_t head;
      std::uint64_t tail;
      std::memcpy(&head, data, 8);
      std::memcpy(&tail, data + size - 8, 8);
      if (IsPlainWord(head) && IsPlainWord(tail)) {
        WidenWord(data, field);
        WidenWord(data + size - 8, field + size - 8);
        return size;
      }
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (plain + 16 <= size && plain + 16 <= limit) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + plain));
      if ((_mm_movemask_epi8(block) | _mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(field + plain), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(field + plain + 8),
                       _mm_unpackhi_epi8(block, zero));
      plain += 16;
    }
#endif
    while (plain + 8 <= size && plain + 8 <= limit) {
      std::uint64_t word;
      std::memcpy(&word, data + plain, 8);
      if (!IsPlainWord(word)) break;
      WidenWord(data + plain, field + plain);
      plain += 8;
    }
    // The last up to seven bytes of a longer plain text: one word that ends
    // where the text ends, overlapping what is already stored.
    if (plain >= 8 && plain < size && plain + 8 > size && size <= limit) {
      std::uint64_t word;
      std::memcpy(&word, data + size - 8, 8);
      if (IsPlainWord(word)) {
        WidenWord(data + size - 8, field + size - 8);
        return size;
      }
    }
  }
  for (; plain < size; ++plain) {
    const std::uint8_t b = data[plain];
    if (b == 0 || b >= 0x80) break;
    if (plain < limit) field[plain] = b;
  }
  return plain;
}

// The rest of SetFieldNarrow once a byte other than 1 to 0x7F is met at
// `plain`; kept out of line so that the plain case stays a leaf.
[[gnu::noinline]] void ConvertAfterPlainPrefix(char16_t* field, std::size_t capacity,
                                               std::uint32_t codePage,
                                               std::span<const std::uint8_t> bytes,
                                               std::size_t plain) {
  const std::size_t limit = capacity - 1;
  const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + plain,
                              bytes.size() - plain);
  if (codePage == kCpUtf8) {
    // UTF-8 is decoded straight behind the plain prefix already stored. A
    // text that is not valid UTF-8 leaves the field empty, prefix included.
    if (plain >= limit) {
      ZeroOldTail(field, capacity, IsValidUtf8(rest) ? limit : 0);
      return;
    }
    char16_t decoded[kScratchUnits];
    if (capacity - plain <= std::size(decoded)) {
      const std::optional<std::size_t> count = Utf8ToUtf16Into(rest, decoded, capacity - plain);
      if (!count) {
        ZeroOldTail(field, capacity, 0);
        return;
      }
      std::copy_n(decoded, *count, field + plain);
      ZeroOldTail(field, capacity, plain + *count);
      return;
    }
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<std::u16string> wide = ToWide(codePage, text);
  StoreFieldText(field, capacity, wide ? std::u16string_view(*wide) : std::u16string_view());
}

template <std::size_t N>
void Clear(char16_t (&field)[N]) {
  ZeroOldTail(field, N, 0);
}

}  // namespace

void ClearRecord(GameRecord& record) {
  Clear(record.id);
  Clear(record.name);
  Clear(record.path);
  Clear(record.path2);
  Clear(record.type);
  Clear(record.startFile);
  Clear(record.file);
  Clear(record.link);
}

void StoreFieldText(char16_t* field, std::size_t capacity, std::u16string_view text) {
  if (capacity == 0) return;
  std::size_t count = FieldCutLength(text, capacity);
  std::copy_n(text.data(), count, field);
  ZeroOldTail(field, capacity, count);
}

void SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value) {
  // Digits are written from the end of a 20-unit scratch, two at a time;
  // ids are mostly below 2^32, where the divisions are cheaper.
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
      "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
      "888990919293949596979899";
  char16_t digits[20];
  std::size_t at = std::size(digits);
  while (value > 0xFFFFFFFFu) {
    digits[--at] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  auto small = static_cast<std::uint32_t>(value);
  while (small >= 100) {
    const std::uint32_t pair = (small % 100) * 2;
    small /= 100;
    digits[--at] = static_cast<char16_t>(kPairs[pair + 1]);
    digits[--at] = static_cast<char16_t>(kPairs[pair]);
  }
  if (small >= 10) {
    digits[--at] = static_cast<char16_t>(kPairs[small * 2 + 1]);
    digits[--at] = static_cast<char16_t>(kPairs[small * 2]);
  } else {
    digits[--at] = static_cast<char16_t>(u'0' + small);
  }
  const std::size_t count = std::size(digits) - at;
  if (count >= capacity) {
    StoreFieldText(field, capacity, std::u16string_view(digits + at, count));
    return;
  }
  std::copy_n(digits + at, count, field);
  ZeroOldTail(field, capacity, count);
}

void SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes) {
  if (capacity == 0) return;
  // Every code page the readers meet (UTF-8, GBK and the other ANSI pages)
  // maps the bytes 1 to 0x7F to the same characters, so such a text needs no
  // conversion call. A zero byte or any other byte takes the full conversion,
  // which also checks the bytes after a zero.
  const std::size_t limit = capacity - 1;
  const std::size_t size = bytes.size();
  const std::size_t plain = WidenPlainPrefix(bytes.data(), size, field, limit);
  if (plain == size) {
    ZeroOldTail(field, capacity, std::min(size, limit));
    return;
  }
  ConvertAfterPlainPrefix(field, capacity, codePage, bytes, plain);
}

FieldBuilder::FieldBuilder(char16_t* field, std::size_t capacity)
    : field_(field), capacity_(capacity), full_(capacity == 0) {}

FieldBuilder::~FieldBuilder() {
  ZeroOldTail(field_, capacity_, length_);
}

FieldBuilder& FieldBuilder::Append(std::u16string_view text) {
  if (full_) return *this;
  std::size_t room = capacity_ - 1 - length_;
  std::size_t count = std::min(room, text.size());
  if (count < text.size()) {
    full_ = true;
    if (count > 0 && IsHighSurrogate(text[count - 1]) && IsLowSurrogate(text[count])) --count;
  }
  std::copy_n(text.data(), count, field_ + length_);
  length_ += count;
  return *this;
}

LinkWriter::LinkWriter(char16_t* field, std::size_t capacity, std::u16string prefix,
                       std::u16string suffix)
    : field_(field), capacity_(capacity), prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}

void LinkWriter::Write(std::u16string_view id) {
  if (capacity_ == 0) return;
  const std::size_t total = prefix_.size() + id.size() + suffix_.size();
  if (total >= capacity_) {
    FieldBuilder(field_, capacity_).Append(prefix_).Append(id).Append(suffix_);
    // A prefix shorter than the field was stored whole, as the fast path
    // expects.
    prefixInPlace_ = prefix_.size() < capacity_;
    return;
  }
  if (!prefixInPlace_) std::copy(prefix_.begin(), prefix_.end(), field_);
  prefixInPlace_ = true;
  char16_t* at = std::copy(id.begin(), id.end(), field_ + prefix_.size());
  std::copy(suffix_.begin(), suffix_.end(), at);
  ZeroOldTail(field_, capacity_, total);
}

}  // namespace tsb
