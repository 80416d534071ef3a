// Reads the "wz" catalogue through the vendor's export tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_store.h"
#include "catalog/hot_list_bound.h"
#include "catalog/read_result.h"
#include "log/logger.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tsb {

/// The export tool's place: hostDir\tools\fbe.exe. Its folder is the tools
/// folder, where the database copy and wzgames.json lie.
std::u16string WzExportToolPath(std::u16string_view hostDir);

/// How much of the tool's output one run keeps: its first bytes, and of
/// them the first lines, each cut to a length that leaves a logged line
/// whole (a tool's message naming every place it looked fits).
inline constexpr std::size_t kWzToolOutputBytes = 16 * 1024;
inline constexpr std::size_t kWzToolLinesKept = 4;
inline constexpr std::size_t kWzToolLineUnits = 800;

/// What one run of the export tool gave.
struct WzToolRun {
  bool started = false;        ///< the tool could be started
  std::uint32_t exitCode = 0;  ///< its exit status; kStillActive when it still ran
                               ///< at the end of the wait
  /// Its first output lines (WzToolOutputLines of standard output and error
  /// together, as far as written during the wait).
  std::vector<std::string> lines;
};

/// How long a failed export is the answer of the calls after it, without a
/// new run of the tool.
inline constexpr std::uint64_t kWzFailureKeptMs = 5000;

/// The export tool of one host, run one attempt at a time. An attempt is the
/// reader's whole job: copy the database, run the tool, read its output.
/// A call that comes while an attempt runs waits for it; after a failed
/// attempt, calls within `failureKeptMs` take that failure at once, so
/// requests queued behind a failing tool do not each run it again, unless
/// the vendor's database they name is another or has changed since. A tool
/// still running after its wait is kept here: while it runs, no other
/// starts, and it is ended with the object.
///
/// A diagnosis runs the export exactly as the plug-in does by handing its
/// own object to GetGameList_WZ (through DetectionContext::exportTool) and
/// then reading LastRun().
class WzExportTool {
 public:
  explicit WzExportTool(std::uint64_t failureKeptMs = kWzFailureKeptMs)
      : failureKeptMs_(failureKeptMs) {}
  WzExportTool(const WzExportTool&) = delete;
  WzExportTool& operator=(const WzExportTool&) = delete;

  /// The last run of the tool; `started` false before any. Waits for an
  /// attempt that is running.
  WzToolRun LastRun();
  /// True while a tool that outlived its wait still runs.
  bool Running() { return child_.Running(); }
  /// Ends a tool that outlived its wait; nothing when none runs.
  void End() { child_.End(); }

 private:
  friend ReadResult GetGameList_WZ(GameStore&, Logger&, std::u16string_view, std::u16string_view,
                                   WzExportTool*);

  std::mutex attempt_;  ///< held through one attempt
  RunningChild child_;
  std::uint64_t failureKeptMs_;
  std::optional<std::uint64_t> failedAt_;  ///< tick count at the end of a failed attempt
  ReadResult failure_;                     ///< what that attempt gave
  std::u16string failedDatabase_;          ///< the vendor's database it copied
  std::optional<FileStamp> failedStamp_;   ///< that database's stamp then, if taken
  WzToolRun lastRun_;
};

/// Copies `vendorDatabasePath` into hostDir\tools, runs tools\fbe.exe there
/// and reads the wzgames.json it writes. Success with the number of games
/// when the JSON was read and parsed (also with no game); otherwise
/// kExportFailed, whose detail names what failed (the tool, or the file it
/// left, and how the tool ended), with an error line.
///
/// The tool's exit status is not what decides (the file there is read, as
/// it may be a good one of an earlier run), but a tool that fails or still
/// runs at the end of its 5 s wait is logged with its status and its first
/// output lines.
///
/// With `tool`, attempts are one at a time and share a failure as
/// WzExportTool says: a call that takes one gives the same result and logs
/// nothing. While a tool kept there still runs, an attempt starts
/// no other and copies nothing over the database it reads: it reads
/// whatever wzgames.json there is. Without `tool`, a tool still running is
/// left running on its own.
ReadResult GetGameList_WZ(GameStore& store, Logger& logger, std::u16string_view hostDir,
                          std::u16string_view vendorDatabasePath, WzExportTool* tool = nullptr);

/// The pure part of the reader: drops the first 3 bytes of `fileBytes` (the
/// byte-order mark the tool writes), parses the first JSON value after them
/// and adds one record and one "wz" hot id per game: the elements of a root
/// array, or the member values of a root object. False, with nothing added,
/// when fewer than 3 bytes are given, the value does not parse or is neither
/// an array nor an object; true otherwise, also when it holds no games. The
/// hot list keeps at most kMaxHotGames ids; the count of ids left out is
/// added to `*droppedHotIds` (when given).
bool ParseWzGames(std::span<const std::uint8_t> fileBytes, GameStore& store,
                  std::size_t* droppedHotIds = nullptr);

/// The name rule: `name` ends before its first at sign when the text after it
/// begins with a nonzero decimal integer (leading white space and a sign
/// allowed, as wcstol reads it with base 10); otherwise it stays whole.
std::u16string_view ApplyWzNameRule(std::u16string_view name);

/// The first kWzToolLinesKept lines of the tool's output that hold more than
/// white space, without their line ends, as UTF-8: output that is valid
/// UTF-8 is taken as such, other output in the ANSI code page (a console
/// program's usual encoding). Each line is cut to kWzToolLineUnits UTF-16
/// units, never inside a surrogate pair.
std::vector<std::string> WzToolOutputLines(std::string_view output);

}  // namespace tsb
