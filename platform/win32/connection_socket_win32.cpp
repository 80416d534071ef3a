// Accepted connections on Windows.
#ifndef _WIN32
#error "connection_socket_win32.cpp belongs to the Win32 backend"
#endif

#include <winsock2.h>
#include <ws2tcpip.h>

#include <limits>

#include "platform/connection_socket.h"

namespace tsb {

namespace {

/// Winsock takes lengths as 32-bit values; longer pieces go in turns.
constexpr std::size_t kLargestPiece = std::numeric_limits<int>::max();

ULONG PieceLength(std::size_t size) {
  return static_cast<ULONG>(size < kLargestPiece ? size : kLargestPiece);
}

}  // namespace

std::int64_t ReceiveFromConnection(std::uintptr_t socket, void* buffer, std::size_t size) {
  const int received = ::recv(static_cast<SOCKET>(socket), static_cast<char*>(buffer),
                              static_cast<int>(PieceLength(size)), 0);
  return received == SOCKET_ERROR ? -1 : received;
}

bool SendToConnection(std::uintptr_t socket, std::string_view first, std::string_view second) {
  while (!first.empty() || !second.empty()) {
    WSABUF parts[2];
    DWORD count = 0;
    if (!first.empty()) {
      parts[count++] = {PieceLength(first.size()), const_cast<char*>(first.data())};
    }
    if (!second.empty()) {
      parts[count++] = {PieceLength(second.size()), const_cast<char*>(second.data())};
    }
    DWORD sent = 0;
    if (::WSASend(static_cast<SOCKET>(socket), parts, count, &sent, 0, nullptr, nullptr) != 0 ||
        sent == 0) {
      return false;
    }
    const std::size_t fromFirst = sent < first.size() ? sent : first.size();
    first.remove_prefix(fromFirst);
    second.remove_prefix(sent - fromFirst);
  }
  return true;
}

bool WaitForConnectionData(std::uintptr_t socket, int milliseconds) {
  WSAPOLLFD entry{static_cast<SOCKET>(socket), POLLRDNORM, 0};
  return ::WSAPoll(&entry, 1, milliseconds) > 0;
}

void ShutdownConnection(std::uintptr_t socket) {
  ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
  // A receive already blocked in another thread does not return for the
  // shutdown alone; cancelling the socket's pending operations ends it.
  ::CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

void CloseConnection(std::uintptr_t socket) {
  ::closesocket(static_cast<SOCKET>(socket));
}

}  // namespace tsb
