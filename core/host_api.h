// The host application's interfaces as the plug-in uses them.
//
// The host calls the plug-in through these classes, so their virtual tables
// must have the host's layout: the operations sit at fixed places, and
// placeholder operations (never called) fill the places in between. No
// virtual destructor is declared, because one would take table places of
// its own.
#pragma once

#include <cstdint>
#include <functional>

#include "core/route_handler.h"

namespace tsb {

/// The host's HTTP method enumeration; the plug-in treats all alike.
enum http_verb : std::int32_t {
  http_get = 0,
  http_post = 1,
  http_put = 2,
  http_delete = 3,
  http_head = 4,
  http_options = 5,
  http_patch = 6,
  http_other = 7,
};

/// The host names the volume holding the Steam folder.
struct VolumeInfo {
  std::uint64_t reserved = 0;  ///< not read by the plug-in
  char16_t root[260] = {};     ///< e.g. E:\ ; empty means no volume
};

/// The per-request session, valid only during the handler call.
class IHttpSession {
 public:
  virtual void Reserved0() = 0;
  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual void Reserved3() = 0;
  /// Fifth place. The host has taken the body when it returns; called at most
  /// once per request.
  virtual void SendResponse(std::int32_t status, const char* contentType, const void* body,
                            std::uint64_t length) = 0;
  virtual void Reserved5() = 0;
  virtual void Reserved6() = 0;
  virtual void Reserved7() = 0;
  /// Ninth place. The value (not zero-terminated; `*length` units) or null
  /// when absent. It stays readable until the handler returns.
  virtual const char* GetQueryValue(const char* name, std::uint64_t* length) = 0;

 protected:
  ~IHttpSession() = default;
};

/// The request handler: session, verb, URL beginning with
/// "/TitleShelfBridge", URL length. Host and plug-in share this type, so it
/// has the host's library layout: Microsoft's std::function (the default,
/// for hosts built with Microsoft's compiler), or, when the build option
/// TSB_HOST_MINGW_LIBSTDCXX is on, the std::function of a host built with
/// mingw-w64's own library (libstdc++).
#if TSB_HOST_MINGW_LIBSTDCXX
using RouteHandler = std::function<bool(IHttpSession*, http_verb, const char*, std::uint64_t)>;
#else
using RouteHandler = MsRouteHandler;
#endif

/// The host object handed to HearthliftInit.
class HostApi {
 public:
  virtual void Reserved0() = 0;
  virtual void Reserved1() = 0;
  /// Third place. The host fills the record.
  virtual void QueryVolume(VolumeInfo* volume) = 0;
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  virtual void Reserved6() = 0;
  /// Eighth place. The host copies the handler before returning and calls it
  /// for every request whose path begins with "/" and the route name.
  virtual std::int32_t RegisterRoute(const char* name, const RouteHandler& handler,
                                     std::int32_t flags) = 0;

 protected:
  ~HostApi() = default;
};

}  // namespace tsb
