// Fuzzes the "icafe8" record walk over arbitrary bytes, and checks what the
// walk reports of them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/game_catalog.h"
#include "catalog/icafe8_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsb::GameCatalog games;
  const tsb::ReadResult result = tsb::ParseIcafe8Catalog(
      std::span<const std::uint8_t>(data, size), u"B:\\NBMSClient\\BarClientView.exe", games);
  // Every game stored names a folder and was counted; a failure is a cut
  // at an entry after the header.
  const std::size_t count = result.games;
  if (games.size() > count || (count != 0 && games.empty())) __builtin_trap();
  for (const auto& [id, game] : games) {
    if (game.Path().empty() && game.Path2().empty()) __builtin_trap();
  }
  if (!result.ok() && (result.failure != tsb::ReadFailure::kTruncated || result.offset < 4 ||
                       result.offset >= size || result.fileSize != size)) {
    __builtin_trap();
  }
  return 0;
}
