// The logger's file sink: lines appended, in the file's encoding, to the
// daily file of the time at which each was logged, each line's text guarded
// (log/line_guard.h), a day's file stopped at a fixed size, and the files of
// days long past removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "log/line_guard.h"
#include "platform/files.h"

namespace tsb {

/// How lines are encoded in the file.
enum class FileEncoding : std::int32_t { kAnsi = 0, kUtf8 = 1, kUtf16 = 2 };

/// The name pattern of the daily files; only files named by it are ever
/// removed as old.
inline constexpr std::u16string_view kDayFilePattern = u"%Y-%m-%d.log";

/// Bytes a day's file may reach; the last of them hold the line that says
/// the file has stopped.
inline constexpr std::uint64_t kDefaultDayLimit = 1024 * 1024;

/// Days of files kept when the configuration names none.
inline constexpr std::uint32_t kDefaultKeepDays = 14;

/// The daily file. Not safe for concurrent use: the logger calls it under
/// one lock.
class DailyLogFile {
 public:
  /// Lines go into `directory`\<`pattern` formatted with the line's local
  /// time> (FormatLocalTime rules), encoded as `encoding`.
  void Configure(std::u16string directory, std::u16string pattern, FileEncoding encoding);
  void SetEncoding(FileEncoding encoding) { encoding_ = encoding; }
  const std::u16string& directory() const { return directory_; }
  bool configured() const { return !pattern_.empty(); }

  /// The size a day's file stops at (at least 16 KiB). Lines are written
  /// while the file holds less than the limit minus room for one line of
  /// the longest kind and the stop line; the line that crosses that mark is
  /// followed by one line saying that the file has stopped, and nothing
  /// more goes into the file that day. A file found already past the mark
  /// when it is opened (the host started again that day) takes no more lines
  /// and no second stop line.
  void SetDayLimit(std::uint64_t bytes);

  /// Files of the daily pattern dated `days` days or more before the day of
  /// `now` (seconds since 1970) are removed at once, and those that many
  /// days before a line's day when the first line of that day is added; 0
  /// (the initial value) removes nothing. Only names of the form
  /// YYYY-MM-DD.log are looked at, so no other file in the folder is ever
  /// touched.
  void SetKeepDays(std::uint32_t days, std::int64_t now);

  /// Adds one line logged at `unixTime`: its first `prefixLength` units are
  /// the prefix (time and thread id), the rest its text and the final CR LF.
  /// The text is guarded (escaped, cut, repeats left out; log/line_guard.h)
  /// before it goes into the file. A line is written with the lines added
  /// before it once enough have gathered, and at the latest by Finish. A
  /// line whose file has no name or cannot be opened is lost; the next line
  /// tries to open the file again.
  void Add(std::int64_t unixTime, std::u16string_view line, std::size_t prefixLength);
  /// Adds a line for every repeat count not yet written (RepeatFilter's
  /// ReportAll).
  void ReportRepeats();
  /// Adds a line for every repeat count due when the lines have paused
  /// (RepeatFilter's ReportPaused).
  void ReportPausedRepeats();
  /// Writes every line added so far.
  void Finish();

 private:
  const std::u16string* FileNameFor(std::int64_t unixTime);
  /// Opens the file of `unixTime` unless it is open; false when it cannot be.
  bool OpenFileFor(std::int64_t unixTime);
  /// Adds the prefix, the shown text and CR LF, unless the day's file has
  /// stopped; the line that reaches the mark is followed by the stop line.
  void Write(std::int64_t unixTime, std::u16string_view prefix, std::u16string_view text);
  /// Encodes `text` onto the pending bytes; false when memory is short.
  bool Encode(std::u16string_view text);
  /// Encodes CR LF onto the pending bytes; false when memory is short.
  bool EncodeLineEnd();
  void WriteCount(const RepeatCount& count);
  void RemoveOldFiles(std::int64_t unixTime);
  void WritePending();
  /// Room for `bytes` more bytes at the end of the pending buffer; false
  /// when memory is short.
  bool Reserve(std::size_t bytes);

  std::u16string directory_;
  std::u16string pattern_;
  FileEncoding encoding_ = FileEncoding::kAnsi;
  std::u16string currentName_;
  AppendFile file_;
  // Encoded lines not yet written, in a buffer of its own (growing a string
  // would zero-fill the room for every line before it is encoded).
  std::unique_ptr<char[]> pending_;
  std::size_t pendingSize_ = 0;
  std::size_t pendingCapacity_ = 0;
  // File name of the second `namedSecond_`, so that the pattern is formatted
  // once per second of log time rather than once per line.
  std::int64_t namedSecond_ = 0;
  bool nameValid_ = false;
  std::u16string namedFile_;
  // True while the open file is the one named `namedFile_`.
  bool namedFileOpen_ = false;

  // The size of the open file as far as this sink knows it (its size when
  // opened, and everything added since), and whether it has stopped.
  std::uint64_t dayLimit_ = kDefaultDayLimit;
  std::uint64_t fileBytes_ = 0;
  bool stopped_ = false;

  std::uint32_t keepDays_ = 0;
  // The file name for whose day old files were last removed.
  std::u16string sweptFor_;

  RepeatFilter repeats_;
  const RepeatFilter::Report reportCount_ = [this](const RepeatCount& count) {
    WriteCount(count);
  };
  std::u16string shownScratch_;
  std::u16string countScratch_;
};

}  // namespace tsb
