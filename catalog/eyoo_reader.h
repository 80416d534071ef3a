// Reads the "eyoo" SQLite game database into the store.
#pragma once

#include <string_view>

#include "catalog/game_store.h"
#include "catalog/hot_list_bound.h"
#include "catalog/read_result.h"
#include "log/logger.h"

namespace tsb {

/// Runs the game query over `databasePath` (opened read-only), adds one
/// record per row and appends the names, highest "Vitality" first, to the
/// "eyoo" hot list (at most kMaxHotGames of them; one error line tells of
/// more). Success with the number of rows. kNotDatabase, with SQLite's code
/// and message, when the database cannot be opened, the query cannot be
/// prepared (not a database, no table Game) or a step ends in an error
/// before the last row; kChanging when the file kept changing while it was
/// read. A failure adds nothing and is logged as one error line naming the
/// file and the reason.
ReadResult GetGameList_EYOO(GameStore& store, Logger& logger, std::u16string_view databasePath);

}  // namespace tsb
