// The rules of a whole-file read above the backend's file (ReadAll,
// ReadFileBytes, FileFolder::ReadBytes): the size limits, the fault seam,
// and reading a file again that changed while it was read. Written once over
// any file type with the calls of ReadingFile, so that the tests can drive
// the rules through a file of their own. Private to platform/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/error_codes.h"
#include "platform/faults.h"
#include "platform/files.h"

namespace tsb::whole_read {

inline bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error != nullptr) *error = code;
  return false;
}

/// Reads into `data` until `size` bytes are in or one read of the file gives
/// fewer bytes than it asked for, which a file does only at its end: so the
/// end is seen without a further read that gives nothing. Each read asks for
/// at most File::kLargestRead bytes.
template <typename File>
bool ReadUpTo(File& file, void* data, std::size_t size, std::size_t& got, std::uint32_t* error) {
  auto* bytes = static_cast<char*>(data);
  got = 0;
  while (got < size) {
    const std::size_t ask = std::min(size - got, File::kLargestRead);
    std::size_t n = 0;
    if (!file.Read(bytes + got, ask, n, error)) return false;
    got += n;
    if (n < ask) break;
  }
  return true;
}

/// Reads the whole file that `open` opens into `out` (a byte string or
/// vector). `hardLimit` is the size the result type cannot take (failing
/// with `hardLimitError`), `maxSize` the caller's own limit.
///
/// The open gives the file's size, and the read asks for one byte more:
/// when it stops at that size, the file still ends where it ended when it
/// was opened, and no second query of the size is made. More bytes (it
/// grew) or fewer (it shrank) show that it changed while it was read: its
/// size is taken anew and it is read again from the start,
/// kWholeReadAttempts times in all. A file rewritten in place at the same
/// size during the read is not noticed here; the callers that keep what
/// they read compare the file's stamp (size and last-write time) on later
/// requests.
template <typename File, typename Open, typename Buffer>
bool ReadWhole(Open&& open, Buffer& out, std::uint64_t hardLimit, std::uint32_t hardLimitError,
               std::uint64_t maxSize, std::uint32_t* error) {
  File file;
  std::uint64_t size = 0;
  if (!open(file, size)) return false;
  for (int attempt = 1;; ++attempt) {
    if (size >= hardLimit) return Fail(hardLimitError, error);
    if (size > maxSize) return Fail(kErrorFileTooLarge, error);
    if (std::uint32_t fault = ArmedFault(FaultPoint::kReadFile)) return Fail(fault, error);
    out.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    if (!ReadUpTo(file, out.data(), out.size(), got, error)) return false;
    // A file that shrank gives what was there, never stale bytes past its
    // end.
    out.resize(got);
    // Sizes only: the stamps tell the size the open gave from the one the
    // read found (and let the fault seam make any file look changed).
    if (!FileChanged(FileStamp{size, 0}, FileStamp{got, 0})) return true;
    if (attempt == kWholeReadAttempts) return Fail(kErrorSharingViolation, error);
    if (!file.Size(size, error) || !file.Rewind(error)) return false;
  }
}

}  // namespace tsb::whole_read
