// AppendFile over its backend (append_file_backend.h): the fault seam's open
// and full-disk points, and a write that stops short taken back.
#include "platform/append_file_backend.h"
#include "platform/faults.h"
#include "platform/files.h"

namespace tsb {

AppendFile::~AppendFile() {
  Close();
}

bool AppendFile::Open(std::u16string_view path, std::uint32_t* error) {
  Close();
  if (std::uint32_t armed = ArmedFault(FaultPoint::kOpenFile); armed != 0) {
    if (error != nullptr) *error = armed;
    return false;
  }
  std::intptr_t handle = kClosed;
  if (!append_file_backend::Open(path, handle, error)) return false;
  handle_ = handle;
  return true;
}

void AppendFile::Close() {
  if (handle_ == kClosed) return;
  append_file_backend::Close(handle_);
  handle_ = kClosed;
}

bool AppendFile::Append(const void* data, std::size_t size) {
  if (handle_ == kClosed) return false;
  const std::optional<std::uint64_t> before = append_file_backend::Size(handle_);
  // The seam's full disk takes half of the bytes and then refuses the rest.
  const std::size_t limit = ArmedFault(FaultPoint::kAppendFile) != 0 ? size / 2 : size;
  const std::size_t done = append_file_backend::Write(handle_, data, limit);
  if (done == size) return true;
  // A write that stopped short (a full disk) would leave a cut line for the
  // next write to be appended to. The file is cut back to its length before
  // the call, unless another writer has appended after the cut part, whose
  // lines would go with it.
  if (done > 0 && before) {
    const std::optional<std::uint64_t> now = append_file_backend::Size(handle_);
    if (now && *now == *before + done) append_file_backend::Cut(handle_, *before);
  }
  return false;
}

}  // namespace tsb
