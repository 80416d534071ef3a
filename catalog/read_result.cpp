// What a catalogue reader tells of its read.
#include "catalog/read_result.h"

#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tsb {

ReadResult ReadResult::Unreadable(std::uint32_t systemError) {
  ReadResult result;
  result.failure =
      systemError == kErrorSharingViolation ? ReadFailure::kChanging : ReadFailure::kUnreadable;
  result.systemError = systemError;
  return result;
}

std::string DescribeReadFailure(const ReadResult& result) {
  switch (result.failure) {
    case ReadFailure::kNone:
      return {};
    case ReadFailure::kUnreadable:
      if (!result.detail.empty()) return "the file cannot be read: " + result.detail;
      return "the file cannot be read (system error " + std::to_string(result.systemError) + ")";
    case ReadFailure::kChanging:
      return "the file kept changing while it was read";
    case ReadFailure::kTruncated:
      return "the file ends inside an entry: the entry at byte " + std::to_string(result.offset) +
             " runs past the end of the file (" + std::to_string(result.fileSize) + " bytes); " +
             std::to_string(result.games) + " whole games come before it";
    case ReadFailure::kNotDatabase: {
      std::string text =
          "the game database cannot be queried (SQLite error " + std::to_string(result.systemError);
      if (!result.detail.empty()) text += ": " + result.detail;
      return text + ")";
    }
    case ReadFailure::kNoGameEntry:
      return "the file is no catalogue of this system: none of its " +
             std::to_string(result.fileSize) + " bytes is a game entry";
    case ReadFailure::kExportFailed:
      return result.detail.empty() ? std::string("the export failed")
                                   : "the export failed: " + result.detail;
  }
  return {};
}

ReadResult ParseWholeFile(std::u16string_view path,
                          const std::function<ReadResult(std::span<std::uint8_t>)>& parse) {
  // ReadAll rather than ReadFileBytes: it reports the Windows error code.
  std::string bytes;
  std::uint32_t error = 0;
  if (!ReadAll(path, bytes, &error)) return ReadResult::Unreadable(error);
  return parse(
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
}

void LogReadFailure(Logger& logger, const char16_t* tag, std::u16string_view path,
                    const ReadResult& result) {
  const std::u16string file(path);
  // The description is built from our own words, numbers and the format
  // library's message, all UTF-8.
  const std::u16string reason = ToWide(kCpUtf8, DescribeReadFailure(result)).value_or(u"");
  LogErrorW(logger, u"[%s]read failed, file:%s, %s", tag, file.c_str(), reason.c_str());
}

}  // namespace tsb
