// The development host's request log: one line per request on standard
// error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tsb::devhost {

/// The line for one answered request, without line end:
/// "GET /TitleShelfBridge/list 200 52714 bytes 1.3 ms". The target (path and
/// query as received) is cut after 300 bytes, and bytes outside printable
/// ASCII are written as %XX, so that no request can forge or garble lines.
std::string RequestLogLine(std::string_view method, std::string_view target, int status,
                           std::size_t bytes, double milliseconds);

}  // namespace tsb::devhost
