// The "/hot" answers kept once their lists can no longer change.
//
// A web list is fixed once it is fetched and a catalogue list once the kind
// is settled; from then on its answer is the same bytes on every request,
// so it is built once and sent as it is, as the "/list" answer is.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalog/diskless_kind.h"

namespace tsb {

/// An answer and the settled kind its "diskless" key names (nullopt: none).
struct KeptHotAnswer {
  std::optional<DisklessKind> settled;
  std::string bytes;
};

/// One kept answer per kind. An answer is published once, with release
/// order, and found without a lock. One kept before the kind was settled
/// names no kind, so it is replaced (once) after; a replaced answer lives on
/// until the library is unloaded, since a request may still be sending it.
class HotAnswers {
 public:
  HotAnswers() = default;
  HotAnswers(const HotAnswers&) = delete;
  HotAnswers& operator=(const HotAnswers&) = delete;

  /// The kept answer of `kind` built with `settled`, or null.
  const KeptHotAnswer* Find(DisklessKind kind, std::optional<DisklessKind> settled) const {
    const KeptHotAnswer* kept = slots_[Index(kind)].load(std::memory_order_acquire);
    return kept != nullptr && kept->settled == settled ? kept : nullptr;
  }

  /// Keeps `bytes` as the answer of `kind` built with `settled`, unless
  /// another request kept one first; gives the answer kept.
  const KeptHotAnswer& Keep(DisklessKind kind, std::optional<DisklessKind> settled,
                            std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::atomic<const KeptHotAnswer*>& slot = slots_[Index(kind)];
    const KeptHotAnswer* current = slot.load(std::memory_order_relaxed);
    if (current != nullptr && current->settled == settled) return *current;
    auto kept = std::make_unique<KeptHotAnswer>();
    kept->settled = settled;
    kept->bytes = std::move(bytes);
    const KeptHotAnswer* published = kept.get();
    owned_.push_back(std::move(kept));
    slot.store(published, std::memory_order_release);
    return *published;
  }

 private:
  static std::size_t Index(DisklessKind kind) { return static_cast<std::size_t>(kind); }

  std::atomic<const KeptHotAnswer*> slots_[kDisklessKindCount] = {};
  std::mutex mutex_;
  std::vector<std::unique_ptr<KeptHotAnswer>> owned_;  ///< guarded by mutex_
};

}  // namespace tsb
