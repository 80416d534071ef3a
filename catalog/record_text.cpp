// Helpers the catalogue readers share to fill record fields.
#include "catalog/record_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "platform/text.h"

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

// Four bytes of 0 to 0x7F as four UTF-16 units in memory order (little-
// endian machines only).
std::uint64_t Widen4(std::uint32_t bytes) {
  const std::uint64_t x = bytes;
  return (x & 0xFFu) | ((x & 0xFF00u) << 8) | ((x & 0xFF0000u) << 16) | ((x & 0xFF000000u) << 24);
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
  if (std::size_t zero = text.find(u'\0'); zero != std::u16string_view::npos) {
    text = text.substr(0, zero);
  }
  std::size_t count = std::min(text.size(), capacity - 1);
  if (count < text.size() && count > 0 && IsHighSurrogate(text[count - 1]) &&
      IsLowSurrogate(text[count])) {
    --count;
  }
  std::copy_n(text.data(), count, field);
  ZeroOldTail(field, capacity, count);
}

void SetFieldDecimal(char16_t* field, std::size_t capacity, std::uint64_t value) {
  char16_t digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::reverse(digits, digits + count);
  StoreFieldText(field, capacity, std::u16string_view(digits, count));
}

void SetFieldNarrow(char16_t* field, std::size_t capacity, std::uint32_t codePage,
                    std::span<const std::uint8_t> bytes) {
  if (capacity == 0) return;
  // Every code page the readers meet (UTF-8, GBK and the other ANSI pages)
  // maps the bytes 1 to 0x7F to the same characters, so such a text needs no
  // conversion call. A zero byte or any other byte takes the full conversion,
  // which also checks the bytes after a zero.
  const std::size_t limit = capacity - 1;
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t plain = 0;
  // Eight bytes at a time while the text fits: stop at a word with a byte of
  // 0 or of 0x80 and up; a plain word is widened with two 64-bit stores.
  constexpr std::uint64_t kLow = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  if constexpr (std::endian::native == std::endian::little) {
    while (plain + 8 <= size && plain + 8 <= limit) {
      std::uint64_t word;
      std::memcpy(&word, data + plain, 8);
      if (((word | ((word - kLow) & ~word)) & kHigh) != 0) break;
      const std::uint64_t units[2] = {Widen4(static_cast<std::uint32_t>(word)),
                                      Widen4(static_cast<std::uint32_t>(word >> 32))};
      std::memcpy(field + plain, units, sizeof units);
      plain += 8;
    }
  }
  for (; plain < size; ++plain) {
    const std::uint8_t b = data[plain];
    if (b == 0 || b >= 0x80) break;
    if (plain < limit) field[plain] = b;
  }
  if (plain == size) {
    ZeroOldTail(field, capacity, std::min(size, limit));
    return;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<std::u16string> wide = ToWide(codePage, text);
  StoreFieldText(field, capacity, wide ? std::u16string_view(*wide) : std::u16string_view());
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
