// Writes Protocol Buffers wire-format bytes for the "nds" and "cloud"
// catalogue fixtures (and the demo machine's catalogue).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsb::test {

/// Appends wire-format values to a byte string.
class WireWriter {
 public:
  WireWriter& Varint(std::uint64_t value);
  /// A tag of `field` and `wireType`.
  WireWriter& Tag(std::uint32_t field, std::uint32_t wireType);
  WireWriter& VarintField(std::uint32_t field, std::uint64_t value);
  /// A length-delimited field holding `bytes`.
  WireWriter& BytesField(std::uint32_t field, std::string_view bytes);
  /// A length-delimited field holding the bytes of `message`.
  WireWriter& MessageField(std::uint32_t field, const WireWriter& message);
  /// Raw bytes, as they are.
  WireWriter& Raw(std::string_view bytes);

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

/// One game of a catalogue fixture; texts are UTF-8.
struct WireGame {
  WireGame(std::optional<std::uint64_t> gameId, std::string gameName = {},
           std::string gameStartFile = {}, std::string gamePath = {}, std::string gameFile = {})
      : id(gameId),
        name(std::move(gameName)),
        startFile(std::move(gameStartFile)),
        path(std::move(gamePath)),
        file(std::move(gameFile)) {}

  std::optional<std::uint64_t> id;
  std::string name;
  std::string startFile;
  std::string path;
  std::string file;  ///< "nds" only
};

/// An "nds" game entry's bytes (field 1 id, 3 name, 5 start file, 12 path,
/// 14 file; empty texts are left out).
WireWriter NdsGameEntry(const WireGame& game);
/// A whole "nds" catalogue: one top-level field 2 per game.
std::string NdsCatalog(const std::vector<WireGame>& games);

/// A "cloud" game entry's bytes (field 1 id, 2 name, 3 start file, 10 path).
WireWriter CloudGameEntry(const WireGame& game);
/// A whole unmasked "cloud" catalogue: one top-level field 1 per game.
std::string CloudCatalog(const std::vector<WireGame>& games);

/// XORs every byte with `mask`.
std::string MaskBytes(std::string bytes, std::uint8_t mask);

}  // namespace tsb::test
