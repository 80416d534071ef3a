// Reads the "wz" catalogue through the vendor's export tool.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "catalog/game_store.h"
#include "log/logger.h"

namespace tsb {

/// Copies `vendorDatabasePath` into hostDir\tools, runs tools\fbe.exe there
/// and reads the wzgames.json it writes. True when the JSON was read and
/// parsed (also with no game); false, with one error line, otherwise.
bool GetGameList_WZ(GameStore& store, Logger& logger, std::u16string_view hostDir,
                    std::u16string_view vendorDatabasePath);

}  // namespace tsb
