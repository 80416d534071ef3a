// Builds a demo cafe machine folder for one of the five diskless kinds. Each
// folder is a whole machine whose drives the plug-in sees once they are
// mapped (B: to <folder>\B, and so on):
//
//   B or G          the kind's client: its catalogue, its hot-list source
//                   and its icons where that kind keeps them
//   D               the games' folders; for "icafe8" and "wz" they hold the
//                   games' programs, small PE files with icon resources that
//                   the plug-in extracts the icons from
//   E\steam\config\applist.vdf
//                   the Steam application list of drive E:
//   hot-service\pages
//                   what the demo's HTTPS service answers ("cloud": the
//                   recommendation page; "icafe8": the index page)
//   client-program  for the kinds that are found only while their client
//                   runs ("nds", "icafe8", "eyoo"): the machine-relative
//                   path, '/' between folders, at which a program must run
//                   under the client's name (scripts/demo.sh starts one)
//
// The kinds, each by its own route:
//   nds     B\nds\bin\config\gameinfo.dat, the hot ids in the menu archive
//           config\menu5.zip, icon files in B\nds\xicons\gameicon
//   icafe8  B\NBMSClient\data\PkgMenuList.dat, the hot ids from the index
//           page of the web service, icons from the games' programs (a few
//           ready ones in the vendor's icon folder)
//   cloud   B\lwclient64\config\kgame.dat (masked), the hot ids from the
//           recommendation page, icon files in B\gameicon\Icon
//   eyoo    B\eyoo\STdataEx.dat (SQLite) with the popularity the hot list
//           is ordered by, icons in the library B\eyoo\appdata\iconslib.dat
//   wz      G\HxDClient\gmdb.fdb (Firebird, read through the export tool),
//           icons from the games' programs or the icon file a game names
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tools/demo_machine/wz_demo_database.h"
#include "tools/fixtures/icafe8_writer.h"
#include "tools/fixtures/ico_writer.h"
#include "tools/fixtures/iconslib_writer.h"
#include "tools/fixtures/menu_zip_writer.h"
#include "tools/fixtures/pe_writer.h"
#include "tools/fixtures/png_test_codec.h"
#include "tools/fixtures/sqlite_writer.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

constexpr char kUsage[] =
    "usage: tsb_make_demo_machine [--kind KIND] FOLDER\n"
    "\n"
    "Writes a demo cafe machine into FOLDER: a diskless client of KIND with its\n"
    "catalogue, hot-list source and icons, the games' folders (drive D:), a Steam\n"
    "application list (drive E:) and the pages of the demo's HTTPS service\n"
    "(hot-service/pages). scripts/demo.sh runs it.\n"
    "\n"
    "  --kind KIND  nds, icafe8, cloud (default), eyoo or wz; wz needs Firebird's\n"
    "               client library and embedded engine\n"
    "  --help       this text\n"
    "  --version    the version\n";

enum class Kind { kNds, kIcafe8, kCloud, kEyoo, kWz };

struct KindName {
  const char* text;
  Kind kind;
};
constexpr KindName kKinds[] = {{"nds", Kind::kNds},
                               {"icafe8", Kind::kIcafe8},
                               {"cloud", Kind::kCloud},
                               {"eyoo", Kind::kEyoo},
                               {"wz", Kind::kWz}};

constexpr int kCloudGames = 300;
constexpr int kSmallShelfGames = 40;
// Any mask works: the reader derives it from the first byte.
constexpr std::uint8_t kCloudMask = 0x5A;
// Hot games by their index in the catalogue.
constexpr int kHotGames[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144};

const char* const kChineseNames[] = {"英雄联盟", "穿越火线", "地下城与勇士", "王者荣耀",
                                     "梦幻西游", "魔兽世界", "永劫无间",     "原神"};
const char* const kLatinNames[] = {"Counter-Strike 2", "Dota 2",    "PUBG",        "Apex Legends",
                                   "Valorant",         "Minecraft", "Overwatch 2", "Rocket League"};
const char* const kCategories[] = {"网络游戏", "单机游戏", "竞技游戏", "休闲游戏"};

struct SteamApp {
  const char* id;
  const char* name;
};
// Not in numeric order, as Steam writes them: a front end must keep the
// file's order.
const SteamApp kSteamApps[] = {
    {"570", "Dota 2"},      {"730", "Counter-Strike 2"}, {"578080", "绝地求生"},
    {"1203220", "永劫无间"}, {"1172470", "Apex Legends"},  {"271590", "Grand Theft Auto V"},
};

std::u16string Wide(std::string_view utf8) {
  return tsb::ToWide(tsb::kCpUtf8, utf8).value_or(u"");
}

std::u16string FolderArgument(const char* argument) {
  std::optional<std::u16string> wide = tsb::ToWide(tsb::FileSystemCodePage(), argument);
  if (!wide) return {};
  // A path from the root of a POSIX system lies on drive Z:, which names the
  // root there.
  if (!wide->empty() && (*wide)[0] == u'/') wide->insert(0, u"Z:");
  return *wide;
}

bool Write(const std::u16string& path, const std::string& bytes) {
  tsb::CreateDirectories(tsb::ParentPath(path));
  std::uint32_t error = 0;
  if (!tsb::WriteAll(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &error)) {
    std::fprintf(stderr, "tsb_make_demo_machine: cannot write a file (error %u)\n", error);
    return false;
  }
  return true;
}

/// The display name of game `index`: Chinese and Latin names in turn, each
/// name unique (numbered after the first sixteen: "原神 #2").
std::string GameName(int index) {
  std::string name = index % 2 == 0 ? kChineseNames[(index / 2) % 8] : kLatinNames[(index / 2) % 8];
  if (index >= 16) name += " #" + std::to_string(index / 16 + 1);
  return name;
}

/// A `side` by `side` square in one of a few colours with a darker frame
/// and a diagonal, so neighbouring icons differ.
tsb::test::TestImage IconImage(int index, int side) {
  static const std::uint32_t kColours[] = {0xFFD9482B, 0xFF2B7BD9, 0xFF2BD96B,
                                           0xFFD9C22B, 0xFF8E2BD9, 0xFF2BD9D0};
  tsb::test::TestImage image = tsb::test::MakeImage(side, side, kColours[index % 6]);
  for (int i = 0; i < side; ++i) {
    for (int edge : {0, side - 1}) {
      image.SetPixel(i, edge, 0xFF202020);
      image.SetPixel(edge, i, 0xFF202020);
    }
    if (index % 3 != 0) image.SetPixel(i, index % 2 == 0 ? i : side - 1 - i, 0xFFF0F0F0);
  }
  return image;
}

std::string IcoFile(int index) {
  return tsb::test::WriteIcoFile({{IconImage(index, 32), tsb::test::IcoEncoding::kBmp32}});
}

std::string PngFile(int index) {
  return tsb::test::EncodePngForTest(IconImage(index, 48));
}

/// A game's program: a PE file whose only content is its icon.
std::string Program(int index) {
  return tsb::test::WritePeWithIcons({{{IconImage(index, 32), tsb::test::IcoEncoding::kBmp32}}});
}

/// A Windows path on a drive of the machine, as a path under `folder`
/// ("D:\Games\x" is <folder>\D\Games\x).
std::u16string OnMachine(const std::u16string& folder, std::u16string_view windowsPath) {
  std::u16string relative(1, windowsPath[0]);
  relative += windowsPath.substr(2);
  return tsb::JoinPath(folder, relative);
}

/// The Steam application list in Steam's KeyValues text form.
std::string SteamAppList() {
  std::string text = "\"applist\"\n{\n";
  for (const SteamApp& app : kSteamApps) {
    text += std::string("\t\"") + app.id + "\"\n\t{\n\t\t\"name\"\t\t\"" + app.name + "\"\n\t}\n";
  }
  text += "}\n";
  return text;
}

bool WriteClientProgram(const std::u16string& folder, const char* relativePath) {
  return Write(tsb::JoinPath(folder, u"client-program"), std::string(relativePath) + "\n");
}

/// The games `firstId` on of a wire-format catalogue ("nds" and "cloud"),
/// each with an .ico file named by its id in `iconFolder`, the vendor's
/// icon folder; "nds" records also name the game's program file. Nothing
/// when an icon cannot be written.
std::optional<std::vector<tsb::test::WireGame>> WireGamesWithIcons(
    const std::u16string& folder, std::uint64_t firstId, int count, std::u16string_view iconFolder,
    bool withFile) {
  std::vector<tsb::test::WireGame> games;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t id = firstId + static_cast<std::uint64_t>(i);
    const std::string idText = std::to_string(id);
    const std::string program = "game" + idText + ".exe";
    games.push_back({id, GameName(i), program, "D:\\Games\\" + idText + "\\",
                     withFile ? program : std::string()});
    const std::u16string icon =
        tsb::JoinPath(tsb::JoinPath(folder, iconFolder), Wide(idText) + u".ico");
    if (!Write(icon, IcoFile(i))) return std::nullopt;
  }
  return games;
}

// ---- nds

bool WriteNds(const std::u16string& folder) {
  constexpr std::uint64_t kFirstId = 2001;
  const std::optional<std::vector<tsb::test::WireGame>> games =
      WireGamesWithIcons(folder, kFirstId, kSmallShelfGames, u"B\\nds\\xicons\\gameicon", true);
  if (!games) return false;
  // The menu's first section lists the hot games, the second the rest.
  std::vector<std::string> hot;
  std::vector<std::string> others;
  for (int i = 0; i < kSmallShelfGames; ++i) {
    const std::string id = std::to_string(kFirstId + static_cast<std::uint64_t>(i));
    (i % 4 == 1 ? hot : others).push_back(id);
  }
  // Stored, not deflated: the tests read deflated menus already.
  const std::string archive = tsb::test::WriteZipArchive(
      {{"upload/res/banner.txt", "demo", false, true},
       {"upload/res/menu.xml", tsb::test::MenuXml(hot, others), false, true}});
  return Write(tsb::JoinPath(folder, u"B\\nds\\bin\\config\\gameinfo.dat"),
               tsb::test::NdsCatalog(*games)) &&
         Write(tsb::JoinPath(folder, u"B\\nds\\bin\\config\\menu5.zip"), archive) &&
         WriteClientProgram(folder, "B/nds/bin/GameMenu64.exe");
}

// ---- icafe8

bool WriteIcafe8(const std::u16string& folder) {
  // Ids below 10000: the list's icon URLs then point at the plug-in, which
  // extracts them from the games' programs (ids from 10000 on name the
  // vendor's image service).
  constexpr std::uint32_t kFirstId = 101;
  std::string menu = tsb::test::Icafe8Header();
  std::string index = "{\"code\":0,\"data\":[{\"title\":\"推荐专题\",\"details\":[{\"resourceId\":\"" +
                      std::to_string(kFirstId) + "\"}]},{\"title\":\"热门游戏\",\"details\":[";
  bool firstHot = true;
  for (int i = 0; i < kSmallShelfGames; ++i) {
    const std::uint32_t id = kFirstId + static_cast<std::uint32_t>(i);
    const std::string idText = std::to_string(id);
    const std::string program = "game" + idText + ".exe";
    const std::string path = "D:\\Games\\" + idText + "\\";
    std::optional<std::string> name = tsb::ToNarrow(tsb::kCpAnsi, Wide(GameName(i)));
    std::optional<std::string> type = tsb::ToNarrow(tsb::kCpAnsi, Wide(kCategories[i % 4]));
    if (!name || !type) {
      std::fprintf(stderr, "tsb_make_demo_machine: the names have no ANSI form\n");
      return false;
    }
    tsb::test::Icafe8Entry game;
    game.id = id;
    game.name = *name;
    game.type = *type;
    game.startFile = program;
    game.file = program;
    game.path = path;
    menu += tsb::test::Icafe8EntryBytes(game);
    if (!Write(OnMachine(folder, Wide(path + program)), Program(i))) return false;
    // A few games have a ready icon in the vendor's folder, the others are
    // extracted from their programs.
    if (i % 5 == 4 &&
        !Write(tsb::JoinPath(folder, u"B\\BCData\\15113\\IcoResource\\Resource\\" +
                                         Wide(idText) + u".png"),
               PngFile(i))) {
      return false;
    }
  }
  for (int i : kHotGames) {
    if (i >= kSmallShelfGames) continue;
    const std::uint32_t id = kFirstId + static_cast<std::uint32_t>(i);
    // The service gives some ids as text and some as numbers.
    index += std::string(firstHot ? "" : ",") + "{\"resourceId\":" +
             (i % 2 == 0 ? "\"" + std::to_string(id) + "\"" : std::to_string(id)) + "}";
    firstHot = false;
  }
  index += "]}]}\n";
  return Write(tsb::JoinPath(folder, u"B\\NBMSClient\\data\\PkgMenuList.dat"),
               menu) &&
         Write(tsb::JoinPath(folder, u"hot-service\\pages\\api\\v2\\indexPage"), index) &&
         WriteClientProgram(folder, "B/NBMSClient/BarClientView.exe");
}

// ---- cloud

bool WriteCloud(const std::u16string& folder) {
  constexpr std::uint64_t kFirstId = 10001;
  const std::optional<std::vector<tsb::test::WireGame>> games =
      WireGamesWithIcons(folder, kFirstId, kCloudGames, u"B\\gameicon\\Icon", false);
  if (!games) return false;
  // The recommendation page: the start links of the recommended games among
  // other markup.
  std::string page = "<!doctype html>\n<html><body>\n<ul class=\"choiceness\">\n";
  for (int i : kHotGames) {
    const std::string id = std::to_string(kFirstId + static_cast<std::uint64_t>(i));
    page += "<li><a href=\"cgm://gid=" + id + "&runtype=0\">game " + id + "</a></li>\n";
  }
  page += "</ul>\n</body></html>\n";
  const std::string catalog = tsb::test::MaskBytes(tsb::test::CloudCatalog(*games), kCloudMask);
  return Write(tsb::JoinPath(folder, u"B\\lwclient64\\config\\kgame.dat"), catalog) &&
         Write(tsb::JoinPath(folder, u"hot-service\\pages\\yunChoicenessGameNew"), page);
}

// ---- eyoo

/// The GUID text of game `index`, in braces as the database keeps it.
std::string EyooId(int index) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-5A3C-4E1B-9D2F-%012llX}",
                0x6A000000u + static_cast<unsigned>(index),
                0xC0FFEE000000ull + static_cast<unsigned long long>(index));
  return text;
}

/// The 16 bytes of that GUID in the memory layout of a Windows GUID: the
/// first group as a 32-bit and the next two as 16-bit little-endian
/// numbers, then the last eight bytes in text order.
std::array<std::uint8_t, 16> EyooKey(int index) {
  const std::uint32_t first = 0x6A000000u + static_cast<unsigned>(index);
  const std::uint64_t last = 0xC0FFEE000000u + static_cast<unsigned>(index);
  const std::uint8_t middle[] = {0x3C, 0x5A, 0x1B, 0x4E, 0x9D, 0x2F};
  std::array<std::uint8_t, 16> key{};
  for (int i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(first >> (8 * i));
  for (int i = 0; i < 6; ++i) key[4 + i] = middle[i];
  for (int i = 0; i < 6; ++i) key[10 + i] = static_cast<std::uint8_t>(last >> (8 * (5 - i)));
  return key;
}

/// The database at `path` (an existing file is replaced) with the table
/// Game holding `rows`; false after a line on stderr when it cannot be
/// written.
bool WriteEyooDatabase(const std::u16string& path,
                       std::vector<std::vector<tsb::test::SqlValue>> rows) {
  const std::optional<std::string> fileName = tsb::ToNativeFileName(path);
  if (!fileName) {
    std::fprintf(stderr, "tsb_make_demo_machine: no file name for the eyoo database\n");
    return false;
  }
  tsb::RemoveFile(path);
  tsb::CreateDirectories(tsb::ParentPath(path));
  std::string error;
  if (!tsb::test::WriteSqliteDatabase(*fileName, {tsb::test::GameTable(std::move(rows))},
                                      &error)) {
    std::fprintf(stderr, "tsb_make_demo_machine: cannot write the eyoo database: %s\n",
                 error.c_str());
    return false;
  }
  return true;
}

bool WriteEyoo(const std::u16string& folder) {
  std::vector<std::vector<tsb::test::SqlValue>> rows;
  std::vector<tsb::test::IconsLibEntry> icons;
  for (int i = 0; i < kSmallShelfGames; ++i) {
    const std::string program = "game" + std::to_string(i + 1) + ".exe";
    // Popularity falls and rises again, so the hot list is not the
    // database's order.
    const int vitality = (i * 37) % 101;
    rows.push_back({GameName(i), kCategories[i % 4], program, program,
                    "D:\\Games\\eyoo" + std::to_string(i + 1) + "\\", std::to_string(vitality),
                    EyooId(i)});
    const std::string png = PngFile(i);
    icons.push_back({EyooKey(i), std::vector<std::uint8_t>(png.begin(), png.end()), {}, {}});
  }
  if (!WriteEyooDatabase(tsb::JoinPath(folder, u"B\\eyoo\\STdataEx.dat"), std::move(rows))) {
    return false;
  }
  return Write(tsb::JoinPath(folder, u"B\\eyoo\\appdata\\iconslib.dat"),
               tsb::test::IconsLibBytes(icons)) &&
         WriteClientProgram(folder, "B/eyoo/eyoocore.exe");
}

// ---- wz

bool WriteWz(const std::u16string& folder) {
  // The embedded engine keeps its lock files in FIREBIRD_LOCK; a folder of
  // the demo machine spares it the shared system folder.
  if (!tsb::GetEnvironmentValue("FIREBIRD_LOCK")) {
    const std::u16string lockFolder = tsb::JoinPath(folder, u"fblock");
    tsb::CreateDirectories(lockFolder);
    if (const std::optional<std::string> native = tsb::ToNativeFileName(lockFolder)) {
      tsb::SetEnvironmentValue("FIREBIRD_LOCK", native->c_str());
    }
  }
  std::string error;
  if (!tsb::demo::WriteWzDemoDatabase(tsb::JoinPath(folder, u"G\\HxDClient\\gmdb.fdb"),
                                      &error)) {
    std::fprintf(stderr, "tsb_make_demo_machine: cannot write the wz database: %s\n",
                 error.c_str());
    return false;
  }
  int index = 0;
  for (const tsb::demo::WzDemoGame& game : tsb::demo::WzDemoGames()) {
    const std::u16string gameFolder = OnMachine(folder, game.path);
    if (!Write(tsb::JoinPath(gameFolder, Wide(game.exe)), Program(index))) return false;
    if (game.iconFile != nullptr &&
        !Write(tsb::JoinPath(gameFolder, Wide(game.iconFile)), PngFile(index))) {
      return false;
    }
    ++index;
  }
  return true;
}

bool WriteMachine(const std::u16string& folder, Kind kind) {
  bool written = false;
  switch (kind) {
    case Kind::kNds: written = WriteNds(folder); break;
    case Kind::kIcafe8: written = WriteIcafe8(folder); break;
    case Kind::kCloud: written = WriteCloud(folder); break;
    case Kind::kEyoo: written = WriteEyoo(folder); break;
    case Kind::kWz: written = WriteWz(folder); break;
  }
  return written && Write(tsb::JoinPath(folder, u"E\\steam\\config\\applist.vdf"), SteamAppList());
}

}  // namespace

int main(int argc, char** argv) {
  const char* folderArgument = nullptr;
  const KindName* kind = &kKinds[2];
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tsb_make_demo_machine %s\n", TSB_VERSION_TEXT);
      return 0;
    }
    if (std::strcmp(argv[i], "--kind") == 0) {
      kind = nullptr;
      if (i + 1 < argc) {
        ++i;
        for (const KindName& known : kKinds) {
          if (std::strcmp(argv[i], known.text) == 0) kind = &known;
        }
      }
      if (kind == nullptr) {
        std::fprintf(stderr, "tsb_make_demo_machine: --kind is nds, icafe8, cloud, eyoo or wz\n");
        return 2;
      }
      continue;
    }
    if (argv[i][0] == '-' || folderArgument != nullptr) {
      std::fprintf(stderr, "tsb_make_demo_machine: unexpected argument: %s\n\n", argv[i]);
      std::fputs(kUsage, stderr);
      return 2;
    }
    folderArgument = argv[i];
  }
  if (folderArgument == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::u16string folder = FolderArgument(folderArgument);
  if (folder.empty()) {
    std::fprintf(stderr, "tsb_make_demo_machine: the folder name cannot be converted\n");
    return 2;
  }
  try {
    if (!WriteMachine(folder, kind->kind)) return 1;
  } catch (const std::exception& error) {
    // A fixture writer refused its input.
    std::fprintf(stderr, "tsb_make_demo_machine: %s\n", error.what());
    return 1;
  }
  std::printf("demo %s machine written; map its folders B, D, E and G to those drives\n",
              kind->text);
  return 0;
}
