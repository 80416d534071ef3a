// Starts the loopback HTTPS test server (tsb_https_test_server) for one test
// or benchmark and ends it again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tsb::test {

class HttpsServerProcess {
 public:
  /// Starts the server from the binary folder (or the program that
  /// TSB_HTTPS_TEST_SERVER names) with a fresh folder of its own and waits
  /// (at most 20 s) until it listens. ok() tells the outcome.
  HttpsServerProcess();
  /// Ends the server and removes its folder.
  ~HttpsServerProcess();
  HttpsServerProcess(const HttpsServerProcess&) = delete;
  HttpsServerProcess& operator=(const HttpsServerProcess&) = delete;

  bool ok() const { return port_ != 0; }
  /// Why the server is not running, for test messages.
  const std::string& problem() const { return problem_; }

  /// "127.0.0.1:<port>".
  std::string Host() const;
  /// "https://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;
  /// "127.0.0.1:<port>" of the server's silent port, which accepts
  /// connections and never answers (/silent/count counts them,
  /// /silent/release closes them).
  std::string SilentHost() const;
  /// Paths of the certificate authority that signed the server certificate
  /// and of an unrelated one, in the form this process's libcurl opens.
  const std::string& CaBundle() const { return caBundle_; }
  const std::string& OtherCaBundle() const { return otherCaBundle_; }

  /// Sets the body the server sends for `path` (e.g. "/yunChoicenessGameNew").
  void SetPage(std::string_view path, std::string_view body) const;
  /// Removes the page, so that `path` answers 404.
  void RemovePage(std::string_view path) const;

 private:
  std::u16string folder_;
  std::uint32_t processId_ = 0;
  std::uint16_t port_ = 0;
  std::uint16_t silentPort_ = 0;
  std::string caBundle_;
  std::string otherCaBundle_;
  std::string problem_;
};

}  // namespace tsb::test
