// What the catalogue and the first "/list" hold in memory.
//
// The store: a "cloud" catalogue of the demo machine's kind of games
// (Chinese and Latin names with a number, a start program, an install
// folder, the client's start link) at 1,000, 10,000 and 100,000 games, read
// by GetGameList_CLOUD into an empty store. The figure is the heap the
// filled store keeps (glibc's count of bytes in use, after the reader has
// freed its file buffer), against the floor of the characters alone: the
// UTF-16 bytes of the eight texts of every game. The size a store of whole
// fixed-width records would take is printed beside it.
//
// The first "/list": a fake machine of 100,000 "cloud" games, and one of
// 100,000 "eyoo" games with a 1 KB icon each in its icon library; each
// first "/list" runs in a fresh process of this program (OnGameList on a
// fresh plug-in state, detection included), whose session keeps nothing of
// the answer but its size (what the host copies is the host's). Printed:
// the peak resident memory the request adds (VmHWM after it, reset just
// before, over VmRSS before), the answer's size, and what the plug-in holds
// once it has answered (heap in use) besides the answer, which is the
// catalogue, its icon index and hot list: the peak over the answer, and
// over the answer and that catalogue together.
//
// Memory is counted, not timed, so one run gives the figures.
//
//   catalog_memory_bench [--games 100000]
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/child_run.h"
#include "bench/list_machine.h"
#include "catalog/cloud_reader.h"
#include "catalog/game_store.h"
#include "core/endpoints.h"
#include "core/plugin_state.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace {

/// glibc's count of heap bytes in use, blocks it maps on their own
/// included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::size_t TextBytes(const tsb::GameCatalog& catalog) {
  std::size_t units = 0;
  for (const auto& [id, game] : catalog) {
    units += game.Id().size() + game.Name().size() + game.Path().size() + game.Path2().size() +
             game.Type().size() + game.StartFile().size() + game.File().size() + game.Link().size();
  }
  return units * sizeof(char16_t);
}

int StoreFigures() {
  tsb::test::TempDir dir;
  tsb::Logger logger;
  for (int games : {1000, 10000, 100000}) {
    const std::u16string path = dir.WriteFile(u"kgame.dat", tsb::bench::CloudCatalogBytes(games));
    const std::size_t before = HeapInUse();
    auto store = std::make_unique<tsb::GameStore>();
    if (!tsb::GetGameList_CLOUD(*store, logger, path, tsb::bench::kCloudMask) ||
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

// ---- the first "/list", one fresh process each ----

/// The child's part: one first "/list" on the machine the drives name.
/// Prints "<peak kB added> <answer bytes> <heap held bytes>".
int FirstListChild() {
  auto state = std::make_unique<tsb::PluginState>();
  const std::uint32_t self = tsb::CurrentProcessId();
  const std::size_t heapBefore = HeapInUse();
  if (!tsb::bench::ResetPeakResident()) return 2;
  const long residentBefore = tsb::bench::ProcessStatusKb(self, "VmRSS");
  tsb::bench::ListSession session;
  tsb::OnGameList(*state, session);
  const long peak = tsb::bench::ProcessStatusKb(self, "VmHWM");
  const std::size_t held = HeapInUse() - heapBefore;
  if (session.status() != 200 || session.body().size() < 64 || residentBefore < 0 || peak < 0) return 3;
  std::printf("%ld %llu %zu\n", peak - residentBefore,
              static_cast<unsigned long long>(session.body().size()), held);
  return 0;
}

int FirstListFigures(int games) {
  for (const std::string kind : {"cloud", "eyoo"}) {
    tsb::bench::ListMachine machine(kind, games);
    if (!machine.ready()) {
      std::fprintf(stderr, "catalog_memory_bench: the %s machine is not ready\n", kind.c_str());
      return 1;
    }
    std::string output;
    if (!tsb::bench::RunSelf("catalog_memory_bench", u"--first-list", output)) return 1;
    long peakKb = 0;
    unsigned long long answer = 0;
    std::size_t held = 0;
    if (std::sscanf(output.c_str(), "%ld %llu %zu", &peakKb, &answer, &held) != 3) {
      std::fprintf(stderr, "catalog_memory_bench: the %s child wrote no figures: %s\n",
                   kind.c_str(), output.c_str());
      return 1;
    }
    const double peak = static_cast<double>(peakKb) * 1024.0;
    const double answerBytes = static_cast<double>(answer);
    const double catalogue = static_cast<double>(held) - answerBytes;
    std::printf(
        "first /list, %d %s games: adds %.1f MB at its peak; answer %.1f MB, peak/answer %.2fx; "
        "held besides the answer (catalogue, index, hot list) %.1f MB, peak/(answer+catalogue) "
        "%.2fx; icon library file %.1f MB\n",
        games, kind.c_str(), peak / 1e6, answerBytes / 1e6, peak / answerBytes, catalogue / 1e6,
        peak / (answerBytes + catalogue), static_cast<double>(machine.IconLibraryBytes()) / 1e6);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--first-list") == 0) return FirstListChild();
  int games = 100000;
  if (argc == 3 && std::strcmp(argv[1], "--games") == 0) games = std::atoi(argv[2]);
  if (games <= 0) {
    std::fprintf(stderr, "usage: catalog_memory_bench [--games N]\n");
    return 2;
  }
  if (const int failed = StoreFigures(); failed != 0) return failed;
  return FirstListFigures(games);
}
