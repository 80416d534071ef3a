// Reads the "wz" catalogue through the vendor's export tool.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "catalog/game_store.h"
#include "log/logger.h"
#include "platform/process.h"

namespace tsb {

/// Copies `vendorDatabasePath` into hostDir\tools, runs tools\fbe.exe there
/// and reads the wzgames.json it writes. True when the JSON was read and
/// parsed (also with no game); false, with one error line, otherwise.
///
/// A tool still running after its 5 s wait is kept in `runningTool` (when
/// given). While it runs, a later call starts no other tool and copies
/// nothing over the database it reads: it reads whatever wzgames.json there
/// is. Ending `runningTool` ends the tool.
bool GetGameList_WZ(GameStore& store, Logger& logger, std::u16string_view hostDir,
                    std::u16string_view vendorDatabasePath, RunningChild* runningTool = nullptr);

/// The pure part of the reader: drops the first 3 bytes of `fileBytes` (the
/// byte-order mark the tool writes), parses the first JSON value after them
/// and adds one record and one "wz" hot id per game. False, with nothing
/// added, when fewer than 3 bytes are given, the value does not parse or the
/// root is null; true otherwise, also when the root holds no games.
bool ParseWzGames(std::span<const std::uint8_t> fileBytes, GameStore& store);

/// The name rule: `name` ends before its first at sign when the text after it
/// begins with a nonzero decimal integer (leading white space and a sign
/// allowed, as wcstol reads it with base 10); otherwise it stays whole.
std::u16string_view ApplyWzNameRule(std::u16string_view name);

}  // namespace tsb
