// The portable part of the file layer: whole-file reads over the backend's
// ReadingFile, and telling whether a file changed while it was read.
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/reading_file.h"

namespace tsb {

namespace {

/// The sizes the result types of ReadAll and ReadFileBytes cannot take.
constexpr std::uint64_t k4GiB = 0x100000000ull;
constexpr std::uint64_t k2GiB = 0x80000000ull;

bool Fail(std::uint32_t code, std::uint32_t* error) {
  if (error != nullptr) *error = code;
  return false;
}

/// Reads the whole file into `out` (a byte string or vector). `hardLimit` is
/// the size the result type cannot take (failing with `hardLimitError`),
/// `maxSize` the caller's own limit. A file whose stamp changed while it was
/// read is read again from the start; see ReadAll.
template <typename Buffer>
bool ReadWhole(std::u16string_view path, Buffer& out, std::uint64_t hardLimit,
               std::uint32_t hardLimitError, std::uint64_t maxSize, std::uint32_t* error) {
  ReadingFile file;
  FileStamp before;
  if (!file.Open(path, before, error)) return false;
  for (int attempt = 1;; ++attempt) {
    if (before.size >= hardLimit) return Fail(hardLimitError, error);
    if (before.size > maxSize) return Fail(kErrorFileTooLarge, error);
    if (std::uint32_t fault = ArmedFault(FaultPoint::kReadFile)) return Fail(fault, error);
    out.resize(static_cast<std::size_t>(before.size));
    std::size_t got = 0;
    if (!file.Read(out.data(), out.size(), got, error)) return false;
    // A file that shrank between the size query and the read gives what was
    // there, never stale bytes past the end.
    out.resize(got);
    FileStamp after;
    if (!file.Stamp(after, error)) return false;
    if (!FileChanged(before, after)) return true;
    if (attempt == kWholeReadAttempts) return Fail(kErrorSharingViolation, error);
    if (!file.Rewind(error)) return false;
    before = after;
  }
}

}  // namespace

bool ReadAll(std::u16string_view path, std::string& out, std::uint32_t* error,
             std::uint64_t maxSize) {
  return ReadWhole(path, out, k4GiB, kErrorArithmeticOverflow, maxSize, error);
}

std::int64_t ReadFileBytes(std::u16string_view path, std::vector<std::uint8_t>& out) {
  if (!ReadWhole(path, out, k2GiB, 0, kNoSizeLimit, nullptr)) return -1;
  return static_cast<std::int64_t>(out.size());
}

bool FileChanged(const FileStamp& before, const FileStamp& after) {
  return !(before == after) || ArmedFault(FaultPoint::kFileChanged) != 0;
}

bool ReadWhileUnchanged(std::u16string_view path, const std::function<bool()>& read) {
  FileStamp before;
  if (!GetFileStamp(path, before)) return false;
  for (int attempt = 0; attempt < kWholeReadAttempts; ++attempt) {
    if (!read()) return false;
    FileStamp after;
    if (!GetFileStamp(path, after)) return false;
    if (!FileChanged(before, after)) return true;
    before = after;
  }
  return false;
}

}  // namespace tsb
