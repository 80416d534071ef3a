// The game-entry walk shared by the two Protocol Buffers catalogues.
//
// The "nds" and "cloud" catalogues use the same wire rules for a game entry
// and differ only in which tags carry which texts. The walk uses one cursor
// over the whole data: the entry's end only decides when to stop reading
// tags, so a value that runs past it (but not past the data) is still read.
// The cursor is left where the reading stopped; "cloud" goes on from there,
// "nds" from the entry's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "catalog/game_fields.h"
#include "catalog/game_record.h"
#include "platform/byte_cursor.h"

namespace tsb {

/// Reads a varint at the cursor into `value`, as ByteCursor::ReadVarint
/// does. False when the cursor is at the end or the varint is cut off by the
/// end of the data (its last byte asks for one more).
inline bool ReadWholeVarint(ByteCursor& cursor, std::uint64_t& value) {
  const std::optional<std::uint64_t> read = cursor.ReadVarint();
  if (!read) return false;
  value = *read;
  return (cursor.data()[cursor.position() - 1] & 0x80u) == 0;
}

/// A top-level field of a catalogue: its tag and, for a length-delimited
/// field of interest, its length.
struct TopLevelField {
  std::uint64_t tag = 0;
  std::uint64_t length = 0;
};

/// Reads the tag of the top-level field at the cursor and, when the tag is
/// one of `delimitedTags`, its length; the cursor is left after them. False
/// when the data ends inside the field: its tag or length cut off, or its
/// length running past the data.
inline bool ReadTopLevelField(ByteCursor& cursor,
                              std::initializer_list<std::uint64_t> delimitedTags,
                              TopLevelField& field) {
  field.length = 0;
  if (!ReadWholeVarint(cursor, field.tag)) return false;
  for (std::uint64_t tag : delimitedTags) {
    if (tag == field.tag) {
      return ReadWholeVarint(cursor, field.length) && field.length <= cursor.remaining();
    }
  }
  return true;
}

/// A length-delimited entry field that holds a UTF-8 text (at most 32 per
/// format, each field listed once).
struct WireTextField {
  std::uint64_t tag;
  GameField field;
};

/// The id tag (field 1, varint) of both formats.
inline constexpr std::uint64_t kWireIdTag = 8;

/// The text fields of one format, indexed by tag for the entry walk. Built
/// once per catalogue from the list of at most 32 texts.
class WireTextTable {
 public:
  static constexpr std::size_t kMaxTexts = 32;

  explicit WireTextTable(std::initializer_list<WireTextField> texts);
  explicit WireTextTable(std::span<const WireTextField> texts);

  std::size_t size() const { return count_; }
  const WireTextField& operator[](std::size_t index) const { return texts_[index]; }
  /// The index of the text with `tag` in the list (the first, when listed
  /// twice), or -1.
  int Find(std::uint64_t tag) const {
    return tag < kDirectTags ? direct_[static_cast<std::size_t>(tag)] : FindOther(tag);
  }

 private:
  static constexpr std::size_t kDirectTags = 128;
  int FindOther(std::uint64_t tag) const;

  WireTextField texts_[kMaxTexts];
  std::size_t count_ = 0;
  std::int8_t direct_[kDirectTags];
};

/// The values of one game entry where they lie in the data, found without
/// decoding them.
struct WireEntryValues {
  /// The last id of the entry; nullopt when it has none.
  std::optional<std::uint64_t> id;
  /// The bytes of the last value of each listed text, in the table's order:
  /// empty when the entry lacks the text, or its last value is empty or runs
  /// past the data.
  std::span<const std::uint8_t> texts[WireTextTable::kMaxTexts];
};

/// Walks one game entry of `length` bytes at the cursor as ReadWireGameEntry
/// does and finds its values (the first texts.size() of `values.texts`),
/// leaving the cursor where ReadWireGameEntry would. A text's value is the
/// last one the entry carries, as each value replaces the one before.
void ScanWireGameEntry(ByteCursor& cursor, std::uint64_t length, const WireTextTable& texts,
                       WireEntryValues& values);

/// ReadWireGameEntry with a table built once for many entries. The
/// readers write the values ScanWireGameEntry finds through GameWriter;
/// this fills a plain record, the reference the tests check them against.
void ReadWireGameEntry(ByteCursor& cursor, std::uint64_t length, const WireTextTable& texts,
                       GameRecord& record);

/// Reads one game entry of `length` bytes at the cursor into `record`: tag 8
/// is the id, the listed tags are texts, other varints and length-delimited
/// values are skipped, and any other wire type consumes only its tag. The id and the listed fields
/// are all rewritten, empty when the entry lacks them; other fields are left.
void ReadWireGameEntry(ByteCursor& cursor, std::uint64_t length,
                       std::initializer_list<WireTextField> texts, GameRecord& record);

}  // namespace tsb
