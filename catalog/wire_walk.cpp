// The game-entry walk shared by the two Protocol Buffers catalogues.
#include "catalog/wire_walk.h"

#include <iterator>

#include "catalog/record_text.h"
#include "platform/text.h"

namespace tsb {

void ReadWireGameEntry(ByteCursor& cursor, std::uint64_t length,
                       std::initializer_list<WireTextField> texts, GameRecord& record) {
  const std::size_t end = length < cursor.remaining()
                              ? cursor.position() + static_cast<std::size_t>(length)
                              : cursor.size();
  // Fields the entry does not carry are emptied at the end, so the scratch
  // record needs no clearing between entries.
  bool idSeen = false;
  unsigned textsSeen = 0;
  while (cursor.position() < end) {
    const std::uint64_t tag = cursor.ReadVarint().value_or(0);
    if (tag == kWireIdTag) {
      SetFieldDecimal(record.id, cursor.ReadVarint().value_or(0));
      idSeen = true;
      continue;
    }
    const WireTextField* text = nullptr;
    unsigned index = 0;
    for (const WireTextField& candidate : texts) {
      if (candidate.tag == tag) {
        text = &candidate;
        break;
      }
      ++index;
    }
    if (text != nullptr) {
      textsSeen |= 1u << index;
      const std::uint64_t size = cursor.ReadVarint().value_or(0);
      std::span<const std::uint8_t> bytes;
      // An empty value or one that runs past the data is the empty text, and
      // the position stays right after the length.
      if (size > 0 && size <= cursor.remaining()) bytes = *cursor.ReadBytes(size);
      SetFieldNarrow(record.*(text->field), kCpUtf8, bytes);
      continue;
    }
    switch (tag % 8) {
      case 0:
        cursor.ReadVarint();
        break;
      case 2:
        cursor.Skip(cursor.ReadVarint().value_or(0));
        break;
      default:
        break;
    }
  }
  if (!idSeen) StoreFieldText(record.id, std::size(record.id), {});
  unsigned index = 0;
  for (const WireTextField& text : texts) {
    if ((textsSeen & (1u << index)) == 0)
      StoreFieldText(record.*(text.field), std::size(record.*(text.field)), {});
    ++index;
  }
}

}  // namespace tsb
