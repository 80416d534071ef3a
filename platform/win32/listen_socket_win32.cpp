// Listening sockets on Windows.
#ifndef _WIN32
#error "listen_socket_win32.cpp belongs to the Win32 backend"
#endif

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <mutex>

#include "platform/listen_socket.h"

namespace tsb {

namespace {

struct AddressListFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

/// The port a bound socket listens on; -1 when it cannot be told.
int PortOf(SOCKET socket) {
  sockaddr_storage address{};
  int size = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return -1;
}

/// A socket of `entry`'s kind, bound to its address and listening;
/// INVALID_SOCKET when it cannot be made.
SOCKET ListenOn(const addrinfo& entry) {
  SOCKET socket = ::WSASocketW(entry.ai_family, entry.ai_socktype, entry.ai_protocol, nullptr, 0,
                               WSA_FLAG_NO_HANDLE_INHERIT | WSA_FLAG_OVERLAPPED);
  if (socket == INVALID_SOCKET) return INVALID_SOCKET;
  const BOOL yes = TRUE;
  const BOOL no = FALSE;
  auto option = [socket](int level, int name, const BOOL& value) {
    ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
  };
  // SO_REUSEADDR would let another program take over the port on Windows;
  // SO_EXCLUSIVEADDRUSE keeps every other socket off it.
  option(SOL_SOCKET, SO_EXCLUSIVEADDRUSE, yes);
  // Accepted connections take this over from the listening socket.
  option(IPPROTO_TCP, TCP_NODELAY, yes);
  // "::" takes IPv4 clients too, as a dual-stack listener.
  if (entry.ai_family == AF_INET6) option(IPPROTO_IPV6, IPV6_V6ONLY, no);
  if (::bind(socket, entry.ai_addr, static_cast<int>(entry.ai_addrlen)) != 0 ||
      ::listen(socket, kListenBacklog) != 0) {
    ::closesocket(socket);
    return INVALID_SOCKET;
  }
  return socket;
}

}  // namespace

bool OpenListeningSocket(const std::string& address, int port, std::uintptr_t& socket,
                         int& boundPort) {
  // Winsock counts its users; this one stays for the life of the process.
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) return false;
  std::unique_ptr<addrinfo, AddressListFree> list(found);
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    const SOCKET listening = ListenOn(*entry);
    if (listening == INVALID_SOCKET) continue;
    const int listeningPort = PortOf(listening);
    if (listeningPort <= 0) {
      ::closesocket(listening);
      continue;
    }
    boundPort = listeningPort;
    socket = static_cast<std::uintptr_t>(listening);
    return true;
  }
  return false;
}

}  // namespace tsb
