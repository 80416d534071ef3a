// The listening socket of a server: made, bound and listening here, then
// handed to the HTTP server that accepts on it.
#pragma once

#include <cstdint>
#include <string>

namespace tsb {

/// How many connections the system keeps waiting for the server to accept
/// them. A burst of clients connecting at once (a page that loads its
/// icons, a benchmark) fits; with too small a queue the system drops their
/// connection requests and each client waits for its own retry, a second
/// and more.
inline constexpr int kListenBacklog = 1024;

/// Opens a TCP socket listening on `address` (a numeric IPv4 or IPv6
/// address, or a name of this machine) and `port` (0 picks a free one), with
/// a queue of kListenBacklog connections. The socket refuses to share its
/// port: a second server bound to an address and port in use fails instead
/// of splitting the connections with the first. On POSIX systems the port
/// can still be bound again at once after a server stopped (connections left
/// in TIME_WAIT do not block it); on Windows no other socket may bind it
/// while this one lives. Connections accepted from it send small writes at
/// once, without waiting to gather more (TCP_NODELAY).
///
/// On success stores the native socket handle in `socket` and the port it
/// listens on in `boundPort` and returns true; the caller owns the socket.
/// False when the address does not resolve or no socket could be bound.
bool OpenListeningSocket(const std::string& address, int port, std::uintptr_t& socket,
                         int& boundPort);

}  // namespace tsb
