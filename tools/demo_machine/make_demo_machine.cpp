// Builds a demo machine folder: a "cloud" diskless client's catalogue at
// B\lwclient64\config\kgame.dat (masked as the vendor's files are) with a few
// hundred games, Chinese names among them, and a small icon per game at
// B\gameicon\Icon\<id>.ico. Map drive B: to <folder>\B and the plug-in finds
// the "cloud" system at its fixed install path.
//
//   tsb_make_demo_machine <folder>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/support/ico_writer.h"
#include "tests/support/png_test_codec.h"
#include "tests/support/wire_format_writer.h"

namespace {

constexpr int kGames = 300;
// Any mask works: the reader derives it from the first byte.
constexpr std::uint8_t kMask = 0x5A;

const char* const kChineseNames[] = {"英雄联盟", "穿越火线", "地下城与勇士", "王者荣耀",
                                     "梦幻西游", "魔兽世界", "永劫无间",     "原神"};
const char* const kLatinNames[] = {"Counter-Strike 2", "Dota 2",    "PUBG",        "Apex Legends",
                                   "Valorant",         "Minecraft", "Overwatch 2", "Rocket League"};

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
    std::fprintf(stderr, "cannot write a file (error %u)\n", error);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tsb_make_demo_machine <folder>\n");
    return 2;
  }
  const std::u16string folder = FolderArgument(argv[1]);
  if (folder.empty()) {
    std::fprintf(stderr, "the folder name cannot be converted\n");
    return 2;
  }
  std::vector<tsb::test::WireGame> games;
  for (int i = 0; i < kGames; ++i) {
    const std::uint64_t id = 10001 + static_cast<std::uint64_t>(i);
    std::string name = i % 2 == 0 ? kChineseNames[(i / 2) % 8] : kLatinNames[(i / 2) % 8];
    if (i >= 16) name += " " + std::to_string(i / 16 + 1);
    games.push_back(
        {id, name, "game" + std::to_string(id) + ".exe", "D:\\Games\\" + std::to_string(id)});
    std::u16string iconName = tsb::ToWide(tsb::kCpUtf8, std::to_string(id) + ".ico").value_or(u"");
    if (!Write(tsb::JoinPath(folder, u"B\\gameicon\\Icon\\" + iconName), Icon(i))) return 1;
  }
  const std::string catalog = tsb::test::MaskBytes(tsb::test::CloudCatalog(games), kMask);
  if (!Write(tsb::JoinPath(folder, u"B\\lwclient64\\config\\kgame.dat"), catalog)) return 1;
  std::printf("demo machine with %d games written; map drive B: to its B folder\n", kGames);
  return 0;
}
