// Listening socket options on POSIX systems.
#include "platform/listen_socket.h"

#include <sys/socket.h>

namespace tsb {

void MakeListeningSocketExclusive(std::uintptr_t socket) {
  // SO_REUSEADDR lets a restarted server bind over connections in TIME_WAIT
  // but, unlike SO_REUSEPORT, never a port that a live socket listens on.
  const int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace tsb
