// A "/hot?diskless=cloud" request once the cloud list is kept, side by side
// with "/list" of as many games, both through OnHttpRequest in-process. The
// "/list" answer is measured twice: its first build (BuildGameListAnswer) and
// the served request that sends the kept bytes. The "/hot" rows also carry
// their ratio to both, measured in alternating rounds after the timed loop.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_record.h"
#include "catalog/game_store.h"
#include "core/endpoints.h"
#include "core/host_api.h"
#include "core/plugin_state.h"
#include "core/responses.h"
#include "online/hot_games.h"
#include "tests/support/https_server_process.h"

namespace {

constexpr char kHotUrl[] = "/TitleShelfBridge/hot?diskless=cloud";
constexpr char kListUrl[] = "/TitleShelfBridge/list";

tsb::test::HttpsServerProcess& Server() {
  // Destroyed at exit, which ends the server and removes its folder.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  static tsb::test::HttpsServerProcess server;
  (void)curlReady;
  return server;
}

/// Answers one query parameter and keeps only the size of the last answer.
class ByteCountSession final : public tsb::IHttpSession {
 public:
  explicit ByteCountSession(const char* diskless = nullptr) : diskless_(diskless) {}

  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void SendResponse(std::int32_t /*status*/, const char* /*contentType*/, const void* /*body*/,
                    std::uint64_t length) override {
    bytes_ = length;
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  const char* GetQueryValue(const char* name, std::uint64_t* length) override {
    if (diskless_ == nullptr || std::strcmp(name, "diskless") != 0) return nullptr;
    *length = std::strlen(diskless_);
    return diskless_;
  }

  std::uint64_t bytes() const { return bytes_; }

 private:
  const char* diskless_;
  std::uint64_t bytes_ = 0;
};

std::string IdOf(std::int64_t i) {
  return std::to_string(100000 + i);
}

std::u16string Wide(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

/// A store of `count` cloud games with the kind settled, so no detection runs.
void FillCloudStore(tsb::GameStore& store, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string id = IdOf(i);
    tsb::GameRecord record;
    tsb::SetField(record.id, Wide(id));
    tsb::SetField(record.name, Wide("Game " + id));
    tsb::SetField(record.startFile, Wide("game" + id + ".exe"));
    tsb::SetField(record.path, Wide("D:\\Games\\Game" + id));
    tsb::SetField(record.link, Wide("cgm://gid=" + id + "&runtype=0"));
    store.AddGame(record);
  }
  store.SetCurrentKind(tsb::kKindCloud);
}

/// Keeps the cloud list of `count` ids in `state.online`: the server serves
/// the page once, and the first successful fetch keeps it. Empty on success,
/// otherwise why it failed.
std::string KeepCloudList(tsb::PluginState& state, std::int64_t count) {
  auto& server = Server();
  if (!server.ok()) return server.problem();
  std::string page;
  for (std::int64_t i = 0; i < count; ++i) {
    page += "<a href=\"cgm://gid=" + IdOf(i) + "&runtype=0\"></a>";
  }
  server.SetPage("/yunChoicenessGameNew", page);
  tsb::OnlineOptions options;
  options.cloudServiceHost = server.Host();
  options.caBundle = server.CaBundle();
  state.online = std::make_unique<tsb::OnlineSources>(state.logger, options);
  std::vector<std::string> first;
  if (!state.online->GetHotGames_CLOUD(first) || first.size() != static_cast<std::size_t>(count)) {
    return "the first fetch did not keep the list";
  }
  return {};
}

bool Request(tsb::PluginState& state, ByteCountSession& session, std::string_view url) {
  return tsb::OnHttpRequest(state, &session, tsb::http_verb{}, url.data(), url.size());
}

void ReportPerRequest(benchmark::State& state, std::uint64_t bytes) {
  state.counters["per_request"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes"] = static_cast<double>(bytes);
}

/// Seconds per call of `call`, over enough calls to fill `minimum`.
template <typename Call>
double SecondsPerCall(Call&& call, std::chrono::duration<double> minimum) {
  using Clock = std::chrono::steady_clock;
  for (std::int64_t calls = 1;; calls *= 2) {
    const Clock::time_point start = Clock::now();
    for (std::int64_t i = 0; i < calls; ++i) call();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    if (elapsed >= minimum) return elapsed.count() / static_cast<double>(calls);
  }
}

void BM_HotCloudKept(benchmark::State& state) {
  tsb::PluginState plugin;
  FillCloudStore(plugin.store, state.range(0));
  const std::string problem = KeepCloudList(plugin, state.range(0));
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  ByteCountSession hot(tsb::kKindCloud);
  Request(plugin, hot, kHotUrl);
  if (hot.bytes() <= tsb::kBodyNotFound.size()) {
    state.SkipWithError("the kept list was not served");
    return;
  }
  ByteCountSession list;
  Request(plugin, list, kListUrl);

  for (auto _ : state) {
    Request(plugin, hot, kHotUrl);
    benchmark::DoNotOptimize(hot.bytes());
  }
  ReportPerRequest(state, hot.bytes());

  // The ratios come from alternating rounds, the best of each, so that both
  // sides of one ratio see the same machine state.
  constexpr int kRounds = 3;
  constexpr std::chrono::milliseconds kMinimum(20);
  double hotSeconds = 1e9;
  double servedSeconds = 1e9;
  double buildSeconds = 1e9;
  auto hotRequest = [&] {
    Request(plugin, hot, kHotUrl);
    benchmark::DoNotOptimize(hot.bytes());
  };
  auto servedList = [&] {
    Request(plugin, list, kListUrl);
    benchmark::DoNotOptimize(list.bytes());
  };
  auto firstBuild = [&] {
    std::string answer =
        tsb::BuildGameListAnswer(plugin.store, tsb::kKindCloud, plugin.settings.iconUrls);
    benchmark::DoNotOptimize(answer.data());
  };
  for (int round = 0; round < kRounds; ++round) {
    hotSeconds = std::min(hotSeconds, SecondsPerCall(hotRequest, kMinimum));
    servedSeconds = std::min(servedSeconds, SecondsPerCall(servedList, kMinimum));
    buildSeconds = std::min(buildSeconds, SecondsPerCall(firstBuild, kMinimum));
  }
  state.counters["hot_vs_list_served"] = hotSeconds / servedSeconds;
  state.counters["hot_vs_list_build"] = hotSeconds / buildSeconds;
}
BENCHMARK(BM_HotCloudKept)->Arg(20)->Arg(200)->Arg(2000);

void BM_ListFirstBuild(benchmark::State& state) {
  tsb::PluginState plugin;
  FillCloudStore(plugin.store, state.range(0));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    std::string answer =
        tsb::BuildGameListAnswer(plugin.store, tsb::kKindCloud, plugin.settings.iconUrls);
    bytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  ReportPerRequest(state, bytes);
}
BENCHMARK(BM_ListFirstBuild)->Arg(20)->Arg(200)->Arg(2000);

void BM_ListServed(benchmark::State& state) {
  tsb::PluginState plugin;
  FillCloudStore(plugin.store, state.range(0));
  ByteCountSession list;
  // The first request builds and keeps the answer; the loop serves it.
  Request(plugin, list, kListUrl);
  if (!plugin.gameList.ready.load()) {
    state.SkipWithError("the answer was not kept");
    return;
  }
  for (auto _ : state) {
    Request(plugin, list, kListUrl);
    benchmark::DoNotOptimize(list.bytes());
  }
  ReportPerRequest(state, list.bytes());
}
BENCHMARK(BM_ListServed)->Arg(20)->Arg(200)->Arg(2000);

}  // namespace
