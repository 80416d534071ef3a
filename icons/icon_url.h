// The "ico" URL of each game in the game list.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/diskless_kind.h"
#include "catalog/game_catalog.h"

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

/// As above, with the code page of the id's narrow form (IconUrlIdCodePage)
/// given by a caller that builds many URLs, so that it is looked up once.
bool BuildIconUrl(const StoredGame& record, DisklessKind kind, const IconUrlOptions& options,
                  std::uint32_t idCodePage, std::string& url);

/// The code page in which a non-ASCII id goes into the URL: the file
/// system's, with the ANSI code page resolved to its number.
std::uint32_t IconUrlIdCodePage();

}  // namespace tsb
