// Finds the icon image of one game of one diskless kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/eyoo_icon_library.h"
#include "catalog/game_store.h"
#include "icons/icon_folders.h"
#include "log/logger.h"

namespace tsb {

struct IconContext {
  const GameStore& store;
  const EyooIconLibrary& eyooIcons;
  Logger& logger;
  std::u16string_view cacheRoot;  ///< CacheRoot of the entry function, kept by the caller
  /// The icon folders kept for `store` and `cacheRoot`, used once the
  /// store's kind is settled; null: every request makes its own.
  IconFolders* folders = nullptr;
};

/// Fills `out` with the icon bytes of game `id` of `kind` (ASCII letters of
/// the kind compared without case). Every icon is sent as "image/png".
/// Returns true when `out` holds the icon; otherwise `out` is empty.
bool GetGameIconPath(IconContext& context, std::string_view id, std::string_view kind,
                     std::vector<std::uint8_t>& out);

}  // namespace tsb
