// The recommended-game lists fetched from the web for "icafe8" and "cloud".
#pragma once

#include <string>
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

/// Owns the handle pool and the two kept lists.
class OnlineSources {
 public:
  OnlineSources(Logger& logger, OnlineOptions options);
  ~OnlineSources();
  OnlineSources(const OnlineSources&) = delete;
  OnlineSources& operator=(const OnlineSources&) = delete;

  /// True when `out` holds at least one id.
  bool GetHotGames_ICAFE8(std::vector<std::string>& out);
  bool GetHotGames_CLOUD(std::vector<std::string>& out);

  CurlHandlePool& Pool();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace tsb
