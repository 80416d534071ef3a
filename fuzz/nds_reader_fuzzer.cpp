// Fuzzes the "nds" catalogue walk over arbitrary bytes and checks that the
// games it decodes straight into the catalogue are the records the shared
// record walk gives for the same entries, added whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalog/game_catalog.h"
#include "catalog/nds_reader.h"
#include "catalog/wire_walk.h"
#include "platform/byte_cursor.h"

namespace {

// The catalogue as GameRecords: the top-level walk of the reader with each
// entry read by ReadWireGameEntry and its link built from the two pieces.
tsb::GameCatalog RecordWalk(std::span<const std::uint8_t> data, std::u16string_view program) {
  static const tsb::WireTextTable kTexts({{26, &tsb::GameRecord::name},
                                          {42, &tsb::GameRecord::startFile},
                                          {98, &tsb::GameRecord::path},
                                          {114, &tsb::GameRecord::file}});
  tsb::GameCatalog games;
  tsb::ByteCursor cursor(data);
  tsb::GameRecord record;
  while (cursor.ok() && !cursor.AtEnd()) {
    const std::uint64_t tag = cursor.ReadVarint().value_or(0);
    if (tag == 10) {
      cursor.Skip(cursor.ReadVarint().value_or(0));
    } else if (tag == 18) {
      const std::uint64_t length = cursor.ReadVarint().value_or(0);
      const std::size_t end = length < cursor.remaining()
                                  ? cursor.position() + static_cast<std::size_t>(length)
                                  : cursor.size();
      tsb::ReadWireGameEntry(cursor, length, kTexts, record);
      cursor.Seek(end);
      tsb::FieldBuilder(record.link)
          .Append(u"\"")
          .Append(program)
          .Append(u"\" /gid=")
          .Append(tsb::FieldText(record.id));
      games.Add(record);
    }
  }
  return games;
}

bool SameGame(const tsb::StoredGame& a, const tsb::StoredGame& b) {
  return a.Id() == b.Id() && a.Name() == b.Name() && a.Path() == b.Path() &&
         a.Path2() == b.Path2() && a.Type() == b.Type() && a.StartFile() == b.StartFile() &&
         a.File() == b.File() && a.Link() == b.Link();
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
  tsb::ParseNdsCatalog(bytes, program, games);
  const tsb::GameCatalog expected = RecordWalk(bytes, program);
  if (games.size() != expected.size()) __builtin_trap();
  auto at = expected.begin();
  for (const auto& [id, game] : games) {
    if (!SameGame(game, at->second)) __builtin_trap();
    ++at;
  }
  return 0;
}
