// The one bound on every kind's hot list, whether a reader takes it from a
// vendor file or the online sources from a web service.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "log/logger.h"

namespace tsb {

/// The most entries a hot list keeps: far more games than any cafe offers.
/// A source that lists more (a menu of millions of empty ids fits in a few
/// kilobytes of archive, a web page in a few megabytes) has the rest
/// dropped, with a log line, so that no "/hot" answer copies an unbounded
/// list.
inline constexpr std::size_t kMaxHotGames = 65536;

/// Appends `id` to `list` unless it already holds kMaxHotGames entries; then
/// only counts it in `dropped`.
void AppendBounded(std::vector<std::string>& list, std::string_view id, std::size_t& dropped);

/// Logs, as an error of `tag`, that a hot list of `total` entries was cut to
/// kMaxHotGames.
void LogHotListCut(Logger& logger, const char* tag, std::size_t total);

}  // namespace tsb
