// Fuzzes the "nds" catalogue walk over arbitrary bytes and checks that the
// games it decodes straight into the catalogue are the records the shared
// record walk gives for the same entries, added whole, and that the read
// fails where a top-level field runs past the end of the data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/game_catalog.h"
#include "catalog/nds_reader.h"
#include "catalog/wire_walk.h"
#include "fuzz/reader_fuzz_compare.h"
#include "platform/byte_cursor.h"

namespace {

// A varint that the end of the data cuts off: it runs to the last byte,
// and that byte asks for one more.
bool CutOff(const tsb::ByteCursor& cursor) {
  return cursor.AtEnd() && (cursor.data().back() & 0x80u) != 0;
}

// The catalogue as GameRecords: the top-level walk of the reader with each
// entry read by ReadWireGameEntry and its link built from the two pieces.
// The walk stops at a top-level field whose tag or length is cut off, or
// whose length runs past the data; `cut` then tells where it starts.
tsb::GameCatalog RecordWalk(std::span<const std::uint8_t> data, std::u16string_view program,
                            std::size_t& entries, std::optional<std::size_t>& cut,
                            bool& foreign) {
  static const tsb::WireTextTable kTexts({{26, tsb::GameField::kName},
                                          {42, tsb::GameField::kStartFile},
                                          {98, tsb::GameField::kPath},
                                          {114, tsb::GameField::kFile}});
  tsb::GameCatalog games;
  tsb::ByteCursor cursor(data);
  tsb::GameRecord record;
  entries = 0;
  while (!cursor.AtEnd()) {
    const std::size_t start = cursor.position();
    const std::uint64_t tag = cursor.ReadVarint().value_or(0);
    if (CutOff(cursor)) {
      cut = start;
      break;
    }
    if (tag != 10 && tag != 18) {
      foreign = true;
      continue;
    }
    const bool lengthMissing = cursor.AtEnd();
    const std::uint64_t length = cursor.ReadVarint().value_or(0);
    if (lengthMissing || CutOff(cursor) || length > cursor.remaining()) {
      cut = start;
      break;
    }
    if (tag == 10) {
      cursor.Skip(length);
      continue;
    }
    const std::size_t end = cursor.position() + static_cast<std::size_t>(length);
    tsb::ReadWireGameEntry(cursor, length, kTexts, record);
    cursor.Seek(end);
    tsb::FieldBuilder(record.link)
        .Append(u"\"")
        .Append(program)
        .Append(u"\" /gid=")
        .Append(tsb::FieldText(record.id));
    games.Add(record);
    ++entries;
  }
  return games;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The first byte chooses the program path: a short one, one that leaves
  // room for three digits of the id in the link, or one that is cut.
  const std::size_t filler[] = {0, 231, 260};
  const std::u16string program =
      u"C:\\" + std::u16string(filler[size > 0 ? data[0] % 3 : 0], u'p') + u"GameMenu64.exe";
  tsb::GameCatalog games;
  const tsb::ReadResult result = tsb::ParseNdsCatalog(bytes, program, games);
  std::size_t entries = 0;
  std::optional<std::size_t> cut;
  bool foreign = false;
  const tsb::GameCatalog expected = RecordWalk(bytes, program, entries, cut, foreign);
  // The read fails exactly where the walk stops short, and counts the
  // entries before it; a walk to the end that found no game among foreign
  // tags fails as no catalogue.
  const bool noGameEntry = !cut && entries == 0 && foreign;
  if (result.ok() == (cut.has_value() || noGameEntry) || result.games != entries) {
    __builtin_trap();
  }
  if (cut && (result.failure != tsb::ReadFailure::kTruncated || result.offset != *cut ||
              result.fileSize != size)) {
    __builtin_trap();
  }
  if (noGameEntry && (result.failure != tsb::ReadFailure::kNoGameEntry || result.fileSize != size)) {
    __builtin_trap();
  }
  if (!tsb::fuzz::SameGames(games, expected)) __builtin_trap();
  return 0;
}
