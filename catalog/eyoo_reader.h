// Reads the "eyoo" SQLite game database into the store.
#pragma once

#include <string_view>

#include "catalog/game_store.h"

namespace tsb {

/// Runs the game query over `databasePath` (opened read-only), adds one
/// record per row and appends the names, highest "Vitality" first, to the
/// "eyoo" hot list. False when the database cannot be opened or the query
/// cannot be prepared.
bool GetGameList_EYOO(GameStore& store, std::u16string_view databasePath);

}  // namespace tsb
