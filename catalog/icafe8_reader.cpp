// Reads the "icafe8" catalogue, the binary record file data\PkgMenuList.dat.
#include "catalog/icafe8_reader.h"

#include <algorithm>
#include <optional>
#include <string>

#include "catalog/game_writer.h"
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
std::span<const std::uint8_t> ReadFixedText(ByteCursor& cursor, std::size_t size) {
  if (auto bytes = cursor.ReadBytes(size)) return TextBytes(*bytes);
  cursor.Skip(size);
  return {};
}

// A 32-bit length and that many bytes.
std::span<const std::uint8_t> ReadCountedText(ByteCursor& cursor) {
  const std::uint32_t length = cursor.ReadU32BigEndian().value_or(0);
  if (auto bytes = cursor.ReadBytes(length)) return TextBytes(*bytes);
  cursor.Skip(length);
  return {};
}

}  // namespace

ReadResult ParseIcafe8Catalog(std::span<const std::uint8_t> data, std::u16string_view programPath,
                              GameCatalog& catalog) {
  ByteCursor cursor(data, data.size() >= kHeaderSize ? kHeaderSize : 0);
  const std::u16string linkPrefix = u"\"" + std::u16string(programPath) + u"\" -Package ";
  const std::uint32_t codePage = FileSystemCodePage();
  GameWriter writer(catalog);
  std::size_t games = 0;
  while (!cursor.AtEnd()) {
    const std::size_t entryStart = cursor.position();
    // Fewer than 4 bytes left cannot hold an id: the walk ends.
    std::optional<std::uint32_t> id = cursor.ReadU32BigEndian();
    if (!id) break;
    if (*id == 0 || *id > kMaxId) continue;

    cursor.Skip(4);
    const auto name = ReadFixedText(cursor, kNameSize);
    const auto type = ReadFixedText(cursor, kShortFieldSize);
    cursor.Skip(4);
    const auto startFile = ReadFixedText(cursor, kShortFieldSize);
    const auto file = ReadFixedText(cursor, kShortFieldSize);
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
    const auto path = ReadCountedText(cursor);
    const auto path2 = ReadCountedText(cursor);
    cursor.Skip(cursor.ReadU32BigEndian().value_or(0));
    cursor.Skip(longHeader ? kLongTrailer : kShortTrailer);
    // An entry whose id was read but whose fields or trailer run past the
    // end of the data is one the vendor had not finished writing.
    if (!cursor.ok()) return ReadResult::Truncated(entryStart, data.size(), games);

    // The texts are decoded in the order of the game's fields, which is not
    // the file's; a game names a folder or a second folder, or is none.
    writer.Begin();
    writer.SetDecimal(GameField::kId, *id);
    writer.SetNarrow(GameField::kName, codePage, name);
    writer.SetNarrow(GameField::kPath, codePage, path);
    writer.SetNarrow(GameField::kPath2, codePage, path2);
    if (writer.Text(GameField::kPath).empty() && writer.Text(GameField::kPath2).empty()) continue;
    writer.SetNarrow(GameField::kType, codePage, type);
    writer.SetNarrow(GameField::kStartFile, codePage, startFile);
    writer.SetNarrow(GameField::kFile, codePage, file);
    writer.Append(GameField::kLink, linkPrefix);
    writer.Append(GameField::kLink, writer.Text(GameField::kId));
    writer.End();
    ++games;
  }
  return ReadResult::Success(games);
}

ReadResult GetGameList_ICAFE8(GameStore& store, Logger& logger, std::u16string_view catalogPath) {
  const std::u16string programPath = store.ProgramPath(DisklessKind::kIcafe8);
  GameCatalog games;
  const ReadResult result = ParseWholeFile(catalogPath, [&](std::span<std::uint8_t> bytes) {
    return ParseIcafe8Catalog(bytes, programPath, games);
  });
  if (!result) {
    LogReadFailure(logger, u"GetGameList_ICAFE8", catalogPath, result);
    return result;
  }
  store.AddGames(std::move(games));
  return result;
}

}  // namespace tsb
