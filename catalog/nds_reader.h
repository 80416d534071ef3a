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
#include "log/logger.h"

namespace tsb {

/// Walks the catalogue bytes and adds each game entry to `games`, in file
/// order (a later entry replaces an earlier one with its id), with the
/// `link` "\"<programPath>\" /gid=<id>". Each game's texts are decoded
/// straight into its block of the catalogue, cut to the widths of
/// GameRecord as SetFieldNarrow cuts. Never fails: malformed structure ends
/// entries or the walk at the end of the data.
void ParseNdsCatalog(std::span<const std::uint8_t> data, std::u16string_view programPath,
                     GameCatalog& games);

/// The gid attribute values of the first <sub_1> section of a menu text, in
/// the order found, at most kMaxHotGames of them; the count of values past
/// that goes to `*dropped` (when given). Empty when the text has no such
/// section or no values.
std::vector<std::string> ExtractMenuHotIds(std::string_view menuText,
                                           std::size_t* dropped = nullptr);

/// Reads `catalogPath` and adds every game to the store, with links built
/// from the store's "nds" program path. False, with nothing added, only when
/// the file cannot be read or kept changing while it was read.
bool GetGameList_NDS(GameStore& store, std::u16string_view catalogPath);

/// Reads menu5.zip in `configFolder` and, when its menu lists at least one
/// hot id, replaces the store's "nds" hot list with them and returns true.
/// False (the list unchanged) when the archive cannot be opened, holds no
/// entry, the menu cannot be read or lists no id. Ids past kMaxHotGames are
/// dropped with one error line.
bool GetHotGames_NDS(GameStore& store, Logger& logger, std::u16string_view configFolder);

}  // namespace tsb
