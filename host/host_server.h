// The development host's HTTP server: cpp-httplib's request parsing, routing
// and answers over a connection loop of the host's own.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace tsb::devhost {

/// cpp-httplib's server, serving each accepted connection with one buffered
/// stream for all its requests instead of the library's per-request one:
/// a request costs one receive and its answer one send (the library polls
/// before every receive and send, sends the headers and the body apart and
/// asks the system for both addresses of the connection on every request,
/// which the host never reads).
/// A connection carries up to the keep-alive count of requests; one that
/// waits longer than the read timeout for its next request is closed. The
/// library's thread pool still serves the connections, one thread each.
class HostServer final : public httplib::Server {
 public:
  /// Serves on `socket` from listen_after_bind on; the server closes it when
  /// it stops.
  void Adopt(std::uintptr_t socket);
  /// Stops accepting connections and ends the open ones, so that threads
  /// waiting for a connection's next request return at once.
  void StopServing();

 private:
  bool process_and_close_socket(socket_t sock) override;
  /// Notes an open connection; false once the server is stopping.
  bool Register(std::uintptr_t socket);
  void Unregister(std::uintptr_t socket);

  std::mutex connectionsMutex_;
  std::vector<std::uintptr_t> connections_;
  bool stopping_ = false;
};

}  // namespace tsb::devhost
