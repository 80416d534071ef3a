// The portable part of the file layer: whole-file reads over the backend's
// ReadingFile, telling whether a file changed while it was read, and the
// rules of FileFolder that every backend shares.
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/files_folder_backend.h"
#include "platform/path.h"
#include "platform/reading_file.h"
#include "platform/whole_read.h"

namespace tsb {

namespace {

/// The sizes the result types of ReadAll and ReadFileBytes cannot take.
constexpr std::uint64_t k4GiB = 0x100000000ull;
constexpr std::uint64_t k2GiB = 0x80000000ull;

using whole_read::ReadWhole;

}  // namespace

bool ReadAll(std::u16string_view path, std::string& out, std::uint32_t* error,
             std::uint64_t maxSize) {
  auto open = [&](ReadingFile& file, std::uint64_t& size) { return file.Open(path, size, error); };
  return ReadWhole<ReadingFile>(open, out, k4GiB, kErrorArithmeticOverflow, maxSize, error);
}

std::int64_t ReadFileBytes(std::u16string_view path, std::vector<std::uint8_t>& out) {
  auto open = [&](ReadingFile& file, std::uint64_t& size) {
    return file.Open(path, size, nullptr);
  };
  if (!ReadWhole<ReadingFile>(open, out, k2GiB, 0, kNoSizeLimit, nullptr)) return -1;
  return static_cast<std::int64_t>(out.size());
}

bool IsOneFileName(std::u16string_view name, std::u16string_view suffix) {
  constexpr std::u16string_view kNotInName(u"\\/:\0", 4);
  if (name.find_first_of(kNotInName) != std::u16string_view::npos ||
      suffix.find_first_of(kNotInName) != std::u16string_view::npos) {
    return false;
  }
  const std::size_t size = name.size() + suffix.size();
  if (size == 0 || size > 2) return size != 0;
  // One or two units: "." or ".." however they are split between the parts.
  const bool allDots = name.find_first_not_of(u'.') == std::u16string_view::npos &&
                       suffix.find_first_not_of(u'.') == std::u16string_view::npos;
  return !allDots;
}

std::u16string FolderPrefix(std::u16string_view path) {
  // A file name holds no separator, colon or root, so JoinPath treats every
  // one alike: it puts the same text before "x" as before any name.
  std::u16string prefix = JoinPath(path, u"x");
  prefix.pop_back();
  return prefix;
}

std::u16string FileFolder::FilePath(std::u16string_view name, std::u16string_view suffix) const {
  std::u16string path;
  path.reserve(prefix_.size() + name.size() + suffix.size());
  path += prefix_;
  path += name;
  path += suffix;
  return path;
}

std::int64_t FileFolder::ReadBytes(std::u16string_view name, std::u16string_view suffix,
                                   std::vector<std::uint8_t>& out) const {
  auto open = [&](ReadingFile& file, std::uint64_t& size) {
    return file.Open(*this, name, suffix, size, nullptr);
  };
  if (!ReadWhole<ReadingFile>(open, out, k2GiB, 0, kNoSizeLimit, nullptr)) return -1;
  return static_cast<std::int64_t>(out.size());
}

bool FindFirstMatch(std::u16string_view pattern, std::u16string& fileName) {
  return ForEachMatch(pattern, [&fileName](std::u16string_view name) {
    fileName.assign(name);
    return false;
  });
}

std::string TemporaryNameSuffix(const std::uint8_t (&random)[kTemporaryNameRandomBytes]) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix = ".";
  for (std::uint8_t byte : random) {
    suffix.push_back(kDigits[byte >> 4]);
    suffix.push_back(kDigits[byte & 0x0F]);
  }
  suffix += ".tmp";
  return suffix;
}

namespace {

/// Takes the run of units at the end of `text` that `belongs` accepts, and
/// gives its length.
template <typename Belongs>
std::size_t TakeTrailing(std::u16string_view& text, Belongs&& belongs) {
  std::size_t count = 0;
  while (count < text.size() && belongs(text[text.size() - 1 - count])) ++count;
  text.remove_suffix(count);
  return count;
}

bool IsDecimalDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsLowerHexDigit(char16_t c) {
  return IsDecimalDigit(c) || (c >= u'a' && c <= u'f');
}

/// Takes a dot from the end of `text`; false when there is none.
bool TakeTrailingDot(std::u16string_view& text) {
  if (text.empty() || text.back() != u'.') return false;
  text.remove_suffix(1);
  return true;
}

}  // namespace

bool IsTemporaryFileName(std::u16string_view name) {
  constexpr std::u16string_view kEnding = u".tmp";
  if (!IsOneFileName(name, {}) || !name.ends_with(kEnding)) return false;
  name.remove_suffix(kEnding.size());
  std::u16string_view rest = name;
  // The current form: "<target>.<32 hexadecimal digits>.tmp".
  if (TakeTrailing(rest, IsLowerHexDigit) == 2 * kTemporaryNameRandomBytes &&
      TakeTrailingDot(rest) && !rest.empty()) {
    return true;
  }
  // The earlier form: "<target>.<process id>.<count>.tmp".
  rest = name;
  return TakeTrailing(rest, IsDecimalDigit) > 0 && TakeTrailingDot(rest) &&
         TakeTrailing(rest, IsDecimalDigit) > 0 && TakeTrailingDot(rest) && !rest.empty();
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
