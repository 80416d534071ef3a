// A "/hot" answer for "cloud" once the list is kept: GetHotGames_CLOUD copies
// the kept list out. The peer is a plain copy of a list of as many entries.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "log/logger.h"
#include "online/hot_games.h"
#include "tests/support/https_server_process.h"

namespace {

tsb::test::HttpsServerProcess& Server() {
  // Destroyed at exit, which ends the server and removes its folder.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  static tsb::test::HttpsServerProcess server;
  (void)curlReady;
  return server;
}

std::string IdOf(std::int64_t i) {
  return std::to_string(100000 + i);
}

void BM_HotCloudFromKeptList(benchmark::State& state) {
  auto& server = Server();
  if (!server.ok()) {
    state.SkipWithError(server.problem().c_str());
    return;
  }
  std::string page;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    page += "<a href=\"cgm://gid=" + IdOf(i) + "&runtype=0\"></a>";
  }
  server.SetPage("/yunChoicenessGameNew", page);
  tsb::Logger logger;
  tsb::OnlineOptions options;
  options.cloudServiceHost = server.Host();
  options.caBundle = server.CaBundle();
  tsb::OnlineSources sources(logger, options);
  std::vector<std::string> first;
  if (!sources.GetHotGames_CLOUD(first)) {
    state.SkipWithError("the first fetch failed");
    return;
  }
  for (auto _ : state) {
    std::vector<std::string> ids;
    sources.GetHotGames_CLOUD(ids);
    benchmark::DoNotOptimize(ids.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HotCloudFromKeptList)->Arg(20)->Arg(200);

void BM_CopyListOfSameSize(benchmark::State& state) {
  std::vector<std::string> list;
  for (std::int64_t i = 0; i < state.range(0); ++i) list.push_back(IdOf(i));
  for (auto _ : state) {
    std::vector<std::string> ids = list;
    benchmark::DoNotOptimize(ids.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyListOfSameSize)->Arg(20)->Arg(200);

}  // namespace
