// Reads the "cloud" catalogue, the masked Protocol Buffers file
// config\kgame.dat.
#include "catalog/cloud_reader.h"

#include <iterator>

#include "catalog/game_writer.h"
#include "catalog/wire_walk.h"
#include "platform/byte_cursor.h"
#include "platform/files.h"

namespace tsb {

std::uint8_t CloudMaskOf(std::span<const std::uint8_t> data, std::optional<std::uint8_t> mask) {
  if (mask) return *mask;
  if (data.empty()) return 0;
  return static_cast<std::uint8_t>(data[0] ^ kCloudGameTag);
}

void ApplyCloudMask(std::span<std::uint8_t> data, std::uint8_t mask) {
  for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(b ^ mask);
}

ReadResult ParseCloudCatalog(std::span<const std::uint8_t> data, GameCatalog& games) {
  // In the order of the game's fields, the order in which the writer takes
  // them.
  static constexpr WireTextField kTextFields[] = {
      {18, GameField::kName},
      {82, GameField::kPath},
      {26, GameField::kStartFile},
  };
  static const WireTextTable kTexts{std::span<const WireTextField>(kTextFields)};
  ByteCursor cursor(data);
  WireEntryValues values;
  GameWriter writer(games);
  std::size_t entries = 0;
  while (!cursor.AtEnd()) {
    const std::size_t fieldStart = cursor.position();
    // A tag or an entry length cut off by the end of the data, or an entry
    // that runs past it, is a file that ends inside an entry.
    TopLevelField field;
    if (!ReadTopLevelField(cursor, {kCloudGameTag}, field)) {
      return ReadResult::Truncated(fieldStart, data.size(), entries);
    }
    // Any tag but the game tag is not a field of interest: the next byte is
    // read as the next tag. The walk goes on where the entry's reading
    // stopped.
    if (field.tag != kCloudGameTag) continue;
    ScanWireGameEntry(cursor, field.length, kTexts, values);
    writer.Begin();
    if (values.id) writer.SetDecimal(GameField::kId, *values.id);
    for (std::size_t i = 0; i < std::size(kTextFields); ++i) {
      writer.SetUtf8(kTextFields[i].field, values.texts[i]);
    }
    writer.Append(GameField::kLink, u"cgm://gid=");
    writer.Append(GameField::kLink, writer.Text(GameField::kId));
    writer.Append(GameField::kLink, u"&runtype=0");
    writer.End();
    ++entries;
  }
  // Bytes that hold no game entry (the only field of the format) are no
  // catalogue, or one unmasked with the wrong byte: detection goes on to
  // the next system instead of serving an empty shelf.
  if (entries == 0 && !data.empty()) return ReadResult::NoGameEntry(data.size());
  return ReadResult::Success(entries);
}

ReadResult GetGameList_CLOUD(GameStore& store, Logger& logger, std::u16string_view catalogPath,
                             std::optional<std::uint8_t> mask) {
  // The games are added only when the whole file was read.
  GameCatalog games;
  const ReadResult result = ParseWholeFile(catalogPath, [&](std::span<std::uint8_t> data) {
    ApplyCloudMask(data, CloudMaskOf(data, mask));
    return ParseCloudCatalog(data, games);
  });
  if (result.failure == ReadFailure::kUnreadable || result.failure == ReadFailure::kChanging) {
    LogErrorW(logger, u"[%s]read file failed(%d)", u"GetGameList_CLOUD",
              static_cast<int>(result.systemError));
    return result;
  }
  if (!result) {
    LogReadFailure(logger, u"GetGameList_CLOUD", catalogPath, result);
    return result;
  }
  store.AddGames(std::move(games));
  return result;
}

}  // namespace tsb
