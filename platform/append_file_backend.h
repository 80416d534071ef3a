// The backend's part of AppendFile (files.h), the logger's daily file.
//
// Each backend opens a file so that the system moves every write to the
// file's end as part of the write itself (lines of two processes sharing
// the file never overwrite each other), writes, measures and cuts it; the
// rules above that (the fault seam, taking back a write that stopped short
// so that every line in the file stays whole) are written once, in
// append_file_common.cpp. Private to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tsb::append_file_backend {

/// Opens `path` for appending, creating it when missing, shared for reading,
/// writing and deletion. False with the Windows error code in `*error`
/// (when given).
bool Open(std::u16string_view path, std::intptr_t& handle, std::uint32_t* error);
void Close(std::intptr_t handle);
/// Writes `size` bytes at the end of the file; returns how many were written
/// before a write failed (all of them when none did).
std::size_t Write(std::intptr_t handle, const void* data, std::size_t size);
/// The file's size, or nullopt when the system cannot tell it.
std::optional<std::uint64_t> Size(std::intptr_t handle);
/// Cuts the file to `length` bytes, as far as the system lets it.
void Cut(std::intptr_t handle, std::uint64_t length);

}  // namespace tsb::append_file_backend
