// A connection that a server accepted: receiving, sending and its end, on
// the native socket handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tsb {

/// Receives up to `size` bytes into `buffer`. Blocks until some arrive, the
/// peer closes its side or the socket's receive timeout (SO_RCVTIMEO) runs
/// out. Gives the number of bytes, 0 when the peer closed, -1 on an error or
/// a timeout.
std::int64_t ReceiveFromConnection(std::uintptr_t socket, void* buffer, std::size_t size);

/// Sends the bytes of `first` and then those of `second` (either may be
/// empty) with as few system calls as the system allows: both in one
/// gathered send, again for what it did not take. False on an error, a
/// closed peer (never a signal) or when the socket's send timeout ran out.
bool SendToConnection(std::uintptr_t socket, std::string_view first, std::string_view second);

/// Whether bytes can be received within `milliseconds` (or the peer closed).
bool WaitForConnectionData(std::uintptr_t socket, int milliseconds);

/// Ends both directions of the connection: a thread blocked receiving on it
/// returns at once. The handle stays open.
void ShutdownConnection(std::uintptr_t socket);

/// Closes the handle.
void CloseConnection(std::uintptr_t socket);

}  // namespace tsb
