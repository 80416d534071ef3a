// What a "/list" costs before a kind is settled, on a machine where no
// diskless client is installed: the detection chain runs on every request.
// Its five operations search one process list read once per round, so a
// round costs about one walk of the running processes.
//
// - ChainToOneWalk: RunDetectionChain on an empty machine against one walk
//   of the process list.
// - ListToOneWalk: the "/list" request itself (through OnHttpRequest, which
//   runs the chain and answers the failure body) against the same one walk.
//
// The ratio lines give our time over the single walk's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "catalog/detection.h"
#include "catalog/eyoo_icon_library.h"
#include "catalog/game_store.h"
#include "core/dispatch.h"
#include "core/host_api.h"
#include "core/plugin_state.h"
#include "log/logger.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kListUrl[] = "/TitleShelfBridge/list";

/// An empty cafe machine: drives B: and G: name empty folders.
struct EmptyMachine {
  tsb::test::VendorProgramsLock lock;
  tsb::test::TempDir dir;
  EmptyMachine() {
    tsb::MapDriveLetter(u'B', dir.MakeDir(u"B"));
    tsb::MapDriveLetter(u'G', dir.MakeDir(u"G"));
  }
};

/// Ignores the answer; "/list" sends the failure body here.
class DiscardingSession final : public tsb::IHttpSession {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void SendResponse(std::int32_t /*status*/, const char* /*contentType*/, const void* /*body*/,
                    std::uint64_t length) override {
    bytes = length;
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  const char* GetQueryValue(const char* /*name*/, std::uint64_t* /*length*/) override {
    return nullptr;
  }
  std::uint64_t bytes = 0;
};

/// One walk of the process list: FindProcess reads every process's program
/// path and compares its file name in the walk itself, so one walk costs
/// about the same whatever names it looks for. An empty name matches none
/// of them, which leaves the walk alone.
void OneWalk() {
  benchmark::DoNotOptimize(tsb::FindProcess(u"", tsb::ProcessCallback(), true));
}

void BM_ChainToOneWalk(benchmark::State& state) {
  EmptyMachine machine;
  tsb::GameStore store;
  tsb::EyooIconLibrary icons;
  tsb::Logger logger;
  tsb::DetectionContext context{store, icons, logger, machine.dir.path(), {}};
  bool found = false;
  tsb::bench::RunInterleaved(
      state, [&] { found = tsb::RunDetectionChain(context).has_value() || found; }, OneWalk);
  if (found) state.SkipWithError("a diskless system was found on the empty machine");
}
BENCHMARK(BM_ChainToOneWalk)->Unit(benchmark::kMillisecond);

void BM_ListToOneWalk(benchmark::State& state) {
  EmptyMachine machine;
  tsb::PluginState plugin;
  tsb::StartupValues startup;
  startup.paths.hostDir = machine.dir.path();
  plugin.startup.Publish(std::move(startup));
  DiscardingSession session;
  tsb::bench::RunInterleaved(
      state,
      [&] {
        tsb::OnHttpRequest(plugin, &session, tsb::http_verb{}, kListUrl, std::strlen(kListUrl));
      },
      OneWalk);
  if (plugin.store.CurrentKind()) {
    state.SkipWithError("a diskless system was found on the empty machine");
  }
  state.counters["answer_bytes"] = static_cast<double>(session.bytes);
}
BENCHMARK(BM_ListToOneWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(argc, argv);
}
