// Listening sockets on POSIX systems.
#include "platform/listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/posix/handles.h"

#ifdef _WIN32
#error "listen_socket_posix.cpp belongs to the POSIX backend"
#endif

namespace tsb {

namespace {

struct AddressListFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

/// The port a bound socket listens on; -1 when it cannot be told.
int PortOf(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return -1;
}

/// A socket of `entry`'s kind, bound to its address and listening; -1 when
/// it cannot be made.
int ListenOn(const addrinfo& entry) {
  posix::Fd fd(::socket(entry.ai_family, entry.ai_socktype | SOCK_CLOEXEC, entry.ai_protocol));
  if (!fd.valid()) return -1;
  const int yes = 1;
  const int no = 0;
  // SO_REUSEADDR lets a restarted server bind over connections in TIME_WAIT
  // but, unlike SO_REUSEPORT, never a port that a live socket listens on.
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Accepted connections take this over from the listening socket.
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  // "::" takes IPv4 clients too, as a dual-stack listener.
  if (entry.ai_family == AF_INET6) {
    ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
  }
  if (::bind(fd.get(), entry.ai_addr, entry.ai_addrlen) != 0 ||
      ::listen(fd.get(), kListenBacklog) != 0) {
    return -1;
  }
  return fd.Release();
}

}  // namespace

bool OpenListeningSocket(const std::string& address, int port, std::uintptr_t& socket,
                         int& boundPort) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) return false;
  std::unique_ptr<addrinfo, AddressListFree> list(found);
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    posix::Fd fd(ListenOn(*entry));
    if (!fd.valid()) continue;
    const int listening = PortOf(fd.get());
    if (listening <= 0) continue;
    boundPort = listening;
    socket = static_cast<std::uintptr_t>(fd.Release());
    return true;
  }
  return false;
}

}  // namespace tsb
