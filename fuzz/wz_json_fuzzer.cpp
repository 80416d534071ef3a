// Fuzzes the "wz" export file parser: any bytes, with or without the leading
// three bytes it drops, give records or a parse failure, never a crash; a
// failure adds nothing, and the hot list never passes its bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalog/game_store.h"
#include "catalog/wz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsb::GameStore store;
  std::size_t dropped = 0;
  const bool parsed = tsb::ParseWzGames(std::span<const std::uint8_t>(data, size), store, &dropped);
  if (!parsed && (!store.Catalog().empty() || !store.HotLists().wz.empty() || dropped != 0)) {
    __builtin_trap();
  }
  if (store.HotLists().wz.size() > tsb::kMaxHotGames) __builtin_trap();
  if (dropped != 0 && store.HotLists().wz.size() != tsb::kMaxHotGames) __builtin_trap();
  return 0;
}
