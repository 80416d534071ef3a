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

#include "catalog/game_store.h"
#include "catalog/game_record.h"

namespace tsb {

/// Walks the file's bytes and hands each entry that names a game folder (or
/// a second folder) to `sink`, with `link` "\"<programPath>\" -Package <id>".
/// Never fails: runs of bytes that hold no plausible id are skipped 4 bytes
/// at a time, and fields cut off by the end of the data read as 0 or empty.
void ParseIcafe8Catalog(std::span<const std::uint8_t> data, std::u16string_view programPath,
                        const GameRecordSink& sink);

/// Reads `catalogPath` and adds its games to the store, with links built from
/// the store's "icafe8" program path. False, with nothing added, only when the
/// file cannot be read or kept changing while it was read.
bool GetGameList_ICAFE8(GameStore& store, std::u16string_view catalogPath);

}  // namespace tsb
