// The plug-in's recent error lines, read from its daily log files and grouped
// by the function that logged them.
//
// A line of the log reads "[hh:mm:ss.mmm][T:xxxxxx][error][Function]message";
// the function is the bracketed name that begins every message. Only
// yesterday's and today's files are read, each at most its last
// kLogTailBytes, so a log of any size costs a bounded read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsb::doctor {

/// The most bytes read from the end of one day's file.
inline constexpr std::size_t kLogTailBytes = 1 << 20;
/// The most functions listed; the lines of further ones are only counted.
inline constexpr std::size_t kMaxErrorGroups = 24;
/// The most lines kept per function, the newest ones.
inline constexpr std::size_t kRecentLinesPerGroup = 3;
/// The most bytes of one message kept; longer ones are cut.
inline constexpr std::size_t kMaxMessageBytes = 300;

/// One error line as logged.
struct LoggedError {
  std::string day;      ///< the file's date, "YYYY-MM-DD"
  std::string time;     ///< "hh:mm:ss.mmm" as logged, empty when the line has none
  std::string message;  ///< the text after the function's name, UTF-8, cut and escaped
};

/// The error lines of one function.
struct ErrorGroup {
  std::string function;             ///< empty: lines whose message names no function
  std::size_t count = 0;            ///< the lines logged, repeats left out of the file included
  std::vector<LoggedError> recent;  ///< the newest lines, oldest first
};

/// One day's log file.
struct LogFileLook {
  std::string day;
  std::u16string path;
  bool exists = false;
  std::uint64_t size = 0;
  bool tailOnly = false;    ///< the file is larger than what was read
  std::uint32_t error = 0;  ///< Windows error code when it exists but cannot be read
};

struct LogReview {
  std::u16string folder;
  std::vector<LogFileLook> files;  ///< yesterday's, then today's
  std::vector<ErrorGroup> groups;  ///< ordered by their newest line, newest last
  std::size_t errorLines = 0;      ///< every error line seen, also those of unlisted groups
  std::size_t unlistedLines = 0;   ///< lines of functions past kMaxErrorGroups
};

/// Adds the error lines of `text`, the content (or the tail) of the log file
/// of `day`, to `review`. A partial first line (the tail of a file starts
/// inside one) is skipped when `startsInsideLine`.
void CollectErrorLines(std::string_view text, std::string_view day, bool startsInsideLine,
                       LogReview& review);

/// Reads yesterday's and today's file of the log folder `folder` (local
/// dates of `unixTime`) and collects their error lines.
LogReview ReviewLog(std::u16string_view folder, std::int64_t unixTime);

}  // namespace tsb::doctor
