// HTTPS GET over libcurl's easy interface, with a pool of reusable handles.
//
// `HttpGet` runs one GET on a handle taken from a `CurlHandlePool`; the
// handle goes back to the pool afterwards, so later requests to the same
// server reuse its open connection and resolved host names. Any number of
// threads may call it at once: the pool's mutex is held only while a handle
// is taken or returned, never during a transfer. libcurl's global
// initialisation must have happened before the first call.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tsb {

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
  curl_xferinfo_callback progressCallback = nullptr;
  void* progressData = nullptr;
  /// Request header lines ("Name: value"), sent in list order.
  const std::vector<std::string>* requestHeaders = nullptr;
  /// Non-zero: libcurl follows redirects.
  std::int32_t followRedirects = 0;
  /// The easy handle the call used (written by HttpGet); lets tests see
  /// which pooled handle served a request.
  const void* usedHandle = nullptr;
};

/// One option as HttpGet set it: the option and its value for a number
/// option, or 1 / 0 for a pointer option that was set to something / null.
struct HttpOptionRecord {
  CURLoption option;
  long value;
};

/// The most bytes of a response body that HttpGet takes: far above any page
/// of the web services read here, far below what would strain the host. A
/// longer body ends the transfer as a failure (libcurl's write error).
inline constexpr std::size_t kMaxResponseBodyBytes = 8u * 1024 * 1024;
/// The most bytes of response header lines one transfer takes (those of
/// every response, redirects included); more end it the same way.
inline constexpr std::size_t kMaxResponseHeaderBytes = 1024u * 1024;

/// Time limits of a transfer in milliseconds.
struct HttpTimeLimits {
  long totalMs = 30000;
  long connectMs = 10000;
};

/// A stack of idle easy handles: the handle returned last is taken first.
/// Handles are created on demand and kept (with their connections) until the
/// pool is destroyed, so the pool holds as many handles as transfers have
/// ever run at once.
class CurlHandlePool {
 public:
  CurlHandlePool() = default;
  /// Cleans up every idle handle. No transfer may be running.
  ~CurlHandlePool();
  CurlHandlePool(const CurlHandlePool&) = delete;
  CurlHandlePool& operator=(const CurlHandlePool&) = delete;

  /// The most recently returned idle handle, or a new one when none is idle;
  /// nullptr when libcurl cannot create one.
  CURL* Take();
  /// Puts `handle` back on top of the stack.
  void Return(CURL* handle);

  /// File of CA certificates that transfers trust in place of the system's
  /// store (empty: the system's store). Set before the first transfer.
  void SetCaBundle(std::string caBundle) { caBundle_ = std::move(caBundle); }
  const std::string& CaBundle() const { return caBundle_; }

  /// Called with every option HttpGet sets, in order (for tests). Set before
  /// the first transfer.
  using OptionObserver = std::function<void(const HttpOptionRecord&)>;
  void SetOptionObserver(OptionObserver observer) { observer_ = std::move(observer); }
  const OptionObserver& Observer() const { return observer_; }

  /// Replaces the fixed time limits, so that tests can watch a time-out
  /// without waiting for it. Set before the first transfer.
  void SetTimeLimitsForTesting(HttpTimeLimits limits) { limits_ = limits; }
  const HttpTimeLimits& TimeLimits() const { return limits_; }

  /// The number of idle handles and the handle on top (nullptr when empty).
  std::size_t IdleCount() const;
  const void* TopHandle() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CURL*> idle_;
  std::string caBundle_;
  OptionObserver observer_;
  HttpTimeLimits limits_;
};

/// GETs `url` (zero-terminated) with a pooled handle. Returns -1 when no handle
/// could be obtained; 0 when the transfer failed (libcurl's code is then in
/// `request.result` and the body holds whatever arrived); otherwise the
/// HTTP status of the response, whatever it is, with the body as received.
/// A body longer than kMaxResponseBodyBytes (or header lines longer than
/// kMaxResponseHeaderBytes) ends the transfer: 0, with CURLE_WRITE_ERROR
/// in `request.result` and at most the limit of the body kept.
/// TLS peer and host verification are always on. Response header lines are
/// also written to the debugger output.
std::int32_t HttpGet(CurlHandlePool& pool, const char* url, HttpRequest& request);

}  // namespace tsb
