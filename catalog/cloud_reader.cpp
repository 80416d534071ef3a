// Reads the "cloud" catalogue, the masked Protocol Buffers file
// config\kgame.dat.
#include "catalog/cloud_reader.h"

#include <memory>
#include <string>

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

void ParseCloudCatalog(std::span<const std::uint8_t> data, const GameRecordSink& sink) {
  static const WireTextTable kTexts({
      {18, &GameRecord::name},
      {26, &GameRecord::startFile},
      {82, &GameRecord::path},
  });
  ByteCursor cursor(data);
  auto record = std::make_unique<GameRecord>();
  while (cursor.ok() && !cursor.AtEnd()) {
    // Any tag but the game tag is not a field of interest: the next byte is
    // read as the next tag.
    if (cursor.ReadVarint().value_or(0) != kCloudGameTag) continue;
    const std::uint64_t length = cursor.ReadVarint().value_or(0);
    ReadWireGameEntry(cursor, length, kTexts, *record);
    FieldBuilder(record->link)
        .Append(u"cgm://gid=")
        .Append(FieldText(record->id))
        .Append(u"&runtype=0");
    sink(*record);
  }
}

bool GetGameList_CLOUD(GameStore& store, Logger& logger, std::u16string_view catalogPath,
                       std::optional<std::uint8_t> mask) {
  // ReadAll rather than ReadFileBytes: it reports the Windows error code that
  // the log line carries.
  std::string bytes;
  std::uint32_t error = 0;
  if (!ReadAll(catalogPath, bytes, &error)) {
    LogErrorW(logger, u"[%s]read file failed(%d)", u"GetGameList_CLOUD", static_cast<int>(error));
    return false;
  }
  std::span<std::uint8_t> data(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  ApplyCloudMask(data, CloudMaskOf(data, mask));
  ParseCloudCatalog(data, [&store](const GameRecord& record) { store.AddGame(record); });
  return true;
}

}  // namespace tsb
