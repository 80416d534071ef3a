// Fuzzes the "cloud" unmasking and catalogue walk over arbitrary bytes,
// checks what the walk reports of them, and that the games it writes into
// the catalogue are the records the shared record walk gives for the same
// entries, added whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "catalog/cloud_reader.h"
#include "catalog/game_catalog.h"
#include "catalog/game_record.h"
#include "catalog/wire_walk.h"
#include "fuzz/reader_fuzz_compare.h"
#include "platform/byte_cursor.h"

namespace {

// The catalogue as GameRecords: the reader's top-level walk with each entry
// read by ReadWireGameEntry and its link built from the three pieces.
tsb::GameCatalog RecordWalk(std::span<const std::uint8_t> data) {
  static const tsb::WireTextTable kTexts(
      {{18, tsb::GameField::kName}, {26, tsb::GameField::kStartFile}, {82, tsb::GameField::kPath}});
  tsb::GameCatalog games;
  tsb::ByteCursor cursor(data);
  tsb::GameRecord record;
  while (!cursor.AtEnd()) {
    tsb::TopLevelField field;
    if (!tsb::ReadTopLevelField(cursor, {tsb::kCloudGameTag}, field)) break;
    if (field.tag != tsb::kCloudGameTag) continue;
    tsb::ReadWireGameEntry(cursor, field.length, kTexts, record);
    tsb::FieldBuilder(record.link)
        .Append(u"cgm://gid=")
        .Append(tsb::FieldText(record.id))
        .Append(u"&runtype=0");
    games.Add(record);
  }
  return games;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  tsb::ApplyCloudMask(bytes, tsb::CloudMaskOf(bytes, std::nullopt));
  tsb::GameCatalog games;
  const tsb::ReadResult result = tsb::ParseCloudCatalog(bytes, games);
  // A failure is a cut at a field inside the data, or data that hold no
  // game entry at all.
  const bool noGameEntry = result.failure == tsb::ReadFailure::kNoGameEntry;
  if (noGameEntry && (result.games != 0 || size == 0 || result.fileSize != size)) __builtin_trap();
  if (!result.ok() && !noGameEntry &&
      (result.failure != tsb::ReadFailure::kTruncated || result.offset >= size ||
       result.fileSize != size)) {
    __builtin_trap();
  }
  // Every entry before the end or the cut is counted and stored as the
  // record walk stores it.
  const tsb::GameCatalog expected = RecordWalk(bytes);
  if (games.size() > result.games || !tsb::fuzz::SameGames(games, expected)) __builtin_trap();
  return 0;
}
