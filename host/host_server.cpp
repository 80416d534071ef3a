// The development host's connection loop and its stream.
#include "host/host_server.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/connection_socket.h"

namespace tsb::devhost {

namespace {

/// Bytes taken from the system at once; a request line and its headers fit
/// in one receive.
constexpr std::size_t kReceiveBuffer = 16 * 1024;
/// Answers up to this size (headers and body) are gathered and sent at once;
/// a larger body goes out in one send together with the headers before it,
/// uncopied.
constexpr std::size_t kGatherLimit = 64 * 1024;

/// One connection's bytes for cpp-httplib, kept from request to request:
/// bytes received beyond one request wait for the next, and what the
/// library writes is held until Flush, so that an answer leaves in one send.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(std::uintptr_t socket, int readTimeoutMilliseconds)
      : socket_(socket),
        readTimeoutMilliseconds_(readTimeoutMilliseconds),
        received_(std::make_unique<char[]>(kReceiveBuffer)) {}

  bool is_readable() const override {
    return begin_ < end_ || WaitForConnectionData(socket_, readTimeoutMilliseconds_);
  }
  bool is_writable() const override { return !failed_; }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      // What the library wrote before it waits for more of the request (an
      // interim "100 Continue") goes out first: the client may wait for it.
      if (!Flush()) return -1;
      // A large read goes straight to the caller's memory.
      if (size >= kReceiveBuffer) return Received(ReceiveFromConnection(socket_, ptr, size));
      const std::int64_t received = ReceiveFromConnection(socket_, received_.get(), kReceiveBuffer);
      if (received <= 0) return Received(received);
      begin_ = 0;
      end_ = static_cast<std::size_t>(received);
    }
    const std::size_t taken = std::min(size, end_ - begin_);
    std::memcpy(ptr, received_.get() + begin_, taken);
    begin_ += taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (failed_) return -1;
    if (pending_.size() + size <= kGatherLimit) {
      pending_.append(ptr, size);
    } else {
      failed_ = !SendToConnection(socket_, pending_, std::string_view(ptr, size));
      pending_.clear();
      if (failed_) return -1;
    }
    return static_cast<ssize_t>(size);
  }

  // The library asks for the connection's addresses on every request, to
  // fill request fields that the host never reads: they stay empty.
  void get_remote_ip_and_port(std::string& /*ip*/, int& /*port*/) const override {}
  void get_local_ip_and_port(std::string& /*ip*/, int& /*port*/) const override {}
  socket_t socket() const override { return static_cast<socket_t>(socket_); }

  /// Sends what the library wrote since the last Flush; false when this or
  /// an earlier send failed.
  bool Flush() {
    if (!failed_ && !pending_.empty()) {
      failed_ = !SendToConnection(socket_, pending_, std::string_view());
    }
    pending_.clear();
    return !failed_;
  }

 private:
  static ssize_t Received(std::int64_t count) { return static_cast<ssize_t>(count); }

  std::uintptr_t socket_;
  int readTimeoutMilliseconds_;
  std::unique_ptr<char[]> received_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string pending_;
  bool failed_ = false;
};

}  // namespace

void HostServer::Adopt(std::uintptr_t socket) {
  svr_sock_ = static_cast<socket_t>(socket);
}

void HostServer::StopServing() {
  stop();
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  stopping_ = true;
  for (std::uintptr_t socket : connections_) ShutdownConnection(socket);
}

bool HostServer::Register(std::uintptr_t socket) {
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  if (stopping_) return false;
  connections_.push_back(socket);
  return true;
}

void HostServer::Unregister(std::uintptr_t socket) {
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  auto found = std::find(connections_.begin(), connections_.end(), socket);
  if (found == connections_.end()) return;
  *found = connections_.back();
  connections_.pop_back();
}

bool HostServer::process_and_close_socket(socket_t sock) {
  const auto socket = static_cast<std::uintptr_t>(sock);
  bool served = false;
  if (Register(socket)) {
    // The library gave the connection its read timeout as the socket's
    // receive timeout: a connection that waits that long for its next
    // request, or for the rest of one, is closed.
    const int readTimeout =
        static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
    ConnectionStream stream(socket, readTimeout);
    for (std::size_t count = 1; svr_sock_ != INVALID_SOCKET; ++count) {
      const bool last = count >= keep_alive_max_count_;
      bool clientCloses = false;
      served = process_request(stream, last, clientCloses, nullptr);
      served = stream.Flush() && served;
      if (!served || clientCloses || last) break;
    }
    Unregister(socket);
  }
  ShutdownConnection(socket);
  CloseConnection(socket);
  return served;
}

}  // namespace tsb::devhost
