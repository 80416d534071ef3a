// Reads the "nds" catalogue (config\gameinfo.dat) and the hot ids of its menu
// archive (config\menu5.zip).
//
// The catalogue is a Protocol Buffers message whose top-level field 2 holds
// one game each; the archive's member "upload/res/menu.xml" lists the hot
// games as gid attributes of its first <sub_1> section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_catalog.h"
#include "catalog/game_store.h"
#include "catalog/hot_list_bound.h"
#include "catalog/read_result.h"
#include "log/logger.h"

namespace tsb {

/// Walks the catalogue bytes and adds each game entry to `games`, in file
/// order (a later entry replaces an earlier one with its id), with the
/// `link` "\"<programPath>\" /gid=<id>", written through GameWriter.
/// Success with the number of entries; kTruncated when a top-level field's
/// tag or length is cut off by the end of the data or its length runs past
/// it (a file the vendor was still writing, or no catalogue at all): `games`
/// then holds the entries before it. Inside an entry malformed structure is no failure: a value that runs
/// past the entry ends it, one that runs past the data is empty.
ReadResult ParseNdsCatalog(std::span<const std::uint8_t> data, std::u16string_view programPath,
                           GameCatalog& games);

/// The gid attribute values of the first <sub_1> section of a menu text, in
/// the order found, at most kMaxHotGames of them; the count of values past
/// that goes to `*dropped` (when given). Empty when the text has no such
/// section or no values.
std::vector<std::string> ExtractMenuHotIds(std::string_view menuText,
                                           std::size_t* dropped = nullptr);

/// Reads `catalogPath` and adds every game to the store, with links built
/// from the store's "nds" program path. A failure (the file cannot be read,
/// kept changing while it was read, or ends inside an entry) adds nothing
/// and is logged as one error line naming the file and the reason.
ReadResult GetGameList_NDS(GameStore& store, Logger& logger, std::u16string_view catalogPath);

/// Reads menu5.zip in `configFolder` and, when its menu lists at least one
/// hot id, replaces the store's "nds" hot list with them and returns true.
/// False (the list unchanged) when the archive cannot be opened, holds no
/// entry, the menu cannot be read or lists no id. Ids past kMaxHotGames are
/// dropped with one error line.
bool GetHotGames_NDS(GameStore& store, Logger& logger, std::u16string_view configFolder);

}  // namespace tsb
