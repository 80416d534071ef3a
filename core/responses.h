// The fixed parts of every answer: content types, the failure bodies and
// their statuses.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/host_api.h"

namespace tsb {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
inline constexpr const char* kPngContentType = "image/png";

inline constexpr std::int32_t kStatusOk = 200;
inline constexpr std::int32_t kStatusNotFound = 404;

/// "/list" when no diskless system is found; sent with status 200.
inline constexpr std::string_view kBodyGameListFailed =
    "{\"code\":1,\"msg\":\"\xE8\x8E\xB7\xE5\x8F\x96\xE6\xB8\xB8\xE6\x88\x8F\xE5\x88\x97\xE8\xA1\xA8"
    "\xE5\xA4\xB1\xE8\xB4\xA5\"}";
/// A required query parameter is missing or empty; sent with status 404.
inline constexpr std::string_view kBodyBadParameter =
    "{\"code\":1,\"msg\":\"\xE5\x8F\x82\xE6\x95\xB0\xE9\x94\x99\xE8\xAF\xAF\"}";
/// No icon, or no hot list for the kind; sent with status 404.
inline constexpr std::string_view kBodyNotFound = "{\"code\":1,\"msg\":\"Not Found\"}";
/// The host names no Steam volume; sent with status 200.
inline constexpr std::string_view kBodyNoVolume = "{\"code\":1,\"msg\":\"Not Found volume\"}";
/// The Steam application list cannot be read: the body
/// {"code":%d,"msg":"read applist error"} with the Windows error code is
/// formatted into this many bytes and sent with status 200.
inline constexpr std::size_t kReadErrorBodyCapacity = 64;

/// The success message of the envelope.
inline constexpr const char* kMessageOk = "OK";

/// Sends `body` with `status` and the JSON content type.
inline void SendJson(IHttpSession& session, std::int32_t status, std::string_view body) {
  session.SendResponse(status, kJsonContentType, body.data(), body.size());
}

}  // namespace tsb
