// Reads the "eyoo" SQLite game database into the store.
#pragma once

#include <string_view>

#include "catalog/game_store.h"
#include "log/logger.h"

namespace tsb {

/// Runs the game query over `databasePath` (opened read-only), adds one
/// record per row and appends the names, highest "Vitality" first, to the
/// "eyoo" hot list (at most kMaxHotGames of them; one error line tells of
/// more). False, with nothing added, when the database cannot be opened, the
/// query cannot be prepared, a step ends in an error before the last row, or
/// the file kept changing while it was read.
bool GetGameList_EYOO(GameStore& store, Logger& logger, std::u16string_view databasePath);

}  // namespace tsb
