// What the tests of the HTTP client look at: the options HttpGet sets on a
// handle, the pool's idle handles, and time limits short enough to watch a
// time-out. Production code never calls these.
#pragma once

#include <cstddef>
#include <functional>

#include "online/http_client.h"

namespace tsb::http_testing {

/// One option as HttpGet set it on `handle`: libcurl's option number and its
/// value for a number option, or 1 / 0 for a pointer option that was set to
/// something / null.
struct OptionRecord {
  const void* handle;
  int option;
  long value;
};

/// Called with every option HttpGet sets, in order. Set before the first
/// transfer.
using OptionObserver = std::function<void(const OptionRecord&)>;
void SetOptionObserver(CurlHandlePool& pool, OptionObserver observer);

/// Time limits of a transfer in milliseconds.
struct TimeLimits {
  long totalMs = 30000;
  long connectMs = 10000;
};
/// Replaces the fixed time limits. Set before the first transfer.
void SetTimeLimits(CurlHandlePool& pool, TimeLimits limits);

/// The number of idle handles and the handle on top (nullptr when empty).
std::size_t IdleCount(const CurlHandlePool& pool);
const void* TopHandle(const CurlHandlePool& pool);

}  // namespace tsb::http_testing
