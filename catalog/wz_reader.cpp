// The "wz" catalogue: the vendor's export tool turns a copy of its database
// into "wzgames.json" in the host's tools folder, and this reader takes the
// games from that file.
#include "catalog/wz_reader.h"

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/game_writer.h"
#include "catalog/hot_list_bound.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

constexpr char16_t kTag[] = u"GetGameList_WZ";
constexpr char kNarrowTag[] = "GetGameList_WZ";
constexpr std::size_t kDroppedBytes = 3;
/// How long RunCmd waits for the tool, as the logged line says.
constexpr int kToolWaitMs = 5000;

/// The member's text when it exists and is a JSON string; the first member
/// with the key counts.
std::string_view MemberText(const rapidjson::Value& game, const char* key) {
  const auto member = game.FindMember(key);
  if (member == game.MemberEnd() || !member->value.IsString()) return {};
  return std::string_view(member->value.GetString(), member->value.GetStringLength());
}

bool IsWideSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

void AddGameFrom(const rapidjson::Value& game, GameWriter& writer, std::vector<std::string>& hot,
                 std::size_t& droppedHotIds) {
  std::string_view id;
  writer.Begin();
  if (game.IsObject()) {
    id = MemberText(game, "ID");
    writer.SetUtf8(GameField::kId, id);
    // The name rule looks past the name field's width, so it takes the
    // whole name.
    const std::optional<std::u16string> name = ToWide(kCpUtf8, MemberText(game, "APP_NAME"));
    writer.SetWide(GameField::kName, name ? ApplyWzNameRule(*name) : std::u16string_view());
    writer.SetUtf8(GameField::kPath, MemberText(game, "APP_PATH"));
    writer.SetUtf8(GameField::kPath2, MemberText(game, "APP_RESERVE_2"));
    writer.SetUtf8(GameField::kType, MemberText(game, "GROUPID"));
    writer.SetUtf8(GameField::kStartFile, MemberText(game, "APP_EXE"));
    writer.SetWide(GameField::kFile, writer.Text(GameField::kStartFile));
    writer.Append(GameField::kLink, writer.Text(GameField::kPath));
    writer.Append(GameField::kLink, writer.Text(GameField::kStartFile));
  }
  writer.End();
  AppendBounded(hot, id, droppedHotIds);
}

bool IsBlank(std::u16string_view line) {
  for (char16_t c : line) {
    if (!IsWideSpace(c)) return false;
  }
  return true;
}

/// Copies the database, runs the tool with its output kept, and tells in
/// `run` what it gave. False when the tool could not be started (logged).
bool RunExportTool(Logger& logger, std::u16string_view vendorDatabasePath,
                   const std::u16string& toolPath, const std::u16string& toolsFolder,
                   RunningChild* keep, WzToolRun& run) {
  // A failed copy is not fatal: the tool then reads the copy left by an
  // earlier run.
  CopyFileReplace(vendorDatabasePath, JoinPath(toolsFolder, u"gmdb.fdb"));

  std::u16string commandLine = u"\"";
  commandLine += toolPath;
  commandLine += u"\" gmdb.fdb wzgames.json";
  const std::u16string loggedCommandLine = commandLine;
  run = WzToolRun();
  CapturedOutput output;
  output.limit = kWzToolOutputBytes;
  if (!RunCmd(commandLine, toolsFolder.c_str(), OutputCallback(), &run.exitCode, keep, &output)) {
    LogErrorW(logger, u"[%s]RunCmd failed, cmd:%s, ExitCode:%d", kTag, loggedCommandLine.c_str(),
              static_cast<int>(run.exitCode));
    return false;
  }
  run.started = true;
  run.lines = WzToolOutputLines(output.bytes);
  if (run.exitCode == 0) return true;
  // The file there is still read below; these lines tell why it may be an
  // old one, or none.
  const std::string command = Utf16ToUtf8Lenient(loggedCommandLine);
  if (run.exitCode == kStillActive) {
    LogErrorUtf8(logger,
                 "[%s]export tool still running after %d ms, reading the export there is, cmd:%s",
                 kNarrowTag, kToolWaitMs, command.c_str());
  } else {
    LogErrorUtf8(logger, "[%s]export tool failed, ExitCode:%u, cmd:%s", kNarrowTag,
                 static_cast<unsigned>(run.exitCode), command.c_str());
  }
  for (const std::string& line : run.lines) {
    LogErrorUtf8(logger, "[%s]export tool: %s", kNarrowTag, line.c_str());
  }
  return true;
}

/// A failed export whose detail is `what` and, when the tool did not end
/// well, how it ended and its first line.
ReadResult ExportFailed(std::string what, const WzToolRun* run) {
  ReadResult result;
  result.failure = ReadFailure::kExportFailed;
  result.detail = std::move(what);
  if (run == nullptr) {
    result.detail += " (the export tool of an earlier request still runs)";
  } else if (run->exitCode == kStillActive) {
    result.detail += "; the export tool still ran after 5 s";
  } else if (run->exitCode != 0) {
    result.detail += "; the export tool ended with exit status " + std::to_string(run->exitCode);
    if (!run->lines.empty()) result.detail += ": " + run->lines.front();
  }
  return result;
}

/// One attempt: the tool's run (unless one kept in `keep` still runs) and
/// the read of its output.
ReadResult RunAttempt(GameStore& store, Logger& logger, std::u16string_view hostDir,
                      std::u16string_view vendorDatabasePath, RunningChild* keep, WzToolRun& run) {
  const std::u16string toolPath = WzExportToolPath(hostDir);
  const std::u16string toolsFolder = ParentPath(toolPath);
  // A tool of an earlier call that is still running still reads its copy of
  // the database: no second tool, no new copy, only its output as it is.
  const bool ran = keep == nullptr || !keep->Running();
  if (ran && !RunExportTool(logger, vendorDatabasePath, toolPath, toolsFolder, keep, run)) {
    return ExportFailed("the export tool " + Utf16ToUtf8Lenient(toolPath) + " cannot be started",
                        &run);
  }
  const WzToolRun* thisRun = ran ? &run : nullptr;

  const std::u16string jsonPath = JoinPath(toolsFolder, u"wzgames.json");
  const std::string jsonName = Utf16ToUtf8Lenient(jsonPath);
  std::string bytes;
  std::uint32_t error = 0;
  if (!ReadAll(jsonPath, bytes, &error)) {
    LogErrorW(logger, u"[%s]ReadAll failed, path:%s, err:%d", kTag, jsonPath.c_str(),
              static_cast<int>(error));
    return ExportFailed(jsonName + " cannot be read (system error " + std::to_string(error) + ")",
                        thisRun);
  }
  const std::size_t before = store.Catalog().size();
  std::size_t droppedHotIds = 0;
  if (!ParseWzGames(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    store, &droppedHotIds)) {
    LogErrorW(logger, u"[%s]parse json failed, file:%s", kTag, jsonPath.c_str());
    return ExportFailed(
        jsonName + " holds no export: after its first 3 bytes comes no JSON array or object",
        thisRun);
  }
  if (droppedHotIds != 0) {
    LogHotListCut(logger, kNarrowTag, store.HotLists().wz.size() + droppedHotIds);
  }
  return ReadResult::Success(store.Catalog().size() - before);
}

}  // namespace

std::u16string_view ApplyWzNameRule(std::u16string_view name) {
  const std::size_t at = name.find(u'@');
  if (at == std::u16string_view::npos) return name;
  std::size_t i = at + 1;
  while (i < name.size() && IsWideSpace(name[i])) ++i;
  if (i < name.size() && (name[i] == u'+' || name[i] == u'-')) ++i;
  // The value is nonzero exactly when a nonzero digit comes before the first
  // non-digit; an overflowing value is clamped by wcstol, still nonzero.
  for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
    if (name[i] != u'0') return name.substr(0, at);
  }
  return name;
}

std::u16string WzExportToolPath(std::u16string_view hostDir) {
  return JoinPath(hostDir, u"tools\\fbe.exe");
}

std::vector<std::string> WzToolOutputLines(std::string_view output) {
  const std::u16string text =
      IsValidUtf8(output) ? Utf8ToUtf16Lenient(output) : LenientToWide(kCpAnsi, output);
  std::vector<std::string> lines;
  std::u16string_view rest = text;
  while (!rest.empty() && lines.size() < kWzToolLinesKept) {
    const std::size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    while (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (IsBlank(line)) continue;
    if (line.size() > kWzToolLineUnits) {
      std::size_t keep = kWzToolLineUnits;
      if (IsHighSurrogateUnit(line[keep - 1])) --keep;
      line = line.substr(0, keep);
    }
    lines.push_back(Utf16ToUtf8Lenient(line));
  }
  return lines;
}

bool ParseWzGames(std::span<const std::uint8_t> fileBytes, GameStore& store,
                  std::size_t* droppedHotIds) {
  if (fileBytes.size() < kDroppedBytes) return false;
  const auto text = fileBytes.subspan(kDroppedBytes);
  rapidjson::Document document;
  // Iterative parsing keeps deeply nested input from exhausting the stack.
  // A string that is not valid UTF-8 makes the file unparsable, as it does
  // for a strict JSON reader, rather than a game with empty texts.
  document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag |
                 rapidjson::kParseValidateEncodingFlag>(reinterpret_cast<const char*>(text.data()),
                                                        text.size());
  // A root that holds no games (a number, a text, true) is no export of
  // the tool's, as much as a null one: a file damaged or of another program.
  if (document.HasParseError() || !(document.IsArray() || document.IsObject())) return false;
  std::size_t dropped = 0;
  GameCatalog games;
  GameWriter writer(games);
  std::vector<std::string>& hot = store.HotLists().wz;
  if (document.IsArray()) {
    for (const auto& game : document.GetArray()) AddGameFrom(game, writer, hot, dropped);
  } else {
    // Indexed rather than iterated: RapidJSON's member iterators compare
    // ambiguously under C++20's reversed operators.
    const auto first = document.MemberBegin();
    for (rapidjson::SizeType i = 0; i < document.MemberCount(); ++i) {
      AddGameFrom(first[i].value, writer, hot, dropped);
    }
  }
  store.AddGames(std::move(games));
  if (droppedHotIds != nullptr) *droppedHotIds += dropped;
  return true;
}

WzToolRun WzExportTool::LastRun() {
  std::lock_guard<std::mutex> lock(attempt_);
  return lastRun_;
}

ReadResult GetGameList_WZ(GameStore& store, Logger& logger, std::u16string_view hostDir,
                          std::u16string_view vendorDatabasePath, WzExportTool* tool) {
  if (tool == nullptr) {
    WzToolRun run;
    return RunAttempt(store, logger, hostDir, vendorDatabasePath, nullptr, run);
  }
  std::lock_guard<std::mutex> lock(tool->attempt_);
  FileStamp stamp;
  std::optional<FileStamp> stampNow;
  if (GetFileStamp(vendorDatabasePath, stamp)) stampNow = stamp;
  // The failure was logged by its attempt. A database changed since may
  // export well: it is tried at once.
  const bool sameDatabase = tool->failedDatabase_ == vendorDatabasePath &&
                            stampNow.has_value() == tool->failedStamp_.has_value() &&
                            (!stampNow || !FileChanged(*tool->failedStamp_, *stampNow));
  if (tool->failedAt_ && sameDatabase && TickCount64() - *tool->failedAt_ < tool->failureKeptMs_) {
    return tool->failure_;
  }
  ReadResult result =
      RunAttempt(store, logger, hostDir, vendorDatabasePath, &tool->child_, tool->lastRun_);
  if (result.ok()) {
    tool->failedAt_.reset();
  } else {
    tool->failedAt_ = TickCount64();
    tool->failure_ = result;
    tool->failedDatabase_ = vendorDatabasePath;
    tool->failedStamp_ = stampNow;
  }
  return result;
}

}  // namespace tsb
