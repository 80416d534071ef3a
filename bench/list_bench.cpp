// "/list" of 10,000 games through the development host and the plug-in,
// against the same host answering the identical bytes as a fixed response;
// and the resident memory of the host holding that catalogue, against the
// fixed-response host.
//
// Prints the two ratios after the runs: requests per second of the plug-in
// over the fixed response (goal at least 0.9), and the memory the catalogue
// adds (goal at most 40 MB).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_format_writer.h"

namespace {

using tsb::test::TempDir;
using tsb::test::W;

constexpr int kGames = 10000;

/// A development host started with `arguments`, ended with the object.
class HostProcess {
 public:
  HostProcess(const TempDir& dir, const std::string& name, const std::u16string& arguments) {
    std::u16string folder = tsb::test::BinaryFolder();
    std::u16string portFile = dir.Sub(W(name + ".port"));
    std::u16string command = u"\"" + tsb::JoinPath(folder, W(TSB_DEVHOST_FILE_NAME)) +
                             u"\" --port 0 --port-file \"" + portFile + u"\" " + arguments;
    if (!tsb::StartProcess(command, nullptr, &processId_)) return;
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      std::string text;
      if (tsb::ReadAll(portFile, text) && !text.empty()) port_ = std::stoi(text);
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~HostProcess() {
    if (processId_ != 0) tsb::TerminateProcessById(processId_);
  }
  int port() const { return port_; }
  std::uint32_t processId() const { return processId_; }

 private:
  std::uint32_t processId_ = 0;
  int port_ = 0;
};

/// Resident memory of a process in kB, from /proc (Linux only).
long ResidentKb(std::uint32_t processId) {
  std::ifstream status("/proc/" + std::to_string(processId) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Fixture {
  TempDir dir;
  std::unique_ptr<HostProcess> plugin;
  std::unique_ptr<HostProcess> fixed;
  std::string answer;

  Fixture() {
    std::vector<tsb::test::WireGame> games;
    for (int i = 0; i < kGames; ++i) {
      std::string n = std::to_string(100000 + i);
      games.push_back({static_cast<std::uint64_t>(100000 + i), "游戏 " + n + " 传奇世界",
                       "game" + n + ".exe", "D:\\网络游戏\\Game" + n, ""});
    }
    dir.WriteFile(u"B\\lwclient64\\config\\kgame.dat",
                  tsb::test::MaskBytes(tsb::test::CloudCatalog(games), 0x5A));
    tsb::MapDriveLetter(u'B', dir.Sub(u"B"));
    std::u16string pluginPath = tsb::JoinPath(tsb::test::BinaryFolder(), W(TSB_PLUGIN_FILE_NAME));
    plugin = std::make_unique<HostProcess>(dir, "plugin", u"--plugin \"" + pluginPath + u"\"");
    httplib::Client client("127.0.0.1", plugin->port());
    if (auto result = client.Get("/TitleShelfBridge/list")) answer = result->body;
    std::u16string bodyFile = dir.WriteFile(u"answer.json", answer);
    fixed = std::make_unique<HostProcess>(dir, "fixed", u"--fixed-body \"" + bodyFile + u"\"");
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void RunRequests(benchmark::State& state, int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    httplib::Result result = client.Get("/TitleShelfBridge/list");
    if (!result || result->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
    bytes += result->body.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ListThroughPlugin(benchmark::State& state) {
  RunRequests(state, TheFixture().plugin->port());
}
void BM_ListFixedResponse(benchmark::State& state) {
  RunRequests(state, TheFixture().fixed->port());
}

BENCHMARK(BM_ListThroughPlugin)->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK(BM_ListFixedResponse)->UseRealTime()->Threads(1)->Threads(4);

/// Keeps each run's requests per second for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) rates[run.benchmark_name()] = items->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& fixture = TheFixture();
  if (fixture.plugin->port() == 0 || fixture.fixed->port() == 0 || fixture.answer.empty()) {
    std::fprintf(stderr, "list_bench: the development hosts did not start\n");
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  for (const char* threads : {"threads:1", "threads:4"}) {
    std::string suffix = std::string("/real_time/") + threads;
    double plugin = reporter.rates["BM_ListThroughPlugin" + suffix];
    double fixedRate = reporter.rates["BM_ListFixedResponse" + suffix];
    if (plugin > 0 && fixedRate > 0) {
      std::printf("ratio /list plugin vs fixed response (%s): %.3f (goal >= 0.9)\n", threads,
                  plugin / fixedRate);
    }
  }
  long pluginKb = ResidentKb(fixture.plugin->processId());
  long fixedKb = ResidentKb(fixture.fixed->processId());
  std::printf("answer: %zu bytes for %d games\n", fixture.answer.size(), kGames);
  std::printf(
      "resident memory: plug-in host %.1f MB, fixed-response host %.1f MB, "
      "catalogue adds %.1f MB (goal <= 40 MB)\n",
      static_cast<double>(pluginKb) / 1024.0, static_cast<double>(fixedKb) / 1024.0,
      static_cast<double>(pluginKb - fixedKb) / 1024.0);
  benchmark::Shutdown();
  return 0;
}
