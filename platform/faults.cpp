// The fault seam: one armed error code per fault point.
//
// The codes live in relaxed atomics so that an unarmed check costs one load
// and tests may arm a point while other threads run platform calls.
#include "platform/faults.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace tsb {

namespace {

constexpr std::size_t kPoints = static_cast<std::size_t>(FaultPoint::kCount);

struct Armed {
  std::atomic<std::uint32_t> code{0};
  /// Checks left before the point disarms itself; 0: armed until disarmed.
  std::atomic<std::uint32_t> timesLeft{0};
};

std::array<Armed, kPoints>& Table() {
  static std::array<Armed, kPoints> table{};
  return table;
}

bool IsValid(FaultPoint point) {
  return static_cast<int>(point) >= 0 && point < FaultPoint::kCount;
}

}  // namespace

void SetFault(FaultPoint point, std::uint32_t errorCode) {
  SetFaultTimes(point, errorCode, 0);
}

void SetFaultTimes(FaultPoint point, std::uint32_t errorCode, std::uint32_t times) {
  if (!IsValid(point)) return;
  Armed& armed = Table()[static_cast<std::size_t>(point)];
  armed.timesLeft.store(times, std::memory_order_relaxed);
  armed.code.store(errorCode, std::memory_order_relaxed);
}

std::uint32_t ArmedFault(FaultPoint point) {
  if (!IsValid(point)) return 0;
  Armed& armed = Table()[static_cast<std::size_t>(point)];
  const std::uint32_t code = armed.code.load(std::memory_order_relaxed);
  if (code == 0) return 0;
  std::uint32_t left = armed.timesLeft.load(std::memory_order_relaxed);
  if (left == 0) return code;
  while (left != 0) {
    // This check takes one of the times; the one that takes the last disarms.
    if (armed.timesLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      if (left == 1) armed.code.store(0, std::memory_order_relaxed);
      return code;
    }
  }
  // Other checks took the last times meanwhile.
  return 0;
}

}  // namespace tsb
