// The in-memory store that every diskless reader fills and every endpoint
// reads: the game records by id, the client program paths by kind, the hot
// game lists and the settled kind.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/game_catalog.h"
#include "catalog/game_record.h"

namespace tsb {

/// The five kind texts. CurrentDisklessKind always points at one of these.
inline constexpr const char* kKindNds = "nds";
inline constexpr const char* kKindIcafe8 = "icafe8";
inline constexpr const char* kKindCloud = "cloud";
inline constexpr const char* kKindEyoo = "eyoo";
inline constexpr const char* kKindWz = "wz";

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

  /// The client program path of `kind`; empty for a kind never stored. A
  /// lookup never adds an entry.
  std::u16string ProgramPath(std::string_view kind) const;
  void SetProgramPath(std::string_view kind, std::u16string_view path);
  /// Takes every program path of `other`, for a store that reads the same
  /// catalogue again.
  void CopyProgramPaths(const GameStore& other) { programPaths_ = other.programPaths_; }

  HotGameLists& HotLists() { return hot_; }
  const HotGameLists& HotLists() const { return hot_; }

  /// The settled kind (one of the kKind texts) or nullptr. Set once, after
  /// the catalogue is complete, and published with release order so that a
  /// thread that sees the kind also sees the whole catalogue.
  const char* CurrentKind() const { return currentKind_.load(std::memory_order_acquire); }
  void SetCurrentKind(const char* kind) { currentKind_.store(kind, std::memory_order_release); }

 private:
  GameCatalog catalog_;
  std::map<std::string, std::u16string, std::less<>> programPaths_;
  HotGameLists hot_;
  std::atomic<const char*> currentKind_{nullptr};
};

}  // namespace tsb
