// An auto-reset event and a thread handle for the logger's writer.
#pragma once

#include <cstdint>
#include <memory>

namespace tsb {

/// Auto-reset event: Set wakes one waiter (or the next one to wait), and the
/// event resets itself when a wait returns because of it.
class AutoResetEvent {
 public:
  AutoResetEvent();
  ~AutoResetEvent();
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set();
  /// Waits until set or until `timeoutMs` passes; -1 waits without limit.
  /// Returns true when the event was set.
  bool Wait(std::int32_t timeoutMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tsb
