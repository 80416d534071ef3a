// The "nds" catalogue reader against libprotobuf on the same file: a
// generated catalogue of 20,000 games (a third of the names Chinese).
//
// Ours is the whole reader call, GetGameList_NDS: the file read, the walk and
// every game decoded into a game store. The store is made empty before each
// call, outside the timed part, as the plug-in fills a fresh store once. The
// peer reads the same file and parses it with libprotobuf into a fresh
// message, made empty before each call outside the timed part as our store
// is: a message reused from call to call would keep the strings of the call
// before and skip their allocations. One call of each per round; the ratio
// line is our time over libprotobuf's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/ratio_reporter.h"
#include "catalog/game_store.h"
#include "catalog/nds_reader.h"
#include "nds_bench_catalog.pb.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kGames = 20000;
constexpr char16_t kProgram[] = u"C:\\Program Files\\NDS\\GameMenu64.exe";

std::string CatalogBytes() {
  static const char* kChinese[] = {"英雄联盟", "穿越火线", "地下城与勇士", "王者荣耀"};
  tsbbench::NdsCatalog catalog;
  catalog.set_header("nds");
  for (int i = 0; i < kGames; ++i) {
    tsbbench::NdsGame* game = catalog.add_game();
    std::string number = std::to_string(i);
    game->set_id(100000 + static_cast<std::uint64_t>(i));
    game->set_name(i % 3 == 0 ? std::string(kChinese[i % 4]) + number : "Game " + number);
    game->set_start_file("Launcher" + number + ".exe");
    game->set_path("D:\\Games\\Online\\Game" + number);
    game->set_file("bin\\game" + number + ".exe");
  }
  return catalog.SerializeAsString();
}

void BM_NdsReaderToLibprotobuf(benchmark::State& state) {
  tsb::test::TempDir dir;
  const std::u16string path = dir.WriteFile(u"config\\gameinfo.dat", CatalogBytes());
  auto message = std::make_unique<tsbbench::NdsCatalog>();
  std::vector<std::uint8_t> bytes;
  auto store = std::make_unique<tsb::GameStore>();
  tsb::Logger logger;
  bool counted = true;

  tsb::bench::Interleaved pair;
  for (auto _ : state) {
    // A fresh store for our side and a fresh message for the peer's, made
    // before the round; the last ones are freed here too.
    store = std::make_unique<tsb::GameStore>();
    store->SetProgramPath(tsb::DisklessKind::kNds, kProgram);
    message = std::make_unique<tsbbench::NdsCatalog>();
    pair.Round(
        [&] {
          if (!tsb::GetGameList_NDS(*store, logger, path)) counted = false;
        },
        [&] {
          if (tsb::ReadFileBytes(path, bytes) <= 0 ||
              !message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
            counted = false;
          }
        });
    if (store->Catalog().size() != kGames || message->game_size() != kGames) counted = false;
  }
  if (!counted) state.SkipWithError("a side did not read every game");
  pair.Report(state);
}
BENCHMARK(BM_NdsReaderToLibprotobuf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tsb::bench::KeepFreedMemory();
  return tsb::bench::RunWithRatios(argc, argv);
}
