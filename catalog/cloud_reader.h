// Reads the "cloud" catalogue, the masked Protocol Buffers file
// config\kgame.dat.
//
// Every byte of the file is stored XOR-ed with one mask byte. Unmasked, the
// file is a message whose top-level field 1 holds one game each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "catalog/game_catalog.h"
#include "catalog/game_store.h"
#include "catalog/read_result.h"
#include "log/logger.h"

namespace tsb {

/// The tag every real catalogue starts with: field 1, length-delimited.
inline constexpr std::uint8_t kCloudGameTag = 10;

/// The mask of a file: `mask` when given, else the one that turns the first
/// byte into the game tag. An empty file gives 0.
std::uint8_t CloudMaskOf(std::span<const std::uint8_t> data, std::optional<std::uint8_t> mask);

/// XORs every byte with `mask`, in place (masking and unmasking alike).
void ApplyCloudMask(std::span<std::uint8_t> data, std::uint8_t mask);

/// Walks unmasked catalogue bytes and adds each game entry to `games`, in
/// file order (a later entry replaces an earlier one with its id), with the
/// `link` "cgm://gid=<id>&runtype=0". Success with the number of entries;
/// kTruncated, after the entries before it, when a top-level tag or entry
/// length is cut off by the end of the data or an entry's length runs past
/// it. Inside an entry malformed structure is no failure.
ReadResult ParseCloudCatalog(std::span<const std::uint8_t> data, GameCatalog& games);

/// Reads `catalogPath`, unmasks it and adds its games to the store. A file
/// that cannot be read or kept changing while it was read (a vendor
/// rewriting it) fails with the error line
/// "[GetGameList_CLOUD]read file failed(<code>)"; one that ends inside an
/// entry fails with one error line naming the file and the cut. A failure
/// adds nothing; an empty file is a catalogue of no game.
ReadResult GetGameList_CLOUD(GameStore& store, Logger& logger, std::u16string_view catalogPath,
                             std::optional<std::uint8_t> mask = std::nullopt);

}  // namespace tsb
