// ReadOnlyFile over its backend (file_stream_backend.h): the fault seam's
// open and read points, which apply here as they do to the whole-file
// reads, and the error that stays once a read or seek has failed.
#include "platform/faults.h"
#include "platform/file_stream.h"
#include "platform/file_stream_backend.h"

namespace tsb {

ReadOnlyFile::~ReadOnlyFile() {
  Close();
}

bool ReadOnlyFile::Open(std::u16string_view path, std::uint32_t* error) {
  Close();
  if (std::uint32_t armed = ArmedFault(FaultPoint::kOpenFile); armed != 0) {
    if (error != nullptr) *error = armed;
    return false;
  }
  std::intptr_t handle = kClosed;
  if (!file_stream_backend::Open(path, handle, error)) return false;
  handle_ = handle;
  error_ = false;
  return true;
}

void ReadOnlyFile::Close() {
  if (handle_ == kClosed) return;
  file_stream_backend::Close(handle_);
  handle_ = kClosed;
}

std::int64_t ReadOnlyFile::Read(void* buffer, std::size_t size) {
  std::size_t got = 0;
  if (handle_ == kClosed || ArmedFault(FaultPoint::kReadFile) != 0 ||
      !file_stream_backend::Read(handle_, buffer, size, got)) {
    error_ = true;
    return -1;
  }
  return static_cast<std::int64_t>(got);
}

bool ReadOnlyFile::Seek(std::int64_t offset, SeekOrigin origin) {
  if (handle_ == kClosed) return false;
  if (!file_stream_backend::Seek(handle_, offset, origin)) {
    error_ = true;
    return false;
  }
  return true;
}

std::int64_t ReadOnlyFile::Tell() const {
  return handle_ == kClosed ? -1 : file_stream_backend::Tell(handle_);
}

std::int64_t ReadOnlyFile::Size() const {
  return handle_ == kClosed ? -1 : file_stream_backend::Size(handle_);
}

}  // namespace tsb
