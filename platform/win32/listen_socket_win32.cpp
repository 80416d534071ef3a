// Listening socket options on Windows.
#include <winsock2.h>

#include "platform/listen_socket.h"

namespace tsb {

void MakeListeningSocketExclusive(std::uintptr_t socket) {
  // SO_REUSEADDR would let another program take over the port on Windows;
  // SO_EXCLUSIVEADDRUSE keeps every other socket off it.
  const BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof(yes));
}

}  // namespace tsb
