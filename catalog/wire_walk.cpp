// The game-entry walk shared by the two Protocol Buffers catalogues.
#include "catalog/wire_walk.h"

#include <iterator>

#include "platform/text.h"

namespace tsb {

namespace {

// The cursor's varint rule on a plain position, for the inner loop: seven
// bits per byte up to 64 bits, cut off by the end of the data; at the very
// end 0 without moving.
inline std::uint64_t ReadVarintAt(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
  if (pos >= size) return 0;
  std::uint8_t b = data[pos++];
  if (b < 0x80) return b;
  std::uint64_t value = b & 0x7Fu;
  unsigned shift = 7;
  while (pos < size) {
    b = data[pos++];
    if (shift < 64) value |= std::uint64_t{b & 0x7Fu} << shift;
    shift += 7;
    if ((b & 0x80u) == 0) break;
  }
  return value;
}

}  // namespace

WireTextTable::WireTextTable(std::initializer_list<WireTextField> texts)
    : WireTextTable(std::span<const WireTextField>(texts.begin(), texts.size())) {}

WireTextTable::WireTextTable(std::span<const WireTextField> texts) {
  for (std::int8_t& slot : direct_) slot = -1;
  for (const WireTextField& text : texts) {
    if (count_ == kMaxTexts) break;
    if (text.tag < kDirectTags && direct_[text.tag] < 0) {
      direct_[text.tag] = static_cast<std::int8_t>(count_);
    }
    texts_[count_++] = text;
  }
}

int WireTextTable::FindOther(std::uint64_t tag) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (texts_[i].tag == tag) return static_cast<int>(i);
  }
  return -1;
}

void ScanWireGameEntry(ByteCursor& cursor, std::uint64_t length, const WireTextTable& texts,
                       WireEntryValues& values) {
  const std::uint8_t* data = cursor.data().data();
  const std::size_t size = cursor.size();
  std::size_t pos = cursor.position();
  const std::size_t end = length < size - pos ? pos + static_cast<std::size_t>(length) : size;
  values.id.reset();
  for (std::size_t index = 0; index < texts.size(); ++index) values.texts[index] = {};
  while (pos < end) {
    const std::uint64_t tag = ReadVarintAt(data, size, pos);
    if (tag == kWireIdTag) {
      values.id = ReadVarintAt(data, size, pos);
      continue;
    }
    if (const int index = texts.Find(tag); index >= 0) {
      const std::uint64_t count = ReadVarintAt(data, size, pos);
      std::span<const std::uint8_t> bytes;
      // An empty value or one that runs past the data is the empty text, and
      // the position stays right after the length.
      if (count > 0 && count <= size - pos) {
        bytes = std::span<const std::uint8_t>(data + pos, static_cast<std::size_t>(count));
        pos += static_cast<std::size_t>(count);
      }
      values.texts[static_cast<std::size_t>(index)] = bytes;
      continue;
    }
    switch (tag % 8) {
      case 0:
        ReadVarintAt(data, size, pos);
        break;
      case 2: {
        const std::uint64_t skip = ReadVarintAt(data, size, pos);
        pos = skip > size - pos ? size : pos + static_cast<std::size_t>(skip);
        break;
      }
      default:
        break;
    }
  }
  cursor.Seek(pos);
}

void ReadWireGameEntry(ByteCursor& cursor, std::uint64_t length, const WireTextTable& texts,
                       GameRecord& record) {
  WireEntryValues values;
  ScanWireGameEntry(cursor, length, texts, values);
  // Every field the entry can carry is written, so the scratch record needs
  // no clearing between entries.
  if (values.id) {
    SetFieldDecimal(record.id, *values.id);
  } else {
    SetField(record.id, {});
  }
  for (std::size_t index = 0; index < texts.size(); ++index) {
    const GameField field = texts[index].field;
    SetFieldNarrow(RecordField(record, field), GameFieldWidth(field), kCpUtf8, values.texts[index]);
  }
}

void ReadWireGameEntry(ByteCursor& cursor, std::uint64_t length,
                       std::initializer_list<WireTextField> texts, GameRecord& record) {
  ReadWireGameEntry(cursor, length, WireTextTable(texts), record);
}

}  // namespace tsb
