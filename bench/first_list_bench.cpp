// The first "/list" of a machine of each kind, each in a fresh process that
// loads the plug-in library, against a floor: a process that makes the
// system calls the answer needs (one walk of the process list, the check
// and read of the vendor's catalogue files, the Steam manifest searches)
// and copies the same answer bytes; then, in one process with the kind
// settled, a cached "/ico" and a kept "/hot" against the same file calls
// and copies. Built for both backends; the figures that matter are the
// Windows ones under Wine.
//
// Machines, at each game count (ids 1 to N):
//   nds            B:\nds\bin\config\gameinfo.dat and menu5.zip beside
//                  GameMenu64.exe, which runs
//   cloud          B:\lwclient64\config\kgame.dat, icons not read
//   icafe8         B:\NBMSClient\data\PkgMenuList.dat beside
//                  BarClientView.exe, which runs; each game in a folder of
//                  its own, "D:\Games\<id>\": one search in each folder
//                  (every game but the 10,000th is looked for in a Steam
//                  library; every tenth game has a manifest)
//   icafe8-parent  the same folders named without the final backslash,
//                  "D:\Games\<id>": each folder's search looks in D:\Games
//                  for names beginning with the folder's name; the floor
//                  searches D:\Games\ once
//   eyoo           B:\eyoo\STdataEx.dat (SQLite) beside eyoocore.exe, which
//                  runs, and the icon library B:\eyoo\appdata\iconslib.dat
//                  with one small PNG a game; the floor steps the reader's
//                  query through SQLite, reading the same columns, and
//                  reads the library file front to back in 64 KiB pieces
//   wz             G:\HxDClient\gmdb.fdb (Firebird), found by its fixed path;
//                  the first "/list" copies it to tools\gmdb.fdb under the
//                  host's folder and runs the export tool tools\fbe.exe
//                  there, which writes tools\wzgames.json; the tool is the
//                  product's, so its run counts on both sides: the floor
//                  makes the same copy, runs the same tool and reads the
//                  same file. The databases are written beforehand (by
//                  --write-wz-databases, where Firebird's embedded engine is
//                  at hand) into the folder --wz-databases names, as
//                  gmdb-<games>.fdb; --wz-tool names the tool to copy to
//                  tools\fbe.exe for the run (else the one there is used)
//
// One round runs the plug-in's process and the floor's, the order
// alternating from round to round; each process times its own work from the
// call (the route handler's "/list", or the floor's first system call) to
// the answer, and the run prints the minimum and median over the rounds of
// each side, their ratio, and each kind's time over cloud's at the same
// count. Every answer of the plug-in must be the same bytes. With
// --floor-threads N the floor spreads its searches over N threads, which
// shows what searching concurrently could win at most.
//
// Requests once the kind is settled (--serve, on by default), in one
// process after its first "/list", at the first game count, both sides
// interleaved in batches of calls:
//   ico  "/ico" of an "icafe8" game whose icon is in the plug-in's cache
//        (CacheRoot\$web\appicon\<id>.png, a 256-pixel PNG): the vendor's
//        own file looked for and missing, the cached file read; the floor
//        makes the same two calls and copies the bytes into the session
//   hot  "/hot" of "nds", the answer kept since the first one: the floor
//        copies the same bytes into the session
//
// Run it pinned, under Wine in a fresh prefix (scripts/bench-wine.sh does
// both):
//
//   first_list_bench [--rounds N] [--games 1000,10000]
//                    [--kinds nds,cloud,icafe8,icafe8-parent,eyoo,wz]
//                    [--floor-threads N] [--serve 0|1]
//                    [--wz-databases FOLDER] [--wz-tool FILE]
//   first_list_bench --write-wz-databases FOLDER [--games 1000,10000]
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "bench/child_run.h"
#include "bench/route_host.h"
#include "core/host_api.h"
#include "platform/environment.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/module_info.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/firebird_writer.h"
#include "tests/support/icafe8_writer.h"
#include "tests/support/running_program.h"
#include "tools/fixtures/iconslib_writer.h"
#include "tools/fixtures/menu_zip_writer.h"
#include "tools/fixtures/png_test_codec.h"
#include "tools/fixtures/sqlite_writer.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kCloudMask = 0x5A;
constexpr char kListUrl[] = "/TitleShelfBridge/list";
constexpr char kIconUrl[] = "/TitleShelfBridge/ico";
constexpr char kHotUrl[] = "/TitleShelfBridge/hot";
constexpr char16_t kNdsCatalogue[] = u"B:\\nds\\bin\\config\\gameinfo.dat";
constexpr char16_t kNdsMenu[] = u"B:\\nds\\bin\\config\\menu5.zip";
constexpr char16_t kIcafe8Catalogue[] = u"B:\\NBMSClient\\data\\PkgMenuList.dat";
constexpr char16_t kCloudCatalogue[] = u"B:\\lwclient64\\config\\kgame.dat";
constexpr char16_t kEyooDatabase[] = u"B:\\eyoo\\STdataEx.dat";
constexpr char16_t kEyooIcons[] = u"B:\\eyoo\\appdata\\iconslib.dat";
constexpr char16_t kWzDatabase[] = u"G:\\HxDClient\\gmdb.fdb";
// The "wz" detection's walk: any program whose name holds these letters.
constexpr char16_t kWzProgramPart[] = u"GM";
constexpr char kEyooQuery[] =
    "select Name,Category,StartFile,ProcFile,InstallDir,Vitality,ResId from Game";
// The game whose icon the "/ico" requests ask for, and its vendor file.
constexpr char kIconGame[] = "1";
constexpr char16_t kIconVendorFile[] = u"B:\\BCData\\15113\\IcoResource\\Resource\\1.png";
// Calls per timed batch of the requests after the first "/list".
constexpr int kServeBatch = 200;

std::u16string Wide(const std::string& utf8) {
  return tsb::ToWide(tsb::kCpUtf8, utf8).value_or(u"");
}

/// The session of one request: answers its query values and keeps the
/// answer it is sent.
class BenchSession final : public tsb::IHttpSession {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void SendResponse(std::int32_t status, const char* /*contentType*/, const void* body,
                    std::uint64_t length) override {
    status_ = status;
    body_.assign(static_cast<const char*>(body), static_cast<std::size_t>(length));
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  const char* GetQueryValue(const char* name, std::uint64_t* length) override {
    for (const auto& [key, value] : query_) {
      if (key == name) {
        if (length != nullptr) *length = value.size();
        return value.c_str();
      }
    }
    return nullptr;
  }

  void SetQuery(std::vector<std::pair<std::string, std::string>> query) {
    query_ = std::move(query);
  }
  /// What the floor hands the session: the same copy into the body.
  void Keep(std::int32_t status, const void* body, std::size_t length) {
    SendResponse(status, nullptr, body, length);
  }
  std::int32_t status() const { return status_; }
  const std::string& body() const { return body_; }

 private:
  std::vector<std::pair<std::string, std::string>> query_;
  std::int32_t status_ = 0;
  std::string body_;
};

bool IsIcafe8(std::string_view kind) {
  return kind.starts_with("icafe8");
}

/// The running client program of `kind`, where detection looks for one.
std::u16string ClientProgram(std::string_view kind) {
  if (kind == "nds") return u"B\\nds\\bin\\GameMenu64.exe";
  if (IsIcafe8(kind)) return u"B\\NBMSClient\\BarClientView.exe";
  if (kind == "eyoo") return u"B\\eyoo\\eyoocore.exe";
  return {};
}

/// The folder of game `id` in `kind`'s layout.
std::string GameFolder(std::string_view kind, int id) {
  return "D:\\Games\\" + std::to_string(id) + (kind == "icafe8-parent" ? "" : "\\");
}

/// A game's name: Chinese and Latin in turn, as the vendors' lists have.
std::string GameName(int id) {
  return (id % 2 == 0 ? "\xE8\x8B\xB1\xE9\x9B\x84 " : "Game ") + std::to_string(id);
}

/// The file under the machine's folder that gives game `id` its manifest.
std::u16string ManifestFile(std::string_view kind, int id) {
  const std::string name = "appmanifest_" + std::to_string(100000 + id) + ".acf";
  return Wide(kind == "icafe8-parent" ? "D\\Games\\" + std::to_string(id) + name
                                      : "D\\Games\\" + std::to_string(id) + "\\" + name);
}

bool Write(const std::u16string& path, const std::string& bytes) {
  tsb::CreateDirectories(tsb::ParentPath(path));
  return tsb::WriteAll(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

/// A `side`-pixel picture whose pixels all differ, so that its PNG has the
/// size of a real icon's.
std::string IconPng(int side, int seed) {
  tsb::test::TestImage image = tsb::test::MakeImage(side, side, 0);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const auto v = static_cast<std::uint32_t>(x * 7 + y * 13 + seed);
      image.SetPixel(x, y, ((v & 0xFF) << 24) | (v * 2654435761u >> 8));
    }
  }
  return tsb::test::EncodePngForTest(image);
}

/// The 16 bytes of "eyoo" game `id`'s GUID as the icon library keys it: the
/// id in the first group (little-endian, as a Windows GUID holds it), fixed
/// bytes after.
std::array<std::uint8_t, 16> EyooKey(int id) {
  std::array<std::uint8_t, 16> key{};
  for (int i = 0; i < 4; ++i) {
    key[i] = static_cast<std::uint8_t>(static_cast<unsigned>(id) >> (8 * i));
  }
  for (int i = 4; i < 16; ++i) key[i] = static_cast<std::uint8_t>(0x10 + i);
  return key;
}

/// The braced text of the same GUID, as the database keeps it.
std::string EyooGuid(int id) {
  const std::array<std::uint8_t, 16> key = EyooKey(id);
  char text[40];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", key[3],
                key[2], key[1], key[0], key[5], key[4], key[7], key[6], key[8], key[9], key[10],
                key[11], key[12], key[13], key[14], key[15]);
  return text;
}

bool WriteWire(const std::u16string& machine, std::string_view kind, int games) {
  std::vector<tsb::test::WireGame> list;
  for (int id = 1; id <= games; ++id) {
    list.push_back({static_cast<std::uint64_t>(10000 + id), GameName(id), "game.exe",
                    "D:\\Games\\" + std::to_string(id) + "\\", kind == "nds" ? "game.exe" : ""});
  }
  if (kind == "cloud") {
    return Write(tsb::JoinPath(machine, u"B\\lwclient64\\config\\kgame.dat"),
                 tsb::test::MaskBytes(tsb::test::CloudCatalog(list), kCloudMask));
  }
  std::vector<std::string> hot;
  std::vector<std::string> others;
  for (int id = 1; id <= games; ++id) {
    (id % 50 == 1 ? hot : others).push_back(std::to_string(10000 + id));
  }
  const std::string menu =
      tsb::test::WriteZipArchive({{"upload/res/banner.txt", "banner"},
                                  {"upload/res/menu.xml", tsb::test::MenuXml(hot, others)}});
  return Write(tsb::JoinPath(machine, u"B\\nds\\bin\\config\\gameinfo.dat"),
               tsb::test::NdsCatalog(list)) &&
         Write(tsb::JoinPath(machine, u"B\\nds\\bin\\config\\menu5.zip"), menu);
}

bool WriteIcafe8(const std::u16string& machine, std::string_view kind, int games) {
  std::string file = tsb::test::Icafe8Header();
  for (int id = 1; id <= games; ++id) {
    tsb::test::Icafe8Entry entry;
    entry.id = static_cast<std::uint32_t>(id);
    entry.name = tsb::test::Ansi(GameName(id));
    entry.type = tsb::test::Ansi("\xE7\xBD\x91\xE7\xBB\x9C\xE6\xB8\xB8\xE6\x88\x8F");
    entry.startFile = "game.exe";
    entry.file = "game.exe";
    entry.path = GameFolder(kind, id);
    file += tsb::test::Icafe8EntryBytes(entry);
    const std::u16string folder = tsb::JoinPath(machine, Wide("D\\Games\\" + std::to_string(id)));
    if (!Write(tsb::JoinPath(folder, u"game.exe"), "MZ")) return false;
    if (id % 10 == 0 && !Write(tsb::JoinPath(machine, ManifestFile(kind, id)), "")) return false;
  }
  return Write(tsb::JoinPath(machine, u"B\\NBMSClient\\data\\PkgMenuList.dat"), file);
}

bool WriteEyoo(const std::u16string& machine, int games) {
  std::vector<std::vector<tsb::test::SqlValue>> rows;
  std::vector<tsb::test::IconsLibEntry> icons;
  // A plain 48-pixel image: a library of 10,000 stays a few megabytes.
  const std::string png = tsb::test::EncodePngForTest(tsb::test::MakeImage(48, 48, 0xFF2B7BD9));
  for (int id = 1; id <= games; ++id) {
    rows.push_back({GameName(id), "\xE7\xBD\x91\xE7\xBB\x9C\xE6\xB8\xB8\xE6\x88\x8F", "game.exe",
                    "game.exe", "D:\\Games\\" + std::to_string(id) + "\\",
                    std::to_string((id * 37) % 1001), EyooGuid(id)});
    icons.push_back({EyooKey(id), std::vector<std::uint8_t>(png.begin(), png.end()), {}, {}});
  }
  const std::u16string database = tsb::JoinPath(machine, u"B\\eyoo\\STdataEx.dat");
  tsb::CreateDirectories(tsb::ParentPath(database));
  const std::optional<std::string> native = tsb::ToNativeFileName(database);
  std::string error;
  if (!native || !tsb::test::WriteSqliteDatabase(*native, {tsb::test::GameTable(rows)}, &error)) {
    std::fprintf(stderr, "first_list_bench: cannot write the eyoo database: %s\n", error.c_str());
    return false;
  }
  return Write(tsb::JoinPath(machine, u"B\\eyoo\\appdata\\iconslib.dat"),
               tsb::test::IconsLibBytes(icons));
}

/// Writes the vendor's files of `kind` for `games` games under `machine`;
/// "wz" takes its database from `wzDatabases`.
bool WriteMachine(const std::u16string& machine, std::string_view kind, int games,
                  const std::u16string& wzDatabases) {
  // Every machine has the three drives the detections look at.
  tsb::CreateDirectories(tsb::JoinPath(machine, u"B"));
  tsb::CreateDirectories(tsb::JoinPath(machine, u"D\\Games"));
  tsb::CreateDirectories(tsb::JoinPath(machine, u"G"));
  if (kind == "nds" || kind == "cloud") return WriteWire(machine, kind, games);
  if (IsIcafe8(kind)) return WriteIcafe8(machine, kind, games);
  if (kind == "eyoo") return WriteEyoo(machine, games);
  if (kind == "wz") {
    const std::u16string database = tsb::JoinPath(machine, u"G\\HxDClient\\gmdb.fdb");
    tsb::CreateDirectories(tsb::ParentPath(database));
    return !wzDatabases.empty() &&
           tsb::CopyFileReplace(
               tsb::JoinPath(wzDatabases, Wide("gmdb-" + std::to_string(games) + ".fdb")),
               database);
  }
  return false;
}

/// The host's tools folder, where the "wz" export tool runs.
std::u16string ToolsFolder() {
  return tsb::JoinPath(tsb::RemoveFileSpec(tsb::ProcessModuleFileName()), u"tools");
}

/// Writes the "wz" database of `games` games into `path` with Firebird's
/// embedded engine: the table the export tool reads, Chinese and Latin
/// names in turn, every third game without a second path.
bool WriteWzDatabase(const std::u16string& path, int games) {
  return tsb::test::WriteFirebirdDatabase(
      path, {"CREATE TABLE GAMES (ID INTEGER NOT NULL, APP_NAME VARCHAR(80) CHARACTER SET UTF8, "
             "APP_PATH VARCHAR(120) CHARACTER SET NONE, GROUPID VARCHAR(20) CHARACTER SET UTF8, "
             "APP_EXE VARCHAR(40), APP_RESERVE_2 VARCHAR(120))",
             "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(games) +
                 ") DO BEGIN INSERT INTO GAMES VALUES (:i, CASE WHEN MOD(:i, 2) = 0 THEN "
                 "'\xE8\x8B\xB1\xE9\x9B\x84 ' || :i ELSE 'Game ' || :i END, "
                 "'D:\\Games\\' || :i || '\\', '\xE7\xBD\x91\xE7\xBB\x9C\xE6\xB8\xB8\xE6\x88\x8F', "
                 "'game.exe', CASE WHEN MOD(:i, 3) = 0 THEN NULL ELSE 'E:\\Mirror\\' || :i END); "
                 "i = i + 1; END END"});
}

/// The child's one measurement: the seconds of its work and the answer.
struct Measurement {
  double seconds = -1;
  std::string answer;
};

/// The plug-in loaded in this process, with its route handler.
struct LoadedPlugin {
  std::unique_ptr<tsb::LoadedLibrary> library;
  tsb::bench::RouteHost host;

  bool Load() {
    const std::u16string path = tsb::JoinPath(tsb::RemoveFileSpec(tsb::ProcessModuleFileName()),
                                              Wide(TSB_PLUGIN_FILE_NAME));
    std::string error;
    library = tsb::LoadedLibrary::Open(path, &error);
    if (library == nullptr) return false;
    using InitFunction = int (*)(tsb::HostApi*);
    auto init = reinterpret_cast<InitFunction>(library->Symbol("HearthliftInit"));
    return init != nullptr && init(&host) == 1 && static_cast<bool>(host.route);
  }
  void Call(BenchSession& session, const char* url) {
    host.route(&session, tsb::http_get, url, std::strlen(url));
  }
};

bool ListAnswered(const BenchSession& session) {
  return session.status() == 200 && session.body().find("\"code\":0") != std::string::npos;
}

/// The plug-in's first "/list", in this fresh process.
Measurement PluginList() {
  Measurement result;
  LoadedPlugin plugin;
  if (!plugin.Load()) return result;
  BenchSession session;
  const Clock::time_point start = Clock::now();
  plugin.Call(session, kListUrl);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ListAnswered(session)) return result;
  result.seconds = seconds;
  result.answer = session.body();
  return result;
}

/// The floor of the "eyoo" reader's database work: the reader's query
/// stepped to its end, each column read as text.
bool StepEyooQuery(std::size_t& rows) {
  const std::optional<std::string> name = tsb::ToNativeFileName(kEyooDatabase);
  sqlite3* database = nullptr;
  if (!name || sqlite3_open_v2(name->c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                               nullptr) != SQLITE_OK) {
    sqlite3_close_v2(database);
    return false;
  }
  sqlite3_stmt* statement = nullptr;
  bool done = false;
  if (sqlite3_prepare_v2(database, kEyooQuery, sizeof kEyooQuery, &statement, nullptr) ==
      SQLITE_OK) {
    int step = SQLITE_ROW;
    std::size_t bytes = 0;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int column = 0; column < 7; ++column) {
        if (sqlite3_column_text(statement, column) != nullptr) {
          bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        }
      }
      ++rows;
    }
    done = step == SQLITE_DONE && bytes > 0;
  }
  sqlite3_finalize(statement);
  sqlite3_close_v2(database);
  return done;
}

/// The floor of reading the icon library: the whole file, front to back, in
/// the pieces the library's walk reads.
bool ReadThrough(const char16_t* path) {
  tsb::ReadOnlyFile file;
  if (!file.Open(path) || file.Size() <= 0) return false;
  std::vector<std::uint8_t> window(64 * 1024);
  std::int64_t read = 0;
  while ((read = file.Read(window.data(), window.size())) > 0) {
  }
  return read == 0;
}

/// The floor: the system calls of the first "/list" of `kind` and a copy of
/// `answer` into the session.
Measurement FloorList(std::string_view kind, int games, const std::string& answer,
                      int searchThreads) {
  Measurement result;
  std::vector<std::u16string> patterns;
  if (kind == "icafe8") {
    for (int id = 1; id < games && id < 10000; ++id) {
      patterns.push_back(Wide(GameFolder(kind, id)) + u"appmanifest_*.acf");
    }
  } else if (kind == "icafe8-parent") {
    patterns.push_back(u"D:\\Games\\*appmanifest_*.acf");
  }
  const std::u16string program = ClientProgram(kind);
  BenchSession session;
  const Clock::time_point start = Clock::now();
  tsb::ProcessList processes;
  if (!processes.Take()) return result;
  if (!program.empty() && !processes.Find(tsb::FileNamePart(program), {}, false)) return result;
  std::string catalogue;
  std::size_t found = 0;
  if (kind == "nds") {
    std::string menu;
    if (!tsb::PathExists(kNdsCatalogue) || !tsb::ReadAll(kNdsCatalogue, catalogue) ||
        !tsb::ReadAll(kNdsMenu, menu)) {
      return result;
    }
  } else if (kind == "cloud") {
    if (!tsb::PathExists(kCloudCatalogue) || !tsb::ReadAll(kCloudCatalogue, catalogue)) {
      return result;
    }
  } else if (kind == "eyoo") {
    if (!tsb::PathExists(kEyooDatabase) || !StepEyooQuery(found) || !ReadThrough(kEyooIcons)) {
      return result;
    }
  } else if (kind == "wz") {
    processes.Find(kWzProgramPart, {}, true);
    const std::u16string tools = ToolsFolder();
    std::u16string command = u"\"" + tsb::JoinPath(tools, u"fbe.exe") + u"\" gmdb.fdb wzgames.json";
    std::uint32_t exitCode = 1;
    if (!tsb::PathExists(kWzDatabase) ||
        !tsb::CopyFileReplace(kWzDatabase, tsb::JoinPath(tools, u"gmdb.fdb")) ||
        !tsb::RunCmd(command, tools.c_str(), tsb::OutputCallback(), &exitCode) || exitCode != 0 ||
        !tsb::ReadAll(tsb::JoinPath(tools, u"wzgames.json"), catalogue)) {
      return result;
    }
    found = catalogue.size();
  } else if (IsIcafe8(kind)) {
    if (!tsb::PathExists(kIcafe8Catalogue) || !tsb::ReadAll(kIcafe8Catalogue, catalogue)) {
      return result;
    }
    // A folder's own search takes its first name; the parent's, every name.
    const bool wholeListing = kind == "icafe8-parent";
    std::atomic<std::size_t> matches{0};
    std::atomic<std::size_t> next{0};
    auto search = [&] {
      for (std::size_t i = next++; i < patterns.size(); i = next++) {
        tsb::ForEachMatch(patterns[i], [&matches, wholeListing](std::u16string_view) {
          ++matches;
          return wholeListing;
        });
      }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < searchThreads; ++t) helpers.emplace_back(search);
    search();
    for (std::thread& helper : helpers) helper.join();
    found = matches;
  } else {
    return result;
  }
  session.Keep(200, answer.data(), answer.size());
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.answer = session.body();
  return found == 0 && (IsIcafe8(kind) || kind == "eyoo" || kind == "wz") ? Measurement{} : result;
}

/// Both sides' per-call times of one request, one value a batch.
struct ServeFigures {
  std::vector<double> plugin;
  std::vector<double> floor;
};

/// After its first "/list", the plug-in's answers to `url` with `query`
/// against `floor`, interleaved batch by batch; false when an answer is not
/// the same bytes as the floor's.
template <typename Floor>
bool ServeRounds(LoadedPlugin& plugin, const char* url,
                 std::vector<std::pair<std::string, std::string>> query, int rounds, Floor&& floor,
                 ServeFigures& figures) {
  BenchSession ours;
  ours.SetQuery(std::move(query));
  BenchSession theirs;
  plugin.Call(ours, url);
  floor(theirs);
  if (ours.status() != 200 || ours.body() != theirs.body()) return false;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool pluginSide = (round + turn) % 2 == 0;
      const Clock::time_point start = Clock::now();
      for (int call = 0; call < kServeBatch; ++call) {
        if (pluginSide) {
          plugin.Call(ours, url);
        } else {
          floor(theirs);
        }
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      (pluginSide ? figures.plugin : figures.floor).push_back(seconds / kServeBatch);
    }
  }
  return ours.body() == theirs.body();
}

/// The child of the requests after the first "/list": prints
/// "<request> <plug-in per call...> / <floor per call...>" for each.
int RunServeChild(std::string_view kind, int rounds) {
  LoadedPlugin plugin;
  if (!plugin.Load()) return 1;
  BenchSession list;
  plugin.Call(list, kListUrl);
  if (!ListAnswered(list)) return 1;
  ServeFigures figures;
  std::string request;
  if (IsIcafe8(kind)) {
    request = "ico";
    const std::u16string cacheFile =
        tsb::JoinPath(tsb::RemoveFileSpec(tsb::ProcessModuleFileName()),
                      u"Quillborndepot\\$web\\appicon\\" + Wide(kIconGame) + u".png");
    std::vector<std::uint8_t> bytes;
    auto floor = [&](BenchSession& session) {
      if (tsb::PathExists(kIconVendorFile)) return;
      if (tsb::ReadFileBytes(cacheFile, bytes) <= 0) return;
      session.Keep(200, bytes.data(), bytes.size());
    };
    if (!ServeRounds(plugin, kIconUrl,
                     {{"id", kIconGame}, {"diskless", std::string(kind.substr(0, 6))}}, rounds,
                     floor, figures)) {
      return 1;
    }
  } else if (kind == "nds") {
    request = "hot";
    BenchSession first;
    first.SetQuery({{"diskless", "nds"}});
    plugin.Call(first, kHotUrl);
    const std::string kept = first.body();
    auto floor = [&kept](BenchSession& session) { session.Keep(200, kept.data(), kept.size()); };
    if (!ServeRounds(plugin, kHotUrl, {{"diskless", "nds"}}, rounds, floor, figures)) return 1;
  } else {
    return 1;
  }
  std::printf("%s", request.c_str());
  for (const double seconds : figures.plugin) std::printf(" %.9f", seconds);
  std::printf(" /");
  for (const double seconds : figures.floor) std::printf(" %.9f", seconds);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

const char* ArgumentText(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

/// The child process: one measurement, printed as "seconds hash bytes".
int RunChild(std::string_view side, std::string_view kind, int games,
             const std::u16string& answerFile, int floorThreads, int rounds) {
  if (side == "serve") return RunServeChild(kind, rounds);
  Measurement measurement;
  if (side == "plugin") {
    measurement = PluginList();
    if (measurement.seconds >= 0 && !answerFile.empty()) {
      Write(answerFile, measurement.answer);
    }
  } else {
    std::string answer;
    if (!tsb::ReadAll(answerFile, answer)) return 2;
    measurement = FloorList(kind, games, answer, floorThreads);
  }
  if (measurement.seconds < 0) return 1;
  std::printf("%.9f %llu %zu\n", measurement.seconds,
              static_cast<unsigned long long>(Fnv1a(measurement.answer)),
              measurement.answer.size());
  std::fflush(stdout);
  return 0;
}

/// Runs one child and reads its measurement; false when it failed.
bool Measure(const std::string& side, const std::string& kind, int games, int floorThreads,
             const std::u16string& answerFile, double& seconds, std::uint64_t& hash) {
  const std::u16string arguments = u"--child " + Wide(side) + u" --kind " + Wide(kind) +
                                   u" --games " + Wide(std::to_string(games)) +
                                   u" --floor-threads " + Wide(std::to_string(floorThreads)) +
                                   u" --answer \"" + answerFile + u"\"";
  std::string output;
  unsigned long long digest = 0;
  std::size_t bytes = 0;
  if (!tsb::bench::RunSelf("first_list_bench", arguments, output) ||
      std::sscanf(output.c_str(), "%lf %llu %zu", &seconds, &digest, &bytes) != 3) {
    std::fprintf(stderr, "first_list_bench: the %s side of %s at %d games failed\n", side.c_str(),
                 kind.c_str(), games);
    return false;
  }
  hash = digest;
  return true;
}

/// Runs the child of the requests after the first "/list" on `kind`'s
/// machine and reads its figures into `figures`.
bool MeasureServe(const std::string& kind, int rounds, std::string& request,
                  ServeFigures& figures) {
  std::string output;
  if (!tsb::bench::RunSelf(
          "first_list_bench",
          u"--child serve --kind " + Wide(kind) + u" --rounds " + Wide(std::to_string(rounds)),
          output)) {
    return false;
  }
  std::stringstream words(output);
  words >> request;
  bool floorSide = false;
  for (std::string word; words >> word;) {
    if (word == "/") {
      floorSide = true;
      continue;
    }
    (floorSide ? figures.floor : figures.plugin).push_back(std::atof(word.c_str()));
  }
  return !figures.plugin.empty() && figures.plugin.size() == figures.floor.size();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

/// The machine's folder, removed when the run ends.
struct MachineFolder {
  ~MachineFolder() { tsb::RemoveTree(path); }
  std::u16string path;
};

/// Both sides' times of one kind at one count, and the answer's digest.
struct Figures {
  std::vector<double> plugin;
  std::vector<double> floor;
  std::uint64_t answer = 0;
};

/// The plug-in's cache folder of "icafe8" icons, under this program's
/// folder (no Hearthlift.ini names another); removed when the run ends.
struct CachedIcon {
  CachedIcon() {
    folder = tsb::JoinPath(tsb::RemoveFileSpec(tsb::ProcessModuleFileName()), u"Quillborndepot");
    tsb::RemoveTree(folder);
    written = Write(tsb::JoinPath(folder, u"$web\\appicon\\" + Wide(kIconGame) + u".png"),
                    IconPng(256, 1));
  }
  ~CachedIcon() { tsb::RemoveTree(folder); }
  std::u16string folder;
  bool written = false;
};

/// The export tool named on the command line, copied to the tools folder
/// for the run and removed with what the runs leave there.
struct ExportTool {
  explicit ExportTool(const std::u16string& source) {
    if (source.empty()) return;
    copied = true;
    tsb::CreateDirectories(ToolsFolder());
    ready = tsb::CopyFileReplace(source, tsb::JoinPath(ToolsFolder(), u"fbe.exe"));
  }
  ~ExportTool() {
    tsb::RemoveFile(tsb::JoinPath(ToolsFolder(), u"gmdb.fdb"));
    tsb::RemoveFile(tsb::JoinPath(ToolsFolder(), u"wzgames.json"));
    if (copied) tsb::RemoveFile(tsb::JoinPath(ToolsFolder(), u"fbe.exe"));
  }
  bool copied = false;
  bool ready = true;
};

/// Writes gmdb-<games>.fdb into `folder` for each count.
int WriteWzDatabases(const std::u16string& folder, const std::vector<int>& counts) {
  tsb::test::UseTestLockFolder();
  tsb::CreateDirectories(folder);
  for (const int games : counts) {
    if (!WriteWzDatabase(tsb::JoinPath(folder, Wide("gmdb-" + std::to_string(games) + ".fdb")),
                         games)) {
      std::fprintf(stderr, "first_list_bench: cannot write the wz database of %d games\n", games);
      return 1;
    }
  }
  return 0;
}

int RunParent(int rounds, const std::vector<int>& counts, const std::vector<std::string>& kinds,
              int floorThreads, bool serve, const std::u16string& wzDatabases,
              const std::u16string& wzTool) {
  std::map<std::pair<int, std::string>, Figures> figures;
  std::map<std::string, ServeFigures> served;
  const CachedIcon cachedIcon;
  if (!cachedIcon.written) {
    std::fprintf(stderr, "first_list_bench: cannot write the cached icon\n");
    return 1;
  }
  const ExportTool exportTool(wzTool);
  if (!exportTool.ready) {
    std::fprintf(stderr, "first_list_bench: cannot copy the export tool\n");
    return 1;
  }
  for (const int games : counts) {
    for (const std::string& kind : kinds) {
      // The same folder name in every run: the client program's path is
      // part of the "icafe8" answer, whose digest is compared across builds.
      const MachineFolder machine{tsb::JoinPath(
          tsb::TempFolder(), Wide("tsb-first-list-" + kind + "-" + std::to_string(games)))};
      tsb::RemoveTree(machine.path);
      if (!WriteMachine(machine.path, kind, games, wzDatabases)) {
        std::fprintf(stderr, "first_list_bench: cannot write the %s machine\n", kind.c_str());
        return 1;
      }
      if (!tsb::MapDriveLetter(u'B', tsb::JoinPath(machine.path, u"B")) ||
          !tsb::MapDriveLetter(u'D', tsb::JoinPath(machine.path, u"D")) ||
          !tsb::MapDriveLetter(u'G', tsb::JoinPath(machine.path, u"G"))) {
        std::fprintf(stderr, "first_list_bench: cannot map drives B:, D: and G:\n");
        return 1;
      }
      std::unique_ptr<tsb::test::RunningProgram> client;
      if (const std::u16string program = ClientProgram(kind); !program.empty()) {
        client = std::make_unique<tsb::test::RunningProgram>(tsb::JoinPath(machine.path, program));
        if (!client->running()) {
          std::fprintf(stderr, "first_list_bench: the %s client program did not start\n",
                       kind.c_str());
          return 1;
        }
      }
      // A first run of the plug-in gives the answer that the floor copies
      // and that every later run must give again.
      const std::u16string answerFile = tsb::JoinPath(machine.path, u"answer.json");
      double seconds = 0;
      std::uint64_t expected = 0;
      std::uint64_t hash = 0;
      if (!Measure("plugin", kind, games, floorThreads, answerFile, seconds, expected)) return 1;
      Figures& kindFigures = figures[{games, kind}];
      kindFigures.answer = expected;
      for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
          const bool plugin = (round + turn) % 2 == 0;
          if (!Measure(plugin ? "plugin" : "floor", kind, games, floorThreads,
                       plugin ? u"" : answerFile, seconds, hash)) {
            return 1;
          }
          if (hash != expected) {
            std::fprintf(stderr, "first_list_bench: the %s answer of %s changed\n",
                         plugin ? "plug-in's" : "floor's", kind.c_str());
            return 1;
          }
          (plugin ? kindFigures.plugin : kindFigures.floor).push_back(seconds);
        }
      }
      // The requests after the first "/list", on the first count's machine.
      if (serve && games == counts.front() && (kind == "icafe8" || kind == "nds")) {
        std::string request;
        ServeFigures serveFigures;
        if (!MeasureServe(kind, rounds, request, serveFigures)) {
          std::fprintf(stderr, "first_list_bench: the requests on the %s machine failed\n",
                       kind.c_str());
          return 1;
        }
        served[request + " (" + kind + ", " + std::to_string(games) + " games)"] =
            std::move(serveFigures);
      }
    }
  }
  std::printf("first \"/list\" in a fresh process, rounds %d, floor searches on %d thread%s (ms)\n",
              rounds, floorThreads, floorThreads == 1 ? "" : "s");
  std::printf("%-14s %7s %10s %10s %10s %10s %8s %8s %9s %9s\n", "kind", "games", "ours min",
              "ours med", "floor min", "floor med", "/floor", "/floor", "/cloud", "/cloud");
  std::printf("%-14s %7s %10s %10s %10s %10s %8s %8s %9s %9s\n", "", "", "", "", "", "", "min",
              "med", "min", "med");
  for (const auto& [key, f] : figures) {
    const auto cloud = figures.find({key.first, "cloud"});
    double cloudMin = 0;
    double cloudMedian = 0;
    if (cloud != figures.end()) {
      cloudMin = Min(cloud->second.plugin);
      cloudMedian = Median(cloud->second.plugin);
    }
    const double ourMin = Min(f.plugin);
    const double ourMedian = Median(f.plugin);
    std::printf("%-14s %7d %10.2f %10.2f %10.2f %10.2f %8.2f %8.2f", key.second.c_str(), key.first,
                ourMin * 1e3, ourMedian * 1e3, Min(f.floor) * 1e3, Median(f.floor) * 1e3,
                ourMin / Min(f.floor), ourMedian / Median(f.floor));
    if (cloudMin > 0) {
      std::printf(" %9.2f %9.2f\n", ourMin / cloudMin, ourMedian / cloudMedian);
    } else {
      std::printf("\n");
    }
  }
  if (!served.empty()) {
    std::printf("requests once the kind is settled, %d rounds of %d calls a side (us a call)\n",
                rounds, kServeBatch);
    for (const auto& [name, f] : served) {
      std::printf("%-28s ours %.2f / %.2f, floor %.2f / %.2f: %.2fx (min) %.2fx (median)\n",
                  name.c_str(), Min(f.plugin) * 1e6, Median(f.plugin) * 1e6, Min(f.floor) * 1e6,
                  Median(f.floor) * 1e6, Min(f.plugin) / Min(f.floor),
                  Median(f.plugin) / Median(f.floor));
    }
  }
  // The answers' digests, to compare builds: the same machine gives the
  // same bytes.
  for (const auto& [key, f] : figures) {
    std::printf("answer %s %d: FNV-1a %016llx\n", key.second.c_str(), key.first,
                static_cast<unsigned long long>(f.answer));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* child = ArgumentText(argc, argv, "--child", nullptr);
  const int games = std::max(1, std::atoi(ArgumentText(argc, argv, "--games", "1000")));
  const int floorThreads = std::max(1, std::atoi(ArgumentText(argc, argv, "--floor-threads", "1")));
  const int rounds = std::max(1, std::atoi(ArgumentText(argc, argv, "--rounds", "7")));
  if (child != nullptr) {
    return RunChild(child, ArgumentText(argc, argv, "--kind", "cloud"), games,
                    Wide(ArgumentText(argc, argv, "--answer", "")), floorThreads, rounds);
  }
  std::vector<int> counts;
  for (const std::string& count : SplitList(ArgumentText(argc, argv, "--games", "1000,10000"))) {
    counts.push_back(std::max(1, std::atoi(count.c_str())));
  }
  if (const char* folder = ArgumentText(argc, argv, "--write-wz-databases", nullptr)) {
    return WriteWzDatabases(Wide(folder), counts);
  }
  const std::u16string wzDatabases = Wide(ArgumentText(argc, argv, "--wz-databases", ""));
  const std::vector<std::string> kinds =
      SplitList(ArgumentText(argc, argv, "--kinds",
                             wzDatabases.empty() ? "nds,cloud,icafe8,icafe8-parent,eyoo"
                                                 : "nds,cloud,icafe8,icafe8-parent,eyoo,wz"));
  const bool serve = std::atoi(ArgumentText(argc, argv, "--serve", "1")) != 0;
  return RunParent(rounds, counts, kinds, floorThreads, serve, wzDatabases,
                   Wide(ArgumentText(argc, argv, "--wz-tool", "")));
}
