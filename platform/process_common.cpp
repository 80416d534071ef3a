// The portable part of the process layer: keeping a child left running.
#include "platform/process.h"

namespace tsb {

void RunningChild::Keep(std::uintptr_t child) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (child_ != 0) LetGo(child_, false);
  child_ = child;
}

bool RunningChild::Running() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (child_ == 0) return false;
  if (!Ended(child_)) return true;
  LetGo(child_, false);
  child_ = 0;
  return false;
}

void RunningChild::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (child_ == 0) return;
  LetGo(child_, true);
  child_ = 0;
}

}  // namespace tsb
