// The bound on the hot lists that readers take from vendor files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "log/logger.h"

namespace tsb {

/// Appends `id` to `list` unless it already holds kMaxHotGames entries (see
/// game_store.h); then only counts it in `*dropped`.
void AppendBounded(std::vector<std::string>& list, std::string_view id, std::size_t& dropped);

/// Logs, as an error of `tag`, that a hot list of `total` entries was cut to
/// kMaxHotGames.
void LogHotListCut(Logger& logger, const char* tag, std::size_t total);

}  // namespace tsb
