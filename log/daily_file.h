// The logger's file sink: lines appended, in the file's encoding, to the
// daily file of the time at which each was logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tsb {

/// How lines are encoded in the file.
enum class FileEncoding : std::int32_t { kAnsi = 0, kUtf8 = 1, kUtf16 = 2 };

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

  /// Adds one line logged at `unixTime`. It is written with the lines added
  /// before it once enough have gathered, and at the latest by Finish. A
  /// line whose file has no name or cannot be opened is lost; the next line
  /// tries to open the file again.
  void Add(std::int64_t unixTime, std::u16string_view line);
  /// Writes every line added so far.
  void Finish();

 private:
  const std::u16string* FileNameFor(std::int64_t unixTime);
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
};

}  // namespace tsb
