// What the tests of the web hot lists change: the pause after a failed
// fetch and the wait for a fetch another call runs, so that a test sees
// either without waiting for the real ones. Production code never calls it.
#pragma once

#include <cstdint>

#include "online/hot_games.h"

namespace tsb::online_testing {

/// Replaces kHotFetchRetryPauseMs and kHotFetchShareWaitMs for `sources`.
/// Set before the first call.
void SetFetchTiming(OnlineSources& sources, std::uint64_t retryPauseMs, std::uint64_t shareWaitMs);

}  // namespace tsb::online_testing
