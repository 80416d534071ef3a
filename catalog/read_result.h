// What a catalogue reader tells of its read: success with the games it
// read, or why it failed, in a form that a log line and a diagnosis can
// both put into plain words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "log/logger.h"

namespace tsb {

/// Why a catalogue read failed.
enum class ReadFailure : std::uint8_t {
  kNone,          ///< the file was read whole
  kUnreadable,    ///< the file could not be read; `systemError` is the Windows error code
  kChanging,      ///< the file changed during every attempt to read it
  kTruncated,     ///< the file ends inside the entry that starts at `offset`
  kNotDatabase,   ///< the file is not a game database that can be queried;
                  ///< `systemError` is SQLite's result code, `detail` its message
  kExportFailed,  ///< the export tool or its output failed; `detail` says how
  kNoGameEntry,   ///< the file holds bytes, none of them a game entry, and some of them
                  ///< no field of the format: it is no catalogue of this system
};

/// The outcome of one catalogue read. On success `games` is the number of
/// games read; on failure nothing was added to the store, and the other
/// members say what was wrong: `offset` and `fileSize` for a file cut off
/// inside an entry (with `games` the whole entries before it), `systemError`
/// and `detail` where the failure has them.
struct ReadResult {
  ReadFailure failure = ReadFailure::kNone;
  std::uint32_t systemError = 0;
  std::uint64_t offset = 0;
  std::uint64_t fileSize = 0;
  std::size_t games = 0;
  std::string detail;  ///< UTF-8

  bool ok() const { return failure == ReadFailure::kNone; }
  explicit operator bool() const { return ok(); }

  static ReadResult Success(std::size_t games) {
    ReadResult result;
    result.games = games;
    return result;
  }
  /// A whole-file read that failed with `systemError`; the code with which
  /// it gives up on a file that kept changing makes it kChanging.
  static ReadResult Unreadable(std::uint32_t systemError);
  /// A file of `fileSize` bytes in which no game entry was found, among bytes
  /// that are no field of the format.
  static ReadResult NoGameEntry(std::uint64_t fileSize) {
    ReadResult result;
    result.failure = ReadFailure::kNoGameEntry;
    result.fileSize = fileSize;
    return result;
  }
  static ReadResult Truncated(std::uint64_t offset, std::uint64_t fileSize, std::size_t games) {
    ReadResult result;
    result.failure = ReadFailure::kTruncated;
    result.offset = offset;
    result.fileSize = fileSize;
    result.games = games;
    return result;
  }
};

/// The failure in plain words, one line of UTF-8 without a final stop, e.g.
/// "the file ends inside an entry: the entry at byte 4096 runs past the end
/// of the file (5000 bytes); 99 whole games come before it". Empty for
/// success.
std::string DescribeReadFailure(const ReadResult& result);

/// Reads the whole file at `path` and gives its bytes, which it may change
/// in place, to `parse`, whose result it returns; Unreadable with the
/// Windows error code when the file cannot be read.
ReadResult ParseWholeFile(std::u16string_view path,
                          const std::function<ReadResult(std::span<std::uint8_t>)>& parse);

/// Logs a failed read as one error line of `tag`:
/// "[<tag>]read failed, file:<path>, <DescribeReadFailure>".
void LogReadFailure(Logger& logger, const char16_t* tag, std::u16string_view path,
                    const ReadResult& result);

}  // namespace tsb
