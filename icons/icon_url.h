// The "ico" URL of each game in the game list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/diskless_kind.h"
#include "catalog/game_catalog.h"
#include "online/steam_library.h"

namespace tsb {

struct IconUrlOptions {
  /// Host of the icafe8 vendor's image service; empty: such games get the
  /// plug-in's own icon path instead.
  std::string icafe8ImageHost;
  /// Host of the Steam image CDN.
  std::string steamImageHost = "cdn.cloudflare.steamstatic.com";
};

/// Builds the icon URL of `record` for the settled kind `kind` into
/// `url` (at most 127 characters; a URL that does not fit is never cut into a
/// wrong one). Returns true when `url` holds a URL.
bool BuildIconUrl(const StoredGame& record, DisklessKind kind, const IconUrlOptions& options,
                  std::string& url);

/// The icon URLs of the games of a whole list: for each game what
/// BuildIconUrl gives, with the code page of the ids looked up once and the
/// Steam library folders of the catalogue's games searched together
/// (SteamAppIdFinder). The catalogue must not change while the object is
/// used.
class IconUrlBuilder {
 public:
  /// Without `kind` every Build gives false.
  IconUrlBuilder(const GameCatalog& catalog, std::optional<DisklessKind> kind,
                 const IconUrlOptions& options);

  /// BuildIconUrl(record, kind, options, url) for a game of the catalogue.
  bool Build(const StoredGame& record, std::string& url);

 private:
  std::optional<DisklessKind> kind_;
  IconUrlOptions options_;
  std::uint32_t idCodePage_;
  SteamAppIdFinder steam_;
};

/// The code page in which a non-ASCII id goes into the URL: the file
/// system's, with the ANSI code page resolved to its number.
std::uint32_t IconUrlIdCodePage();

}  // namespace tsb
