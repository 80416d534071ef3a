// HttpGet and the easy-handle pool.
//
// The deprecated global DNS cache option is still set, as the transfers
// always did; libcurl has ignored it since 7.62 and the result is not looked
// at. Defining CURL_DISABLE_DEPRECATION keeps the compiler quiet about it.
#define CURL_DISABLE_DEPRECATION 1

#include "online/http_client.h"

#include <curl/curl.h>

#include <mutex>
#include <type_traits>
#include <utility>

#include "online/http_client_testing.h"
#include "platform/debug_output.h"

namespace tsb {

// Our callback type is libcurl's own, so a request's callback is handed on
// as it is.
static_assert(std::is_same_v<curl_off_t, std::int64_t>);
static_assert(std::is_same_v<HttpProgressCallback, curl_xferinfo_callback>);

struct CurlHandlePool::State {
  std::mutex mutex;
  std::vector<CURL*> idle;  ///< guarded by mutex
  std::string caBundle;
  http_testing::OptionObserver observer;
  http_testing::TimeLimits limits;

  // The most recently returned idle handle, or a new one when none is idle;
  // nullptr when libcurl cannot create one.
  CURL* Take() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        CURL* handle = idle.back();
        idle.pop_back();
        return handle;
      }
    }
    // Creating a handle needs no lock; the pool only grows by returns.
    return curl_easy_init();
  }

  void Return(CURL* handle) {
    std::lock_guard<std::mutex> lock(mutex);
    idle.push_back(handle);
  }
};

struct CurlPoolAccess {
  static CurlHandlePool::State& Of(const CurlHandlePool& pool) { return *pool.state_; }
};

CurlHandlePool::CurlHandlePool() : state_(std::make_unique<State>()) {}

CurlHandlePool::~CurlHandlePool() {
  for (CURL* handle : state_->idle) curl_easy_cleanup(handle);
}

void CurlHandlePool::SetCaBundle(std::string caBundle) {
  state_->caBundle = std::move(caBundle);
}

namespace http_testing {

void SetOptionObserver(CurlHandlePool& pool, OptionObserver observer) {
  CurlPoolAccess::Of(pool).observer = std::move(observer);
}

void SetTimeLimits(CurlHandlePool& pool, TimeLimits limits) {
  CurlPoolAccess::Of(pool).limits = limits;
}

std::size_t IdleCount(const CurlHandlePool& pool) {
  CurlHandlePool::State& state = CurlPoolAccess::Of(pool);
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.idle.size();
}

const void* TopHandle(const CurlHandlePool& pool) {
  CurlHandlePool::State& state = CurlPoolAccess::Of(pool);
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.idle.empty() ? nullptr : state.idle.back();
}

}  // namespace http_testing

namespace {

// Collects one response part (the body or the header lines) into the
// caller's string, at most `limit` bytes of it. A part that would grow past
// the limit stops the transfer, so an endless answer cannot take the host's
// memory; the call then fails with libcurl's write error.
struct PartSink {
  std::string* text = nullptr;
  std::size_t received = 0;
  std::size_t limit = 0;
};

// Counts `bytes` against the sink's limit and appends them to its string.
// False when the limit is passed or the string cannot grow. Called from
// libcurl's C callbacks, so nothing may throw out of it.
bool Take(PartSink& sink, const char* data, std::size_t bytes) {
  if (bytes > sink.limit - sink.received) return false;
  sink.received += bytes;
  if (sink.text == nullptr || bytes == 0) return true;
  try {
    sink.text->append(data, bytes);
  } catch (...) {
    return false;
  }
  return true;
}

size_t WriteBody(char* data, size_t size, size_t count, void* userData) {
  const size_t bytes = size * count;
  // Any count other than `bytes` makes libcurl end the transfer.
  return Take(*static_cast<PartSink*>(userData), data, bytes) ? bytes : 0;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* userData) {
  const size_t bytes = size * count;
  if (!Take(*static_cast<PartSink*>(userData), data, bytes)) return 0;
  try {
    // The debugger output takes a zero-terminated text; the line is not one.
    std::string line(data, bytes);
    DebugOutput(line.c_str());
  } catch (...) {
    // The line only goes to the debugger; the transfer goes on without it.
  }
  return bytes;
}

// Sets options on one handle and tells the pool's observer about each.
class OptionSetter {
 public:
  OptionSetter(CURL* handle, const http_testing::OptionObserver& observer)
      : handle_(handle), observer_(observer) {}

  void Long(CURLoption option, long value) {
    curl_easy_setopt(handle_, option, value);
    Report(option, value);
  }
  void Pointer(CURLoption option, const void* value) {
    curl_easy_setopt(handle_, option, value);
    Report(option, value != nullptr ? 1 : 0);
  }
  // Hands libcurl `sink` and reports whether the caller gave a string;
  // `report` false leaves the option out of the observer's record.
  void Sink(CURLoption option, PartSink& sink, bool report = true) {
    curl_easy_setopt(handle_, option, &sink);
    if (report) Report(option, sink.text != nullptr ? 1 : 0);
  }
  void Text(CURLoption option, const char* value) {
    curl_easy_setopt(handle_, option, value);
    Report(option, value != nullptr ? 1 : 0);
  }
  void Write(CURLoption option, curl_write_callback callback) {
    curl_easy_setopt(handle_, option, callback);
    Report(option, 1);
  }
  void Progress(curl_xferinfo_callback callback) {
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, callback);
    Report(CURLOPT_XFERINFOFUNCTION, 1);
  }
  void List(CURLoption option, curl_slist* list) {
    curl_easy_setopt(handle_, option, list);
    Report(option, list != nullptr ? 1 : 0);
  }

 private:
  void Report(CURLoption option, long value) {
    if (observer_) observer_(http_testing::OptionRecord{handle_, static_cast<int>(option), value});
  }

  CURL* handle_;
  const http_testing::OptionObserver& observer_;
};

// Owns the request header list for the length of one transfer.
class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList() { curl_slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  // Builds the list; on any failure the list is dropped and nothing is sent.
  bool Build(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      curl_slist* grown = curl_slist_append(list_, line.c_str());
      if (grown == nullptr) {
        curl_slist_free_all(list_);
        list_ = nullptr;
        return false;
      }
      list_ = grown;
    }
    return list_ != nullptr;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Hands a taken handle back to the pool on every path out of HttpGet.
class PooledHandle {
 public:
  PooledHandle(CurlHandlePool::State& pool, CURL* handle) : pool_(pool), handle_(handle) {}
  ~PooledHandle() {
    if (handle_ != nullptr) pool_.Return(handle_);
  }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  CurlHandlePool::State& pool_;
  CURL* handle_;
};

// The failure a libcurl result code stands for.
HttpFailure FailureOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpFailure::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::kConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::kNoAnswer;
    case CURLE_PEER_FAILED_VERIFICATION:
      return HttpFailure::kCertificateNotTrusted;
    case CURLE_SSL_CACERT_BADFILE:
      return HttpFailure::kCaBundleUnreadable;
    case CURLE_SSL_CONNECT_ERROR:
      return HttpFailure::kTlsFailed;
    case CURLE_WRITE_ERROR:
      // The sinks refuse bytes only past their limit (or when memory runs
      // out, which a limit of a few MiB makes the same story).
      return HttpFailure::kBodyTooLarge;
    default:
      return HttpFailure::kOther;
  }
}

// Fills `info` for a transfer that ended with `code` on `handle`.
void DescribeTransfer(CURL* handle, CURLcode code, const char* errorText,
                      const http_testing::TimeLimits& limits, HttpTransferInfo& info) {
  info.failure = FailureOf(code);
  if (code == CURLE_OK) return;
  try {
    info.message = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  } catch (...) {
    // The words are an extra; the failure itself is known.
  }
  if (code != CURLE_OPERATION_TIMEDOUT) return;
  // libcurl's connection limit covers the TLS handshake too, so the
  // connection phase was over once the request went out, on a new
  // connection or a reused one (whose connect times read 0).
  long requestBytes = 0;
  curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestBytes);
  info.timeLimitMs = requestBytes > 0 ? limits.totalMs : limits.connectMs;
}

}  // namespace

std::int32_t HttpGet(CurlHandlePool& pool, const char* url, HttpRequest& request) {
  CurlHandlePool::State& state = *pool.state_;
  if (request.info != nullptr) *request.info = HttpTransferInfo{};
  PooledHandle handle(state, state.Take());
  if (handle.get() == nullptr) {
    if (request.info != nullptr) request.info->failure = HttpFailure::kNoHandle;
    return -1;
  }

  // Clears every option of an earlier use; connections and caches stay.
  curl_easy_reset(handle.get());

  const http_testing::TimeLimits& limits = state.limits;
  OptionSetter set(handle.get(), state.observer);
  set.Long(CURLOPT_HTTPGET, 1L);
  set.Long(CURLOPT_TIMEOUT_MS, limits.totalMs);
  set.Long(CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
  set.Long(CURLOPT_DNS_USE_GLOBAL_CACHE, 1L);
  set.Long(CURLOPT_SSL_VERIFYPEER, 1L);
  set.Long(CURLOPT_SSL_VERIFYHOST, 2L);
  set.Long(CURLOPT_TCP_KEEPALIVE, 1L);
  set.Long(CURLOPT_FOLLOWLOCATION, request.followRedirects != 0 ? 1L : 0L);
  if (request.progressCallback != nullptr) {
    set.Long(CURLOPT_NOPROGRESS, 0L);
    set.Progress(request.progressCallback);
    set.Pointer(CURLOPT_XFERINFODATA, request.progressData);
  }
  PartSink body{request.body, 0, kMaxResponseBodyBytes};
  PartSink headers{request.headers, 0, kMaxResponseHeaderBytes};
  set.Write(CURLOPT_WRITEFUNCTION, WriteBody);
  set.Sink(CURLOPT_WRITEDATA, body);
  if (request.body != nullptr) request.body->clear();
  set.Write(CURLOPT_HEADERFUNCTION, WriteHeader);
  // The header writer always gets its sink, which counts the lines against
  // the limit even when the caller keeps none of them.
  set.Sink(CURLOPT_HEADERDATA, headers, request.headers != nullptr);
  HeaderList headerList;
  if (request.requestHeaders != nullptr && !request.requestHeaders->empty() &&
      headerList.Build(*request.requestHeaders)) {
    set.List(CURLOPT_HTTPHEADER, headerList.get());
  }
  // Trust only the given bundle when there is one; verification stays on.
  if (!state.caBundle.empty()) set.Text(CURLOPT_CAINFO, state.caBundle.c_str());
  char errorText[CURL_ERROR_SIZE] = {};
  if (request.info != nullptr) set.Pointer(CURLOPT_ERRORBUFFER, errorText);
  set.Text(CURLOPT_URL, url);

  const CURLcode code = curl_easy_perform(handle.get());
  request.result = static_cast<std::int32_t>(code);
  if (request.info != nullptr) {
    DescribeTransfer(handle.get(), code, errorText, limits, *request.info);
    // The buffer ends with this call; an idle handle must not point at it.
    curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  }

  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) return 0;
  return static_cast<std::int32_t>(status);
}

std::string BuiltInCaBundle() {
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  if (version == nullptr || version->age < CURLVERSION_SEVENTH) return std::string();
  if (version->cainfo != nullptr) return version->cainfo;
  if (version->capath != nullptr) return version->capath;
  return std::string();
}

}  // namespace tsb
