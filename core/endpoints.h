// The four endpoints under "/TitleShelfBridge".
//
// Every endpoint reads its query values from the session, answers through
// exactly one SendResponse and returns true.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/game_store.h"
#include "core/host_api.h"
#include "core/json.h"
#include "core/plugin_state.h"
#include "icons/icon_url.h"

namespace tsb {

/// "/list": settles the kind on first use (concurrent first requests wait
/// for one detection), then serves every game of the catalogue.
bool OnGameList(PluginState& state, IHttpSession& session);
/// "/ico?id=..&diskless=..": the PNG icon of one game.
bool OnGameIcon(PluginState& state, IHttpSession& session);
/// "/hot?diskless=..": the recommended games of one kind.
bool OnHotGames(PluginState& state, IHttpSession& session);
/// The largest "applist.vdf" that "/steamtq_list" sends: far above the list
/// of any cafe's Steam library. A larger file is not read; its answer is the
/// read error with code 223 (file too large), so no request copies an
/// unbounded file.
inline constexpr std::uint64_t kMaxSteamAppListBytes = 16u * 1024 * 1024;

/// "/steamtq_list": the Steam "applist.vdf" of the host's Steam volume.
bool OnSteamAppList(PluginState& state, IHttpSession& session);

/// The "/list" success answer for the settled `kind`: every catalogue entry
/// in key order with its eight fields as UTF-8 and its "ico" URL. A field
/// that is not convertible to UTF-8 is sent as "". The text is the buffer
/// it was written into, sized from the catalogue up front.
JsonText BuildGameListAnswer(const GameStore& store, std::optional<DisklessKind> kind,
                             const IconUrlOptions& iconUrls);

}  // namespace tsb
