// Reads the "icafe8" catalogue, the binary record file data\PkgMenuList.dat.
#include "catalog/icafe8_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/game_catalog.h"
#include "platform/byte_cursor.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tsb {

namespace {

constexpr std::uint32_t kMaxId = 65535;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kNameSize = 33;
constexpr std::size_t kShortFieldSize = 65;
constexpr std::size_t kLongHeaderExtra = 5;
// A folder length above this after the long header's extra bytes means the
// zero flag was wrong and the entry has the short layout.
constexpr std::uint32_t kMaxLongLayoutLength = 260;
constexpr std::size_t kLongTrailer = 20;
constexpr std::size_t kShortTrailer = 25;
constexpr std::size_t kMaxTextBytes = 259;

// The bytes of a text up to its first zero, at most 259.
std::span<const std::uint8_t> TextBytes(std::span<const std::uint8_t> field) {
  field = field.first(std::min(field.size(), kMaxTextBytes));
  auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
  return field.first(static_cast<std::size_t>(zero - field.begin()));
}

// A fixed field of `size` bytes; the text is empty when the field runs past
// the end of the data, and the position moves past the field either way.
template <std::size_t N>
void ReadFixedText(ByteCursor& cursor, std::size_t size, char16_t (&field)[N]) {
  if (auto bytes = cursor.ReadBytes(size)) {
    SetFieldNarrow(field, FileSystemCodePage(), TextBytes(*bytes));
  } else {
    SetField(field, {});
    cursor.Skip(size);
  }
}

// A 32-bit length and that many bytes.
template <std::size_t N>
void ReadCountedText(ByteCursor& cursor, char16_t (&field)[N]) {
  std::uint32_t length = cursor.ReadU32BigEndian().value_or(0);
  if (auto bytes = cursor.ReadBytes(length)) {
    SetFieldNarrow(field, FileSystemCodePage(), TextBytes(*bytes));
  } else {
    SetField(field, {});
    cursor.Skip(length);
  }
}

}  // namespace

ReadResult ParseIcafe8Catalog(std::span<const std::uint8_t> data, std::u16string_view programPath,
                              const GameRecordSink& sink) {
  ByteCursor cursor(data, data.size() >= kHeaderSize ? kHeaderSize : 0);
  auto record = std::make_unique<GameRecord>();
  const std::u16string linkPrefix = u"\"" + std::u16string(programPath) + u"\" -Package ";
  std::size_t games = 0;
  while (!cursor.AtEnd()) {
    const std::size_t entryStart = cursor.position();
    // Fewer than 4 bytes left cannot hold an id: the walk ends.
    std::optional<std::uint32_t> id = cursor.ReadU32BigEndian();
    if (!id) break;
    if (*id == 0 || *id > kMaxId) continue;

    // Every field is written for every entry, so the scratch record needs
    // no clearing in between.
    GameRecord& game = *record;
    SetFieldDecimal(game.id, *id);
    cursor.Skip(4);
    ReadFixedText(cursor, kNameSize, game.name);
    ReadFixedText(cursor, kShortFieldSize, game.type);
    cursor.Skip(4);
    ReadFixedText(cursor, kShortFieldSize, game.startFile);
    ReadFixedText(cursor, kShortFieldSize, game.file);
    cursor.Skip(16);
    bool longHeader = cursor.ReadU8().value_or(0) == 0;
    cursor.Skip(16);
    if (longHeader) {
      cursor.Skip(kLongHeaderExtra);
      // An implausible folder length here means the zero flag was wrong: the
      // short layout keeps the length where the extra bytes start.
      ByteCursor ahead = cursor;
      if (ahead.ReadU32BigEndian().value_or(0) > kMaxLongLayoutLength) {
        longHeader = false;
        cursor.Seek(cursor.position() - kLongHeaderExtra);
      }
    }
    ReadCountedText(cursor, game.path);
    ReadCountedText(cursor, game.path2);
    cursor.Skip(cursor.ReadU32BigEndian().value_or(0));
    cursor.Skip(longHeader ? kLongTrailer : kShortTrailer);
    // An entry whose id was read but whose fields or trailer run past the
    // end of the data is one the vendor had not finished writing.
    if (!cursor.ok()) return ReadResult::Truncated(entryStart, data.size(), games);
    FieldBuilder(game.link).Append(linkPrefix).Append(FieldText(game.id));
    if (game.path[0] != 0 || game.path2[0] != 0) {
      sink(game);
      ++games;
    }
  }
  return ReadResult::Success(games);
}

ReadResult GetGameList_ICAFE8(GameStore& store, Logger& logger, std::u16string_view catalogPath) {
  const std::u16string programPath = store.ProgramPath(kKindIcafe8);
  GameCatalog games;
  const ReadResult result = ParseWholeFile(catalogPath, [&](std::span<std::uint8_t> bytes) {
    return ParseIcafe8Catalog(bytes, programPath,
                              [&games](const GameRecord& record) { games.Add(record); });
  });
  if (!result) {
    LogReadFailure(logger, u"GetGameList_ICAFE8", catalogPath, result);
    return result;
  }
  store.AddGames(std::move(games));
  return result;
}

}  // namespace tsb
