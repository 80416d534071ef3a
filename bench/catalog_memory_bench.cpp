// What the catalogue holds in memory: a "cloud" catalogue of the demo
// machine's kind of games (Chinese and Latin names with a number, a start
// program, an install folder, the client's start link) at 1,000, 10,000 and
// 100,000 games, read by GetGameList_CLOUD into an empty store.
//
// The figure is the heap the filled store keeps (glibc's count of bytes in
// use, after the reader has freed its file buffer), against the floor of the
// characters alone: the UTF-16 bytes of the eight texts of every game. The
// size a store of whole fixed-width records would take is printed beside it.
// Memory is counted, not timed, so one run gives the figure.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalog/cloud_reader.h"
#include "catalog/game_store.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

constexpr std::uint64_t kFirstId = 10001;
constexpr std::uint8_t kMask = 0x5A;
const char* const kChineseNames[] = {"英雄联盟", "穿越火线", "地下城与勇士", "王者荣耀",
                                     "和平精英", "梦幻西游", "永劫无间",     "原神"};
const char* const kLatinNames[] = {"Counter-Strike 2", "Dota 2",    "PUBG",        "Apex Legends",
                                   "Valorant",         "Minecraft", "Overwatch 2", "Rocket League"};

std::string CatalogBytes(int games) {
  std::vector<tsb::test::WireGame> list;
  list.reserve(static_cast<std::size_t>(games));
  for (int i = 0; i < games; ++i) {
    const std::string id = std::to_string(kFirstId + static_cast<std::uint64_t>(i));
    std::string name = i % 2 == 0 ? kChineseNames[(i / 2) % 8] : kLatinNames[(i / 2) % 8];
    if (i >= 16) name += " " + std::to_string(i / 16 + 1);
    list.emplace_back(kFirstId + static_cast<std::uint64_t>(i), name, "game" + id + ".exe",
                      "D:\\Games\\" + id);
  }
  return tsb::test::MaskBytes(tsb::test::CloudCatalog(list), kMask);
}

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

std::size_t TextBytes(const tsb::GameCatalog& catalog) {
  std::size_t units = 0;
  for (const auto& [id, game] : catalog) {
    units += game.Id().size() + game.Name().size() + game.Path().size() + game.Path2().size() +
             game.Type().size() + game.StartFile().size() + game.File().size() + game.Link().size();
  }
  return units * sizeof(char16_t);
}

}  // namespace

int main() {
  tsb::test::TempDir dir;
  tsb::Logger logger;
  for (int games : {1000, 10000, 100000}) {
    const std::u16string path = dir.WriteFile(u"kgame.dat", CatalogBytes(games));
    const std::size_t before = HeapInUse();
    auto store = std::make_unique<tsb::GameStore>();
    if (!tsb::GetGameList_CLOUD(*store, logger, path, kMask) ||
        store->Catalog().size() != static_cast<std::size_t>(games)) {
      std::fprintf(stderr, "catalog_memory_bench: the reader did not read every game\n");
      return 1;
    }
    const std::size_t held = HeapInUse() - before;
    const std::size_t texts = TextBytes(store->Catalog());
    const double fixed = static_cast<double>(games) * sizeof(tsb::GameRecord);
    std::printf(
        "%d games: store holds %.2f MB (%.0f bytes a game); texts alone %.2f MB, held/texts "
        "%.2fx; whole fixed-width records would be %.2f MB\n",
        games, static_cast<double>(held) / 1e6, static_cast<double>(held) / games,
        static_cast<double>(texts) / 1e6, static_cast<double>(held) / static_cast<double>(texts),
        fixed / 1e6);
  }
  return 0;
}
