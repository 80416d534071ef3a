// Accepted connections on POSIX systems.
#include "platform/connection_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>


#include "platform/posix/handles.h"

#ifdef _WIN32
#error "connection_socket_posix.cpp belongs to the POSIX backend"
#endif

namespace tsb {

std::int64_t ReceiveFromConnection(std::uintptr_t socket, void* buffer, std::size_t size) {
  const int fd = static_cast<int>(socket);
  const ssize_t received = posix::RetryOnEintr([&] { return ::recv(fd, buffer, size, 0); });
  return received < 0 ? -1 : static_cast<std::int64_t>(received);
}

bool SendToConnection(std::uintptr_t socket, std::string_view first, std::string_view second) {
  const int fd = static_cast<int>(socket);
  while (!first.empty() || !second.empty()) {
    iovec parts[2];
    msghdr message{};
    message.msg_iov = parts;
    if (!first.empty()) {
      parts[message.msg_iovlen++] = {const_cast<char*>(first.data()), first.size()};
    }
    if (!second.empty()) {
      parts[message.msg_iovlen++] = {const_cast<char*>(second.data()), second.size()};
    }
    // MSG_NOSIGNAL: a peer that went away gives EPIPE here, not SIGPIPE.
    const ssize_t sent =
        posix::RetryOnEintr([&] { return ::sendmsg(fd, &message, MSG_NOSIGNAL); });
    if (sent <= 0) return false;
    std::size_t done = static_cast<std::size_t>(sent);
    const std::size_t fromFirst = done < first.size() ? done : first.size();
    first.remove_prefix(fromFirst);
    second.remove_prefix(done - fromFirst);
  }
  return true;
}

bool WaitForConnectionData(std::uintptr_t socket, int milliseconds) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  const int ready = posix::RetryOnEintr([&] { return ::poll(&entry, 1, milliseconds); });
  return ready > 0;
}

void ShutdownConnection(std::uintptr_t socket) {
  ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void CloseConnection(std::uintptr_t socket) {
  ::close(static_cast<int>(socket));
}

}  // namespace tsb
