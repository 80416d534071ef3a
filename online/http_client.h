// HTTPS GET over libcurl's easy interface, with a pool of reusable handles.
//
// `HttpGet` runs one GET on a handle taken from a `CurlHandlePool`; the
// handle goes back to the pool afterwards, so later requests to the same
// server reuse its open connection and resolved host names. Any number of
// threads may call it at once: the pool's mutex is held only while a handle
// is taken or returned, never during a transfer. libcurl's global
// initialisation must have happened before the first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsb {

/// libcurl's transfer-information callback: the data pointer of the
/// request, the bytes to download and downloaded, to upload and uploaded.
/// A non-zero result ends the transfer.
using HttpProgressCallback = int (*)(void* data, std::int64_t downloadTotal,
                                     std::int64_t downloadNow, std::int64_t uploadTotal,
                                     std::int64_t uploadNow);

/// What ended a failed transfer, in the terms a technician acts on.
enum class HttpFailure {
  kNone,                   ///< the transfer completed (whatever its status)
  kNoHandle,               ///< no easy handle could be made
  kNameNotResolved,        ///< the host name (or the proxy's) did not resolve
  kConnectionRefused,      ///< nothing accepted the connection
  kNoAnswer,               ///< a time limit passed; `timeLimitMs` says which
  kCertificateNotTrusted,  ///< the server's certificate failed verification
  kCaBundleUnreadable,     ///< the CA bundle file could not be read
  kTlsFailed,              ///< the TLS handshake failed otherwise
  kBodyTooLarge,           ///< the body or header lines passed their limit
  kOther,                  ///< any other failure; see `message`
};

/// What HttpGet tells about a transfer beyond its result code, when asked.
struct HttpTransferInfo {
  HttpFailure failure = HttpFailure::kNone;
  /// libcurl's own words for a failure (empty when it gave none).
  std::string message;
  /// For kNoAnswer: the limit that passed, the connection limit while the
  /// connection (its TLS handshake included) was not made, else the total.
  long timeLimitMs = 0;
};

/// The record of one call. Zero it (value-initialise) and set what is needed.
struct HttpRequest {
  /// libcurl's result code of the transfer (0 is success); written by HttpGet.
  std::int32_t result = 0;
  /// Receives the response body; emptied at the start of each call.
  std::string* body = nullptr;
  /// Receives the response header lines as they arrive, line ends included.
  std::string* headers = nullptr;
  /// When set, progress reporting is switched on and this is called with the
  /// transfer's progress and `progressData`.
  HttpProgressCallback progressCallback = nullptr;
  void* progressData = nullptr;
  /// Request header lines ("Name: value"), sent in list order.
  const std::vector<std::string>* requestHeaders = nullptr;
  /// Non-zero: libcurl follows redirects.
  std::int32_t followRedirects = 0;
  /// When set, receives what ended the transfer; libcurl then also writes
  /// its error message into a buffer of the call.
  HttpTransferInfo* info = nullptr;
};

/// The most bytes of a response body that HttpGet takes: far above any page
/// of the web services read here, far below what would strain the host. A
/// longer body ends the transfer as a failure (libcurl's write error).
inline constexpr std::size_t kMaxResponseBodyBytes = 8u * 1024 * 1024;
/// The most bytes of response header lines one transfer takes (those of
/// every response, redirects included); more end it the same way.
inline constexpr std::size_t kMaxResponseHeaderBytes = 1024u * 1024;

/// A stack of idle easy handles: the handle returned last is taken first.
/// Handles are created on demand and kept (with their connections) until the
/// pool is destroyed, so the pool holds as many handles as transfers have
/// ever run at once.
class CurlHandlePool {
 public:
  CurlHandlePool();
  /// Cleans up every idle handle. No transfer may be running.
  ~CurlHandlePool();
  CurlHandlePool(const CurlHandlePool&) = delete;
  CurlHandlePool& operator=(const CurlHandlePool&) = delete;

  /// File of CA certificates that transfers trust in place of the system's
  /// store (empty: the system's store). Set before the first transfer.
  void SetCaBundle(std::string caBundle);

  /// The handles and settings; defined with HttpGet.
  struct State;

 private:
  friend std::int32_t HttpGet(CurlHandlePool& pool, const char* url, HttpRequest& request);
  friend struct CurlPoolAccess;
  std::unique_ptr<State> state_;
};

/// GETs `url` (zero-terminated) with a pooled handle. Returns -1 when no handle
/// could be obtained; 0 when the transfer failed (libcurl's code is then in
/// `request.result` and the body holds whatever arrived); otherwise the
/// HTTP status of the response, whatever it is, with the body as received.
/// A body longer than kMaxResponseBodyBytes (or header lines longer than
/// kMaxResponseHeaderBytes) ends the transfer: 0, with libcurl's write error
/// in `request.result` and at most the limit of the body kept.
/// TLS peer and host verification are always on. Response header lines are
/// also written to the debugger output. When `request.info` is set it is
/// filled on every return, kNone for a completed transfer.
std::int32_t HttpGet(CurlHandlePool& pool, const char* url, HttpRequest& request);

/// Where transfers take the certificates they trust when no CA bundle is
/// set: libcurl's built-in CA file (or else folder); empty when that is the
/// system's certificate store, as with Windows' TLS.
std::string BuiltInCaBundle();

}  // namespace tsb
