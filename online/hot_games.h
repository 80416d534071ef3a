// The recommended-game lists fetched from the web for "icafe8" and "cloud".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "log/logger.h"

namespace tsb {

struct OnlineOptions {
  /// host[:port] of the icafe8 vendor's web service; empty: no request.
  std::string icafe8ServiceHost;
  /// host[:port] of the "cloud" recommendation service; empty: no request.
  std::string cloudServiceHost;
  /// File of CA certificates to trust; empty: the system's store.
  std::string caBundle;
};

class CurlHandlePool;

/// The most ids a web hot list keeps: far more games than any cafe offers.
/// Ids past it are dropped with one log line.
inline constexpr std::size_t kMaxHotIds = 65536;

/// Reads the hot-games section of the icafe8 index page: the "resourceId" of
/// every "details" entry of the first "data" entry titled "热门游戏", as
/// decimal text. Reading stops after the first complete JSON value. Returns
/// false when `body` holds no JSON value or its root is null; otherwise true
/// with the ids appended to `out` (possibly none).
bool ParseIcafe8HotIds(std::string_view body, std::vector<std::string>& out);

/// Collects the ids of the "cgm://gid=<id>&" links in `page`, distinct, in
/// the order of their first appearance; a link without a following "&" ends
/// the scan. Ids that are not valid UTF-8 are left out, since they could not
/// be sent in a JSON answer. Appends to `out`.
void ScanCloudHotIds(std::string_view page, std::vector<std::string>& out);

/// Owns the handle pool and the two kept lists.
class OnlineSources {
 public:
  OnlineSources(Logger& logger, OnlineOptions options);
  ~OnlineSources();
  OnlineSources(const OnlineSources&) = delete;
  OnlineSources& operator=(const OnlineSources&) = delete;

  /// True when `out` holds at least one id. The first non-empty list each
  /// one obtains is kept and served from memory afterwards; until then every
  /// call fetches the page (none while the service's host is empty).
  bool GetHotGames_ICAFE8(std::vector<std::string>& out);
  bool GetHotGames_CLOUD(std::vector<std::string>& out);

  CurlHandlePool& Pool();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace tsb
