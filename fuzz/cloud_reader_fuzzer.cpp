// Fuzzes the "cloud" unmasking and catalogue walk over arbitrary bytes, and
// checks what the walk reports of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/cloud_reader.h"
#include "catalog/game_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  tsb::ApplyCloudMask(bytes, tsb::CloudMaskOf(bytes, std::nullopt));
  tsb::GameCatalog games;
  const tsb::ReadResult result = tsb::ParseCloudCatalog(bytes, games);
  // Every entry is counted, and each one stored holds the link of its id;
  // a failure is a cut at a field inside the data, or data that hold no
  // game entry at all.
  const std::size_t count = result.games;
  if (games.size() > count || (count != 0 && games.empty())) __builtin_trap();
  for (const auto& [id, game] : games) {
    if (game.Link() != u"cgm://gid=" + std::u16string(id) + u"&runtype=0") __builtin_trap();
  }
  const bool noGameEntry = result.failure == tsb::ReadFailure::kNoGameEntry;
  if (noGameEntry && (count != 0 || size == 0 || result.fileSize != size)) __builtin_trap();
  if (!result.ok() && !noGameEntry &&
      (result.failure != tsb::ReadFailure::kTruncated || result.offset >= size ||
       result.fileSize != size)) {
    __builtin_trap();
  }
  return 0;
}
