// The recommended-game lists fetched from the web for "icafe8" and "cloud".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/hot_list_bound.h"
#include "log/logger.h"
#include "online/http_client.h"

namespace tsb {

struct OnlineOptions {
  /// host[:port] of the icafe8 vendor's web service; empty: no request.
  std::string icafe8ServiceHost;
  /// host[:port] of the "cloud" recommendation service; empty: no request.
  std::string cloudServiceHost;
  /// File of CA certificates to trust; empty: libcurl's default
  /// (BuiltInCaBundle: the system's store on Windows).
  std::string caBundle;
};

/// The most levels of arrays and objects an icafe8 index page may nest: the
/// hot-games section lies five levels deep, and a page nested deeper is
/// taken as unreadable rather than parsed with a stack of its depth.
inline constexpr std::size_t kMaxHotPageNesting = 64;

/// Why a hot-games page could not be read.
enum class HotPageProblem {
  kNone,
  kNotJson,   ///< no complete JSON value at its start (or text not UTF-8)
  kTooDeep,   ///< arrays and objects nested deeper than kMaxHotPageNesting
  kNullRoot,  ///< the value is the JSON null
};

/// What reading a hot-games page came to.
struct HotPageRead {
  HotPageProblem problem = HotPageProblem::kNone;
  /// For kNotJson and kTooDeep: the byte at which reading stopped, and the
  /// JSON reader's words for kNotJson.
  std::size_t offset = 0;
  const char* reason = "";
  /// The ids the hot section holds, also those past the limit.
  std::size_t idsFound = 0;

  bool ok() const { return problem == HotPageProblem::kNone; }
};

/// Reads the hot-games section of the icafe8 index page: the "resourceId" of
/// every "details" entry of the first "data" entry titled "热门游戏", as
/// decimal text, appended to `out` up to `limit` ids (`idsFound` counts them
/// all). Reading stops after the first complete JSON value and keeps nothing
/// of the page but these ids. Not ok (and `out` unchanged) when `body` holds
/// no JSON value, one nested too deep, or null; otherwise ok with the ids
/// (possibly none).
HotPageRead ParseIcafe8HotIds(std::string_view body, std::vector<std::string>& out,
                              std::size_t limit = kMaxHotGames);

/// Collects the ids of the "cgm://gid=<id>&" links in `page`, distinct, in
/// the order of their first appearance; a link without a following "&" ends
/// the scan. Ids that are not valid UTF-8 are left out, since they could not
/// be sent in a JSON answer. Appends to `out`.
void ScanCloudHotIds(std::string_view page, std::vector<std::string>& out);

/// The two web services of hot lists.
enum class HotService { kIcafe8, kCloud };

/// What one contact with a hot-list service came to.
enum class HotFetchStatus {
  kFound,           ///< the page gives `hotGames` ids
  kNotConfigured,   ///< the service's host is not set; nothing was sent
  kTransferFailed,  ///< no answer came; `transfer` says why
  kHttpStatus,      ///< the service answered `httpStatus`, not 200
  kUnreadablePage,  ///< the page is not one the plug-in can read; see `page`
  kNoHotGames,      ///< the page was read but names no hot game (or is empty)
};

struct HotFetchOutcome {
  HotFetchStatus status = HotFetchStatus::kNotConfigured;
  /// The service's host[:port] and the URL asked for.
  std::string host;
  std::string url;
  /// The CA bundle the transfer trusted: the configured file, else
  /// BuiltInCaBundle(); empty: the system's certificate store.
  std::string caBundle;
  bool caBundleConfigured = false;
  HttpTransferInfo transfer;
  std::int32_t httpStatus = 0;
  /// The page's size, and for kUnreadablePage what was wrong and its first
  /// bytes (at most 256, never a split character).
  std::size_t pageBytes = 0;
  HotPageRead page;
  std::string pageStart;
  /// For kFound: the ids the list holds (at most kMaxHotGames).
  std::size_t hotGames = 0;
};

/// The outcome in plain words, for a log line or a report: "connection
/// refused (...)", "no answer in 10 s (...)", "certificate not trusted by
/// the configured CA bundle D:\ca.pem (...)", "HTTP status 404",
/// "unreadable page: ...", "12 hot games", ...; the parentheses hold
/// libcurl's own words.
std::string DescribeHotFetch(const HotFetchOutcome& outcome);

/// Contacts the service of `service` as the plug-in's first "/hot" for it
/// does (the same URL, TLS settings, CA bundle and time limits) on a pool of
/// its own, and keeps nothing. For the diagnosis tool; libcurl's global
/// initialisation must have happened. Takes up to the time limits of a
/// transfer (10 s to connect, 30 s in all).
HotFetchOutcome ProbeHotService(const OnlineOptions& options, HotService service);

/// How long a failed fetch of a hot list holds back the next one: requests
/// in between get the failure answer at once, so a service that is down
/// costs one host thread per pause instead of every thread.
inline constexpr std::uint64_t kHotFetchRetryPauseMs = 5000;
/// How long a first request waits for a fetch of the same list that another
/// request runs, before it gets the failure answer.
inline constexpr std::uint64_t kHotFetchShareWaitMs = 1000;

/// Owns the handle pool and the two kept lists.
class OnlineSources {
 public:
  OnlineSources(Logger& logger, OnlineOptions options);
  ~OnlineSources();
  OnlineSources(const OnlineSources&) = delete;
  OnlineSources& operator=(const OnlineSources&) = delete;

  /// True when `out` holds at least one id. The first non-empty list each
  /// one obtains is kept and served from memory afterwards. Until then one
  /// call at a time fetches the page (none while the service's host is
  /// empty, none within kHotFetchRetryPauseMs of a failed fetch, which is
  /// logged in one line); a call that finds a fetch running waits up to
  /// kHotFetchShareWaitMs for its list.
  bool GetHotGames_ICAFE8(std::vector<std::string>& out);
  bool GetHotGames_CLOUD(std::vector<std::string>& out);

  CurlHandlePool& Pool();

 private:
  struct Impl;
  friend struct OnlineSourcesAccess;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tsb
