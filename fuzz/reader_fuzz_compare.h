// The check the catalogue readers' fuzz targets share: a reader's catalogue
// against the one the record walk built from the same entries.
#pragma once

#include "catalog/game_catalog.h"

namespace tsb::fuzz {

/// True when both catalogues hold the same games, every text alike.
inline bool SameGames(const GameCatalog& got, const GameCatalog& expected) {
  if (got.size() != expected.size()) return false;
  auto at = expected.begin();
  for (const auto& [id, game] : got) {
    const StoredGame& other = at->second;
    if (game.Id() != other.Id() || game.Name() != other.Name() || game.Path() != other.Path() ||
        game.Path2() != other.Path2() || game.Type() != other.Type() ||
        game.StartFile() != other.StartFile() || game.File() != other.File() ||
        game.Link() != other.Link()) {
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace tsb::fuzz
