// The "nds" catalogue reader against libprotobuf parsing the same bytes: a
// generated catalogue of 20,000 games (a third of the names Chinese), walked
// into game records by the reader and parsed into generated messages by
// libprotobuf. Both report MB/s; the ratio benchmark runs them alternately
// and reports the reader's throughput divided by libprotobuf's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "catalog/nds_reader.h"
#include "nds_bench_catalog.pb.h"

namespace {

constexpr int kGames = 20000;
constexpr char16_t kProgram[] = u"C:\\Program Files\\NDS\\GameMenu64.exe";

const std::string& CatalogBytes() {
  static const std::string bytes = [] {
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
  }();
  return bytes;
}

std::span<const std::uint8_t> Bytes() {
  const std::string& bytes = CatalogBytes();
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::size_t RunReader() {
  std::size_t games = 0;
  tsb::ParseNdsCatalog(Bytes(), kProgram, [&games](const tsb::GameRecord& record) {
    benchmark::DoNotOptimize(record.link[0]);
    ++games;
  });
  return games;
}

std::size_t RunProtobuf(tsbbench::NdsCatalog& catalog) {
  const std::string& bytes = CatalogBytes();
  if (!catalog.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return 0;
  return static_cast<std::size_t>(catalog.game_size());
}

void BM_NdsReader(benchmark::State& state) {
  for (auto _ : state) {
    if (RunReader() != kGames) state.SkipWithError("wrong game count");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CatalogBytes().size()));
}
BENCHMARK(BM_NdsReader)->Unit(benchmark::kMillisecond);

void BM_LibprotobufParse(benchmark::State& state) {
  tsbbench::NdsCatalog catalog;
  for (auto _ : state) {
    if (RunProtobuf(catalog) != kGames) state.SkipWithError("wrong game count");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CatalogBytes().size()));
}
BENCHMARK(BM_LibprotobufParse)->Unit(benchmark::kMillisecond);

/// Both measured alternately in one benchmark, so that the ratio compares
/// runs under the same machine load.
void BM_NdsReaderToLibprotobufRatio(benchmark::State& state) {
  tsbbench::NdsCatalog catalog;
  double readerSeconds = 0;
  double protobufSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunProtobuf(catalog));
    auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunReader());
    auto end = std::chrono::steady_clock::now();
    protobufSeconds += std::chrono::duration<double>(middle - start).count();
    readerSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double megabytes =
      static_cast<double>(state.iterations()) * static_cast<double>(CatalogBytes().size()) / 1e6;
  state.counters["reader_MBps"] = megabytes / readerSeconds;
  state.counters["libprotobuf_MBps"] = megabytes / protobufSeconds;
  state.counters["ratio"] = protobufSeconds / readerSeconds;
}
BENCHMARK(BM_NdsReaderToLibprotobufRatio)->Unit(benchmark::kMillisecond);

}  // namespace
