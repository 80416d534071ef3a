// The portable part of the process layer: keeping a child left running, and
// keeping the first part of a child's output.
#include "platform/process.h"

namespace tsb {

void CapturedOutput::Take(std::string_view chunk) {
  const std::size_t room = bytes.size() < limit ? limit - bytes.size() : 0;
  if (chunk.size() > room) cut = true;
  bytes.append(chunk.substr(0, room));
}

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
