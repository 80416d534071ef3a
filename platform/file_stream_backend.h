// The backend's part of ReadOnlyFile (file_stream.h).
//
// Each backend opens a file for reading and reads, moves and measures it
// through the handle it gave; the rules above that (the fault seam, the
// sticky error, what a closed file answers) are written once, in
// file_stream_common.cpp. Private to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/file_stream.h"

namespace tsb::file_stream_backend {

/// Opens the existing file at `path` for reading, shared for reading,
/// writing and deletion; a folder fails with 5. False with the Windows error
/// code in `*error` (when given).
bool Open(std::u16string_view path, std::intptr_t& handle, std::uint32_t* error);
void Close(std::intptr_t handle);
/// Reads up to `size` bytes at the position; `got` is less than `size` only
/// at the end of the file. False when a read fails.
bool Read(std::intptr_t handle, void* data, std::size_t size, std::size_t& got);
/// Moves the position; false when the system refuses.
bool Seek(std::intptr_t handle, std::int64_t offset, SeekOrigin origin);
/// The position, or -1 when the system cannot tell it.
std::int64_t Tell(std::intptr_t handle);
/// The size in bytes, or -1 when the system cannot tell it.
std::int64_t Size(std::intptr_t handle);

}  // namespace tsb::file_stream_backend
