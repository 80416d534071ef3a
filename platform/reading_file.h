// The backend's part of a whole-file read (ReadAll, ReadFileBytes).
//
// Each backend opens a file for reading, reads into a buffer, tells the
// file's size and goes back to its start; the rules above that (the size
// limits, the fault seam, reading a file again that changed while it was
// read) are written once, in whole_read.h. Private to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace tsb {

/// A file open for reading, closed with the object. Each call gives false
/// with the Windows error code in `*error` (when given) on failure.
class ReadingFile {
 public:
  ReadingFile() = default;
  ~ReadingFile();
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;

  /// Opens the existing file at `path` (a folder fails with 5) and gives its
  /// size.
  bool Open(std::u16string_view path, std::uint64_t& size, std::uint32_t* error);
  /// The same for the file `name` followed by `suffix` in `folder`.
  bool Open(const FileFolder& folder, std::u16string_view name, std::u16string_view suffix,
            std::uint64_t& size, std::uint32_t* error);
  /// The most one Read asks for.
  static constexpr std::size_t kLargestRead = std::size_t{1} << 30;

  /// One read of the system, of up to `size` bytes (at most kLargestRead)
  /// into `data` from where the last read stopped; `got` is less than `size`
  /// at the end of the file.
  bool Read(void* data, std::size_t size, std::size_t& got, std::uint32_t* error);
  /// The size of the open file as it is now.
  bool Size(std::uint64_t& size, std::uint32_t* error);
  /// Goes back to the start of the file.
  bool Rewind(std::uint32_t* error);

 private:
  std::intptr_t handle_ = -1;  ///< the backend's descriptor or handle; -1: none
};

}  // namespace tsb
