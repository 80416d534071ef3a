// Options of a server's listening socket, set before it is bound.
#pragma once

#include <cstdint>

namespace tsb {

/// Makes `socket` (a native socket handle) refuse to share its port: a
/// second server bound to an address and port in use fails instead of
/// splitting the connections with the first. On POSIX systems the port can
/// still be bound again at once after a server stopped (connections left in
/// TIME_WAIT do not block it); on Windows no other socket may bind it while
/// this one lives.
void MakeListeningSocketExclusive(std::uintptr_t socket);

}  // namespace tsb
