// Builds a demo cafe machine folder:
//   B\lwclient64\config\kgame.dat   a "cloud" diskless client's catalogue
//                                   (masked as the vendor's files are) with a
//                                   few hundred games, Chinese names among them
//   B\gameicon\Icon\<id>.ico        a small icon per game
//   E\steam\config\applist.vdf      the Steam application list of drive E:
//   hot-service\pages\yunChoicenessGameNew
//                                   the recommendation page that the demo's
//                                   hot-list service serves (cgm links)
// Map drive B: to <folder>\B and E: to <folder>\E, and the plug-in finds the
// "cloud" system at its fixed install path and the Steam list on E:\.
//
// With --wz the cafe runs the "wz" system instead: in place of drive B: the
// folder holds
//   G\HxDClient\gmdb.fdb            the vendor's Firebird database, written
//                                   with the embedded engine
// which the plug-in finds at its fixed path once G: maps to <folder>\G, and
// reads through the export tool in the host's tools folder.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/support/ico_writer.h"
#include "tests/support/png_test_codec.h"
#include "tests/support/wire_format_writer.h"
#include "tools/demo_machine/wz_demo_database.h"

namespace {

constexpr char kUsage[] =
    "usage: tsb_make_demo_machine [--wz] FOLDER\n"
    "\n"
    "Writes a demo cafe machine into FOLDER: a \"cloud\" diskless client's catalogue\n"
    "with icons (drive B:), a Steam application list (drive E:) and the page of the\n"
    "demo's hot-list service (hot-service/pages). scripts/demo.sh runs it.\n"
    "\n"
    "  --wz       a \"wz\" cafe instead of the \"cloud\" one: the vendor's Firebird\n"
    "             database G/HxDClient/gmdb.fdb (drive G:) in place of drive B:;\n"
    "             needs Firebird's client library and embedded engine\n"
    "  --help     this text\n"
    "  --version  the version\n";

constexpr int kGames = 300;
constexpr std::uint64_t kFirstId = 10001;
// Any mask works: the reader derives it from the first byte.
constexpr std::uint8_t kMask = 0x5A;
// Games of the recommendation page, by their index in the catalogue.
constexpr int kHotGames[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144};

const char* const kChineseNames[] = {"英雄联盟", "穿越火线", "地下城与勇士", "王者荣耀",
                                     "梦幻西游", "魔兽世界", "永劫无间",     "原神"};
const char* const kLatinNames[] = {"Counter-Strike 2", "Dota 2",    "PUBG",        "Apex Legends",
                                   "Valorant",         "Minecraft", "Overwatch 2", "Rocket League"};

struct SteamApp {
  const char* id;
  const char* name;
};
const SteamApp kSteamApps[] = {
    {"570", "Dota 2"},      {"730", "Counter-Strike 2"}, {"578080", "绝地求生"},
    {"1203220", "永劫无间"}, {"1172470", "Apex Legends"},  {"271590", "Grand Theft Auto V"},
};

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

std::string Icon(int index) {
  // A 16x16 square in one of a few colours with a darker frame.
  static const std::uint32_t kColours[] = {0xFFD9482B, 0xFF2B7BD9, 0xFF2BD96B,
                                           0xFFD9C22B, 0xFF8E2BD9, 0xFF2BD9D0};
  const std::uint32_t colour = kColours[index % 6];
  tsb::test::TestImage image = tsb::test::MakeImage(16, 16, colour);
  for (int i = 0; i < 16; ++i) {
    for (int edge : {0, 15}) {
      image.SetPixel(i, edge, 0xFF202020);
      image.SetPixel(edge, i, 0xFF202020);
    }
  }
  return tsb::test::WriteIcoFile({{image, tsb::test::IcoEncoding::kBmp32}});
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

/// A recommendation page as the "cloud" service sends it: start links of the
/// recommended games among other markup.
std::string RecommendationPage() {
  std::string page = "<!doctype html>\n<html><body>\n<ul class=\"choiceness\">\n";
  for (int index : kHotGames) {
    const std::string id = std::to_string(kFirstId + static_cast<std::uint64_t>(index));
    page += "<li><a href=\"cgm://gid=" + id + "&runtype=0\">game " + id + "</a></li>\n";
  }
  page += "</ul>\n</body></html>\n";
  return page;
}

/// The "cloud" client's catalogue and icons on drive B:.
bool WriteCloudClient(const std::u16string& folder) {
  std::vector<tsb::test::WireGame> games;
  for (int i = 0; i < kGames; ++i) {
    const std::uint64_t id = kFirstId + static_cast<std::uint64_t>(i);
    std::string name = i % 2 == 0 ? kChineseNames[(i / 2) % 8] : kLatinNames[(i / 2) % 8];
    if (i >= 16) name += " " + std::to_string(i / 16 + 1);
    games.push_back(
        {id, name, "game" + std::to_string(id) + ".exe", "D:\\Games\\" + std::to_string(id)});
    std::u16string iconName = tsb::ToWide(tsb::kCpUtf8, std::to_string(id) + ".ico").value_or(u"");
    if (!Write(tsb::JoinPath(folder, u"B\\gameicon\\Icon\\" + iconName), Icon(i))) return false;
  }
  const std::string catalog = tsb::test::MaskBytes(tsb::test::CloudCatalog(games), kMask);
  return Write(tsb::JoinPath(folder, u"B\\lwclient64\\config\\kgame.dat"), catalog);
}

/// The "wz" client's database on drive G:, at the system's fixed path.
bool WriteWzClient(const std::u16string& folder) {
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
  return true;
}

bool WriteMachine(const std::u16string& folder, bool wz) {
  return (wz ? WriteWzClient(folder) : WriteCloudClient(folder)) &&
         Write(tsb::JoinPath(folder, u"E\\steam\\config\\applist.vdf"), SteamAppList()) &&
         Write(tsb::JoinPath(folder, u"hot-service\\pages\\yunChoicenessGameNew"),
               RecommendationPage());
}

}  // namespace

int main(int argc, char** argv) {
  const char* folderArgument = nullptr;
  bool wz = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tsb_make_demo_machine %s\n", TSB_VERSION_TEXT);
      return 0;
    }
    if (std::strcmp(argv[i], "--wz") == 0) {
      wz = true;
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
  if (!WriteMachine(folder, wz)) return 1;
  if (wz) {
    std::printf(
        "demo machine with a wz database written; map drive G: to its G folder and E: to its "
        "E folder\n");
  } else {
    std::printf(
        "demo machine with %d games written; map drive B: to its B folder and E: to its E "
        "folder\n",
        kGames);
  }
  return 0;
}
