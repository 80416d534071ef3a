// Reads the "icafe8" catalogue, the binary record file data\PkgMenuList.dat.
//
// The file has a 4-byte header and then game entries back to back, with
// big-endian 32-bit numbers and texts in the machine's ANSI code page. An
// entry comes in a long-header and a short-header layout of equal length;
// see the walk for how the reader tells them apart.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "catalog/game_catalog.h"
#include "catalog/game_store.h"
#include "catalog/read_result.h"
#include "log/logger.h"

namespace tsb {

/// Walks the file's bytes and adds each entry that names a game folder (or a
/// second folder) to `catalog`, in file order (a later entry replaces an
/// earlier one with its id), with `link` "\"<programPath>\" -Package <id>".
/// Runs of bytes that hold no plausible id are skipped 4 bytes at a time,
/// and 1 to 3 bytes left where an id would start end the walk. Success with
/// the number of games handed on; kTruncated, after the games before it,
/// when an entry whose id was read has fields or a trailer that run past the
/// end of the data.
ReadResult ParseIcafe8Catalog(std::span<const std::uint8_t> data, std::u16string_view programPath,
                              GameCatalog& catalog);

/// Reads `catalogPath` and adds its games to the store, with links built from
/// the store's "icafe8" program path. A failure (the file cannot be read,
/// kept changing while it was read, or ends inside an entry) adds nothing
/// and is logged as one error line naming the file and the reason.
ReadResult GetGameList_ICAFE8(GameStore& store, Logger& logger, std::u16string_view catalogPath);

}  // namespace tsb
