// Finds the installed diskless system and runs its reader.
//
// One operation per system: look for the vendor's client program among the
// running processes (or at the vendor's fixed install path), find the
// catalogue file beside it, record the program path in the store, and read
// the catalogue. The chain runs them in the order nds, icafe8, cloud, eyoo,
// wz and stops at the first that succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/eyoo_icon_library.h"
#include "catalog/game_store.h"
#include "log/logger.h"

namespace tsb {

/// Settings of the catalogue readers.
struct CatalogOptions {
  /// The "cloud" catalogue's mask byte; when absent it is derived from the
  /// file's first byte (every file starts with a game entry, tag 10).
  std::optional<std::uint8_t> cloudMask;
};

/// What the detection operations read and fill.
struct DetectionContext {
  GameStore& store;
  EyooIconLibrary& eyooIcons;
  Logger& logger;
  std::u16string hostDir;  ///< the "wz" export tool lives in hostDir\tools
  CatalogOptions options;
};

bool UpdateGameList_NDS(DetectionContext& context);
bool UpdateGameList_ICAFE8(DetectionContext& context);
bool UpdateGameList_CLOUD(DetectionContext& context);
bool UpdateGameList_EYOO(DetectionContext& context);
bool UpdateGameList_WZ(DetectionContext& context);

/// Runs the five operations in chain order, stopping at the first that
/// returns true. Returns that kind's text (kKindNds, ...) or nullptr. Does
/// not set the store's current kind; the caller does, once.
const char* RunDetectionChain(DetectionContext& context);

}  // namespace tsb
