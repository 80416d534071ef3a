// The "wz" catalogue: the vendor's export tool turns a copy of its database
// into "wzgames.json" in the host's tools folder, and this reader takes the
// games from that file.
#include "catalog/wz_reader.h"

#include <rapidjson/document.h>

#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tsb {

namespace {

constexpr char16_t kTag[] = u"GetGameList_WZ";
constexpr std::size_t kDroppedBytes = 3;

/// The member's text when it exists and is a JSON string; the first member
/// with the key counts.
std::string_view MemberText(const rapidjson::Value& game, const char* key) {
  const auto member = game.FindMember(key);
  if (member == game.MemberEnd() || !member->value.IsString()) return {};
  return std::string_view(member->value.GetString(), member->value.GetStringLength());
}

std::u16string WideFromUtf8(std::string_view text) {
  auto wide = ToWide(kCpUtf8, text);
  return wide ? std::move(*wide) : std::u16string();
}

bool IsWideSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

void AddGameFrom(const rapidjson::Value& game, GameStore& store) {
  GameRecord record;
  std::string_view id;
  if (game.IsObject()) {
    id = MemberText(game, "ID");
    SetField(record.id, WideFromUtf8(id));
    const std::u16string name = WideFromUtf8(MemberText(game, "APP_NAME"));
    SetField(record.name, ApplyWzNameRule(name));
    SetField(record.path, WideFromUtf8(MemberText(game, "APP_PATH")));
    SetField(record.type, WideFromUtf8(MemberText(game, "GROUPID")));
    const std::u16string startFile = WideFromUtf8(MemberText(game, "APP_EXE"));
    SetField(record.startFile, startFile);
    SetField(record.file, startFile);
    std::u16string link(FieldText(record.path));
    link += FieldText(record.startFile);
    SetField(record.link, link);
    SetField(record.path2, WideFromUtf8(MemberText(game, "APP_RESERVE_2")));
  }
  store.AddGame(record);
  store.HotLists().wz.emplace_back(id);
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

bool ParseWzGames(std::span<const std::uint8_t> fileBytes, GameStore& store) {
  if (fileBytes.size() < kDroppedBytes) return false;
  const auto text = fileBytes.subspan(kDroppedBytes);
  rapidjson::Document document;
  // Iterative parsing keeps deeply nested input from exhausting the stack.
  // A string that is not valid UTF-8 makes the file unparsable, as it does
  // for a strict JSON reader, rather than a game with empty texts.
  document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag |
                 rapidjson::kParseValidateEncodingFlag>(reinterpret_cast<const char*>(text.data()),
                                                        text.size());
  if (document.HasParseError() || document.IsNull()) return false;
  if (document.IsArray()) {
    for (const auto& game : document.GetArray()) AddGameFrom(game, store);
  } else if (document.IsObject()) {
    // Indexed rather than iterated: RapidJSON's member iterators compare
    // ambiguously under C++20's reversed operators.
    const auto first = document.MemberBegin();
    for (rapidjson::SizeType i = 0; i < document.MemberCount(); ++i) {
      AddGameFrom(first[i].value, store);
    }
  }
  return true;
}

bool GetGameList_WZ(GameStore& store, Logger& logger, std::u16string_view hostDir,
                    std::u16string_view vendorDatabasePath, RunningChild* runningTool) {
  const std::u16string toolPath = JoinPath(hostDir, u"tools\\fbe.exe");
  const std::u16string toolsFolder = ParentPath(toolPath);
  // A tool of an earlier call that is still running still reads its copy of
  // the database: no second tool, no new copy, only its output as it is.
  if (runningTool == nullptr || !runningTool->Running()) {
    // A failed copy is not fatal: the tool then reads the copy left by an
    // earlier run.
    CopyFileReplace(vendorDatabasePath, JoinPath(toolsFolder, u"gmdb.fdb"));

    std::u16string commandLine = u"\"";
    commandLine += toolPath;
    commandLine += u"\" gmdb.fdb wzgames.json";
    const std::u16string loggedCommandLine = commandLine;
    std::uint32_t exitCode = 0;
    if (!RunCmd(commandLine, toolsFolder.c_str(), OutputCallback(), &exitCode, runningTool)) {
      LogErrorW(logger, u"[%s]RunCmd failed, cmd:%s, ExitCode:%d", kTag,
                loggedCommandLine.c_str(), static_cast<int>(exitCode));
      return false;
    }
  }

  const std::u16string jsonPath = JoinPath(toolsFolder, u"wzgames.json");
  std::string bytes;
  std::uint32_t error = 0;
  if (!ReadAll(jsonPath, bytes, &error)) {
    LogErrorW(logger, u"[%s]ReadAll failed, path:%s, err:%d", kTag, jsonPath.c_str(),
              static_cast<int>(error));
    return false;
  }
  if (!ParseWzGames(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    store)) {
    LogErrorW(logger, u"[%s]parse json failed, file:%s", kTag, jsonPath.c_str());
    return false;
  }
  return true;
}

}  // namespace tsb
