// Writes Protocol Buffers wire-format bytes for the catalogue fixtures.
#include "tests/support/wire_format_writer.h"

namespace tsb::test {

WireWriter& WireWriter::Varint(std::uint64_t value) {
  while (value >= 0x80) {
    bytes_.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  bytes_.push_back(static_cast<char>(value));
  return *this;
}

WireWriter& WireWriter::Tag(std::uint32_t field, std::uint32_t wireType) {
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
void TextField(WireWriter& writer, std::uint32_t field, const std::string& text) {
  if (!text.empty()) writer.BytesField(field, text);
}
}  // namespace

WireWriter NdsGameEntry(const WireGame& game) {
  WireWriter entry;
  if (game.id) entry.VarintField(1, *game.id);
  TextField(entry, 3, game.name);
  TextField(entry, 5, game.startFile);
  TextField(entry, 12, game.path);
  TextField(entry, 14, game.file);
  return entry;
}

std::string NdsCatalog(const std::vector<WireGame>& games) {
  WireWriter catalog;
  for (const WireGame& game : games) catalog.MessageField(2, NdsGameEntry(game));
  return catalog.bytes();
}

WireWriter CloudGameEntry(const WireGame& game) {
  WireWriter entry;
  if (game.id) entry.VarintField(1, *game.id);
  TextField(entry, 2, game.name);
  TextField(entry, 3, game.startFile);
  TextField(entry, 10, game.path);
  return entry;
}

std::string CloudCatalog(const std::vector<WireGame>& games) {
  WireWriter catalog;
  for (const WireGame& game : games) catalog.MessageField(1, CloudGameEntry(game));
  return catalog.bytes();
}

std::string MaskBytes(std::string bytes, std::uint8_t mask) {
  for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ mask);
  return bytes;
}

}  // namespace tsb::test
