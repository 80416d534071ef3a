// Writes Protocol Buffers wire-format bytes for the catalogue fixtures.
#include "tests/support/wire_format_writer.h"

#include <utility>

namespace tsb::test {

// Builds Protocol Buffers messages by appending to a byte string, and whole catalogues from lists
// of games. Each field is a tag followed by its value, and the writer methods return the object so
// calls can be chained. GameEntry writes one game under the field numbers of a Layout, and Catalog
// wraps each entry as a nested message. The public functions only choose the layout.
WireWriter& WireWriter::Varint(std::uint64_t value) {
  while (value >= 0x80) {
    // Low seven bits go first, with the top bit set while more follow: 300 becomes AC 02.
    bytes_.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  bytes_.push_back(static_cast<char>(value));
  return *this;
}

WireWriter& WireWriter::Tag(std::uint32_t field, std::uint32_t wireType) {
  // Field 12 with wire type 2 gives (12 << 3) | 2 = 98, the single byte 62 in hex.
  return Varint((std::uint64_t{field} << 3) | wireType);
}

WireWriter& WireWriter::VarintField(std::uint32_t field, std::uint64_t value) {
  return Tag(field, 0).Varint(value);
}

WireWriter& WireWriter::BytesField(std::uint32_t field, std::string_view bytes) {
  Tag(field, 2).Varint(bytes.size());
  bytes_.append(bytes);
  return *this;
}

WireWriter& WireWriter::MessageField(std::uint32_t field, const WireWriter& message) {
  return BytesField(field, message.bytes());
}

WireWriter& WireWriter::Raw(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

namespace {

// Where each vendor's catalogue keeps a game entry and its fields; 0: the
// kind has no such field.
struct Layout {
  std::uint32_t entry, id, name, startFile, path, file;
};
constexpr Layout kNds{2, 1, 3, 5, 12, 14};
constexpr Layout kCloud{1, 1, 2, 3, 10, 0};

WireWriter GameEntry(const WireGame& game, const Layout& layout) {
  WireWriter entry;
  // An id of 0 is still written; only an id without a value is left out.
  if (game.id) entry.VarintField(layout.id, *game.id);
  const std::pair<std::uint32_t, const std::string*> texts[] = {
      {layout.name, &game.name},
      {layout.startFile, &game.startFile},
      {layout.path, &game.path},
      {layout.file, &game.file},
  };
  for (const auto& [field, text] : texts) {
    // kCloud has 0 for file, so a game's file text is dropped there even when it is set.
    if (field != 0 && !text->empty()) entry.BytesField(field, *text);
  }
  return entry;
}

std::string Catalog(const std::vector<WireGame>& games, const Layout& layout) {
  WireWriter catalog;
  // Entries keep the order of the list, duplicates included; an empty list gives an empty string.
  for (const WireGame& game : games) catalog.MessageField(layout.entry, GameEntry(game, layout));
  return catalog.bytes();
}

}  // namespace

WireWriter NdsGameEntry(const WireGame& game) {
  return GameEntry(game, kNds);
}

std::string NdsCatalog(const std::vector<WireGame>& games) {
  return Catalog(games, kNds);
}

WireWriter CloudGameEntry(const WireGame& game) {
  return GameEntry(game, kCloud);
}

std::string CloudCatalog(const std::vector<WireGame>& games) {
  return Catalog(games, kCloud);
}

std::string MaskBytes(std::string bytes, std::uint8_t mask) {
  // XOR undoes itself, so a second call with the same mask restores the bytes.
  for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ mask);
  return bytes;
}

}  // namespace tsb::test
