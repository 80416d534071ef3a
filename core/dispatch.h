// Request dispatch: the route handler that picks one endpoint per request.
#pragma once

#include <cstdint>

#include "core/host_api.h"
#include "core/plugin_state.h"

namespace tsb {

/// The route handler: skips "/TitleShelfBridge" (17 characters) and picks the
/// endpoint by a case-insensitive prefix of the rest, in the order "/list",
/// "/ico", "/hot", "/steamtq_list". A shorter URL or no match sends nothing
/// and gives true. Never throws: a failure inside an endpoint is logged and,
/// when nothing was sent yet, answered with that endpoint's failure body.
bool OnHttpRequest(PluginState& state, IHttpSession* session, http_verb verb, const char* url,
                   std::uint64_t length) noexcept;

}  // namespace tsb
