// The game-entry walk shared by the two Protocol Buffers catalogues.
//
// The "nds" and "cloud" catalogues use the same wire rules for a game entry
// and differ only in which tags carry which texts. The walk uses one cursor
// over the whole data: the entry's end only decides when to stop reading
// tags, so a value that runs past it (but not past the data) is still read,
// and the caller goes on where the reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "catalog/game_record.h"
#include "platform/byte_cursor.h"

namespace tsb {

/// A length-delimited entry field that holds a UTF-8 text (at most 32 per
/// format).
struct WireTextField {
  std::uint64_t tag;
  char16_t (GameRecord::*field)[260];
};

/// The id tag (field 1, varint) of both formats.
inline constexpr std::uint64_t kWireIdTag = 8;

/// Reads one game entry of `length` bytes at the cursor into `record`, a
/// tidy record (see record_text.h): tag 8 is the id, the listed tags are
/// texts, other varints and length-delimited values are skipped, and any
/// other wire type consumes only its tag. The id and the listed fields are
/// all rewritten, empty when the entry lacks them; other fields are left.
void ReadWireGameEntry(ByteCursor& cursor, std::uint64_t length,
                       std::initializer_list<WireTextField> texts, GameRecord& record);

}  // namespace tsb
