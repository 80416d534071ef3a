// The development host: plays the Hearthlift host application for the
// plug-in.
//
// It hands the plug-in a HostApi with the host's virtual-table layout,
// serves HTTP on a loopback address with cpp-httplib, routes every path under
// the registered route to the plug-in's handler with the raw URL, gives the
// handler URL-decoded query values, and sends exactly what the handler sent
// (or 404 when it sent nothing). "/" serves a small front-end page.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/host_api.h"
#include "platform/sync.h"

namespace tsb::devhost {

/// The host object handed to HearthliftInit.
class DevHostApi final : public HostApi {
 public:
  explicit DevHostApi(std::u16string steamVolume) : steamVolume_(std::move(steamVolume)) {}

  void Reserved0() override {}
  void Reserved1() override {}
  void QueryVolume(VolumeInfo* volume) override;
  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}
  void Reserved6() override {}
  std::int32_t RegisterRoute(const char* name, const RouteHandler& handler,
                             std::int32_t flags) override;

  /// "/" and the registered route name; empty before a registration.
  std::string RoutePrefix() const;
  /// Calls the registered handler; false when there is none.
  bool Dispatch(IHttpSession* session, http_verb verb, const char* url, std::uint64_t length);

 private:
  std::u16string steamVolume_;
  mutable SharedMutex mutex_;
  std::string routePrefix_;
  RouteHandler handler_;
};

struct ServerOptions {
  std::string listenAddress = "127.0.0.1";
  int port = 8080;  ///< 0 picks a free port
  /// When set, every request under the route gets these bytes (status 200,
  /// JSON) instead of the plug-in's answer: the peer of the benchmarks.
  std::optional<std::string> fixedBody;
  /// When not empty, every request under the route gets the bytes of the
  /// file in this folder that its path names (FixedFileFor), read at each
  /// request (status 200, JSON), or 404 when there is none.
  std::u16string fixedDir;
  /// One line per request on standard error (RequestLogLine).
  bool logRequests = true;
};

/// The HTTP server in front of a DevHostApi.
class DevServer {
 public:
  DevServer(DevHostApi& api, ServerOptions options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  /// Binds the listening socket (OpenListeningSocket), which shares its port
  /// with no other and queues many connections at once. Returns the port, or
  /// -1 with the reason in `*problem`.
  int Bind(std::string* problem);
  /// Serves until Stop is called (from another thread). False when serving
  /// could not start.
  bool Serve();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The embedded front-end page.
extern const char kIndexHtml[];

}  // namespace tsb::devhost
