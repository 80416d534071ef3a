// Fuzzes the "wz" export file parser: any bytes, with or without the leading
// three bytes it drops, give records or a parse failure, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/game_store.h"
#include "catalog/wz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsb::GameStore store;
  const bool parsed = tsb::ParseWzGames(std::span<const std::uint8_t>(data, size), store);
  if (!parsed && (!store.Catalog().empty() || !store.HotLists().wz.empty())) __builtin_trap();
  return 0;
}
