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

std::array<std::atomic<std::uint32_t>, static_cast<std::size_t>(FaultPoint::kCount)>& Table() {
  static std::array<std::atomic<std::uint32_t>, static_cast<std::size_t>(FaultPoint::kCount)>
      table{};
  return table;
}

bool IsValid(FaultPoint point) {
  return static_cast<int>(point) >= 0 && point < FaultPoint::kCount;
}

}  // namespace

void SetFault(FaultPoint point, std::uint32_t errorCode) {
  if (!IsValid(point)) return;
  Table()[static_cast<std::size_t>(point)].store(errorCode, std::memory_order_relaxed);
}

std::uint32_t ArmedFault(FaultPoint point) {
  if (!IsValid(point)) return 0;
  return Table()[static_cast<std::size_t>(point)].load(std::memory_order_relaxed);
}

}  // namespace tsb
