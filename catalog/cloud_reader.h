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

#include "catalog/game_store.h"
#include "catalog/game_record.h"
#include "log/logger.h"

namespace tsb {

/// The tag every real catalogue starts with: field 1, length-delimited.
inline constexpr std::uint8_t kCloudGameTag = 10;

/// The mask of a file: `mask` when given, else the one that turns the first
/// byte into the game tag. An empty file gives 0.
std::uint8_t CloudMaskOf(std::span<const std::uint8_t> data, std::optional<std::uint8_t> mask);

/// XORs every byte with `mask`, in place (masking and unmasking alike).
void ApplyCloudMask(std::span<std::uint8_t> data, std::uint8_t mask);

/// Walks unmasked catalogue bytes and hands each game entry to `sink` as a
/// record whose `link` is "cgm://gid=<id>&runtype=0". Never fails.
void ParseCloudCatalog(std::span<const std::uint8_t> data, const GameRecordSink& sink);

/// Reads `catalogPath`, unmasks it and adds its games to the store. False,
/// with the error line "[GetGameList_CLOUD]read file failed(<code>)" and
/// nothing added, when the file cannot be read or kept changing while it was
/// read (a vendor rewriting it); an empty file is a catalogue of no game.
bool GetGameList_CLOUD(GameStore& store, Logger& logger, std::u16string_view catalogPath,
                       std::optional<std::uint8_t> mask = std::nullopt);

}  // namespace tsb
