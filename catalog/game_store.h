// The in-memory store that every diskless reader fills and every endpoint
// reads: the game records by id, the client program paths by kind, the hot
// game lists and the settled kind.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/diskless_kind.h"
#include "catalog/game_catalog.h"
#include "catalog/game_record.h"

namespace tsb {

struct HotGameLists {
  std::vector<std::string> nds;   ///< ids
  std::vector<std::string> eyoo;  ///< names, UTF-8
  std::vector<std::string> wz;    ///< ids, UTF-8
};

class GameStore {
 public:
  /// Copies `record` whole under the key of its id, replacing an earlier one.
  void AddGame(const GameRecord& record) { catalog_.Add(record); }
  /// Moves every game of `games` in, as AddGame would add them in their key
  /// order; for a reader that collects a whole run before it adds anything.
  void AddGames(GameCatalog&& games) { catalog_.AddAll(std::move(games)); }
  /// The game whose id equals `id` exactly, or nullptr; valid until the next
  /// AddGame or AddGames.
  const StoredGame* FindGame(std::u16string_view id) const { return catalog_.Find(id); }
  const GameCatalog& Catalog() const { return catalog_; }

  /// The client program path of `kind`; empty for a kind never stored.
  const std::u16string& ProgramPath(DisklessKind kind) const {
    return programPaths_[static_cast<std::size_t>(kind)];
  }
  void SetProgramPath(DisklessKind kind, std::u16string_view path) {
    programPaths_[static_cast<std::size_t>(kind)] = path;
  }
  /// Takes every program path of `other`, for a store that reads the same
  /// catalogue again.
  void CopyProgramPaths(const GameStore& other) { programPaths_ = other.programPaths_; }

  HotGameLists& HotLists() { return hot_; }
  const HotGameLists& HotLists() const { return hot_; }

  /// The settled kind, or nullopt while none is. Set once, after the
  /// catalogue is complete, and published with release order so that a
  /// thread that sees the kind also sees the whole catalogue.
  std::optional<DisklessKind> CurrentKind() const {
    const std::uint8_t kind = currentKind_.load(std::memory_order_acquire);
    if (kind == kNoKind) return std::nullopt;
    return static_cast<DisklessKind>(kind);
  }
  void SetCurrentKind(DisklessKind kind) {
    currentKind_.store(static_cast<std::uint8_t>(kind), std::memory_order_release);
  }

 private:
  GameCatalog catalog_;
  static constexpr std::uint8_t kNoKind = 0xFF;

  std::array<std::u16string, kDisklessKindCount> programPaths_;
  HotGameLists hot_;
  std::atomic<std::uint8_t> currentKind_{kNoKind};
};

}  // namespace tsb
