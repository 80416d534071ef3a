// The first "/list" of an "icafe8" and a "cloud" machine, each in a fresh
// process that loads the plug-in library, against a floor: a process that
// makes the system calls the answer needs (one walk of the process list,
// the read of the vendor's catalogue, the Steam manifest searches) and
// copies the same answer bytes. Built for both backends; the figures that
// matter are the Windows ones under Wine.
//
// Machines, at each game count (ids 1 to N, so that every "icafe8" game but
// the 10,000th is looked for in a Steam library; every tenth game has a
// manifest):
//   cloud          B:\lwclient64\config\kgame.dat, icons not read
//   icafe8         each game in a folder of its own, "D:\Games\<id>\": one
//                  search in each folder
//   icafe8-parent  the same folders named without the final backslash,
//                  "D:\Games\<id>": each folder's search looks in D:\Games
//                  for names beginning with the folder's name; the floor
//                  searches D:\Games\ once
//
// One round runs the plug-in's process and the floor's, the order
// alternating from round to round; each process times its own work from the
// call (the route handler's "/list", or the floor's first system call) to
// the answer, and the run prints the minimum and median over the rounds of
// each side, their ratio, and each kind's time over cloud's at the same
// count. Every answer of the plug-in must be the same bytes. With
// --floor-threads N the floor spreads its searches over N threads, which
// shows what searching concurrently could win at most. Run it pinned,
// under Wine in a fresh prefix (scripts/bench-first-list.sh does both):
//
//   first_list_bench [--rounds N] [--games 1000,10000] [--kinds cloud,icafe8,icafe8-parent]
//                    [--floor-threads N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/route_host.h"
#include "core/host_api.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/icafe8_writer.h"
#include "tests/support/running_program.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kCloudMask = 0x5A;
constexpr char kListUrl[] = "/TitleShelfBridge/list";
constexpr char16_t kIcafe8Catalogue[] = u"B:\\NBMSClient\\data\\PkgMenuList.dat";
constexpr char16_t kCloudCatalogue[] = u"B:\\lwclient64\\config\\kgame.dat";
constexpr char16_t kIcafe8Program[] = u"BarClientView.exe";

std::u16string Wide(const std::string& utf8) {
  return tsb::ToWide(tsb::kCpUtf8, utf8).value_or(u"");
}

/// The session of the one "/list" request: keeps the answer it is sent.
class ListSession final : public tsb::IHttpSession {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void SendResponse(std::int32_t status, const char* /*contentType*/, const void* body,
                    std::uint64_t length) override {
    status_ = status;
    body_.assign(static_cast<const char*>(body), static_cast<std::size_t>(length));
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  const char* GetQueryValue(const char* /*name*/, std::uint64_t* /*length*/) override {
    return nullptr;
  }

  std::int32_t status() const { return status_; }
  const std::string& body() const { return body_; }

 private:
  std::int32_t status_ = 0;
  std::string body_;
};

bool IsIcafe8(std::string_view kind) {
  return kind.starts_with("icafe8");
}

/// The folder of game `id` in `kind`'s layout.
std::string GameFolder(std::string_view kind, int id) {
  return "D:\\Games\\" + std::to_string(id) + (kind == "icafe8-parent" ? "" : "\\");
}

/// The file under the machine's folder that gives game `id` its manifest.
std::u16string ManifestFile(std::string_view kind, int id) {
  const std::string name = "appmanifest_" + std::to_string(100000 + id) + ".acf";
  return Wide(kind == "icafe8-parent" ? "D\\Games\\" + std::to_string(id) + name
                                      : "D\\Games\\" + std::to_string(id) + "\\" + name);
}

bool Write(const std::u16string& path, const std::string& bytes) {
  tsb::CreateDirectories(tsb::ParentPath(path));
  return tsb::WriteAll(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

/// Writes the vendor's files of `kind` for `games` games under `machine`.
bool WriteMachine(const std::u16string& machine, std::string_view kind, int games) {
  tsb::CreateDirectories(tsb::JoinPath(machine, u"D\\Games"));
  if (!IsIcafe8(kind)) {
    std::vector<tsb::test::WireGame> list;
    for (int id = 1; id <= games; ++id) {
      list.push_back({static_cast<std::uint64_t>(10000 + id),
                      (id % 2 == 0 ? "\xE8\x8B\xB1\xE9\x9B\x84 " : "Game ") + std::to_string(id),
                      "game.exe", "D:\\Games\\" + std::to_string(id) + "\\"});
    }
    return Write(tsb::JoinPath(machine, u"B\\lwclient64\\config\\kgame.dat"),
                 tsb::test::MaskBytes(tsb::test::CloudCatalog(list), kCloudMask));
  }
  std::string file = tsb::test::Icafe8Header();
  for (int id = 1; id <= games; ++id) {
    tsb::test::Icafe8Entry entry;
    entry.id = static_cast<std::uint32_t>(id);
    entry.name =
        tsb::test::Ansi((id % 2 == 0 ? "\xE8\x8B\xB1\xE9\x9B\x84 " : "Game ") + std::to_string(id));
    entry.type = tsb::test::Ansi("\xE7\xBD\x91\xE7\xBB\x9C\xE6\xB8\xB8\xE6\x88\x8F");
    entry.startFile = "game.exe";
    entry.file = "game.exe";
    entry.path = GameFolder(kind, id);
    file += tsb::test::Icafe8EntryBytes(entry);
    const std::u16string folder = tsb::JoinPath(machine, Wide("D\\Games\\" + std::to_string(id)));
    if (!Write(tsb::JoinPath(folder, u"game.exe"), "MZ")) return false;
    if (id % 10 == 0 && !Write(tsb::JoinPath(machine, ManifestFile(kind, id)), "")) return false;
  }
  return Write(tsb::JoinPath(machine, u"B\\NBMSClient\\data\\PkgMenuList.dat"), file);
}

/// The child's one measurement: the seconds of its work and the answer.
struct Measurement {
  double seconds = -1;
  std::string answer;
};

/// The plug-in's first "/list", in this fresh process.
Measurement PluginList() {
  Measurement result;
  const std::u16string pluginPath =
      tsb::JoinPath(tsb::RemoveFileSpec(tsb::ProcessModuleFileName()), Wide(TSB_PLUGIN_FILE_NAME));
  std::string error;
  std::unique_ptr<tsb::LoadedLibrary> plugin = tsb::LoadedLibrary::Open(pluginPath, &error);
  if (plugin == nullptr) return result;
  using InitFunction = int (*)(tsb::HostApi*);
  auto init = reinterpret_cast<InitFunction>(plugin->Symbol("HearthliftInit"));
  tsb::bench::RouteHost host;
  if (init == nullptr || init(&host) != 1 || !host.route) return result;
  ListSession session;
  const Clock::time_point start = Clock::now();
  host.route(&session, tsb::http_get, kListUrl, std::strlen(kListUrl));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (session.status() != 200 || session.body().find("\"code\":0") == std::string::npos) {
    return result;
  }
  result.seconds = seconds;
  result.answer = session.body();
  return result;
}

/// The floor: the system calls of the first "/list" of `kind` and a copy of
/// `answer`.
Measurement FloorList(std::string_view kind, int games, const std::string& answer,
                      int searchThreads) {
  Measurement result;
  std::vector<std::u16string> patterns;
  if (kind == "icafe8") {
    for (int id = 1; id < games && id < 10000; ++id) {
      patterns.push_back(Wide(GameFolder(kind, id)) + u"appmanifest_*.acf");
    }
  } else if (kind == "icafe8-parent") {
    patterns.push_back(u"D:\\Games\\*appmanifest_*.acf");
  }
  const Clock::time_point start = Clock::now();
  tsb::ProcessList processes;
  if (!processes.Take()) return result;
  if (IsIcafe8(kind) && !processes.Find(kIcafe8Program, {}, false)) return result;
  std::string catalogue;
  if (!tsb::ReadAll(IsIcafe8(kind) ? kIcafe8Catalogue : kCloudCatalogue, catalogue)) return result;
  // A folder's own search takes its first name; the parent's, every name.
  const bool wholeListing = kind == "icafe8-parent";
  std::atomic<std::size_t> found{0};
  std::atomic<std::size_t> next{0};
  auto search = [&] {
    for (std::size_t i = next++; i < patterns.size(); i = next++) {
      tsb::ForEachMatch(patterns[i], [&found, wholeListing](std::u16string_view) {
        ++found;
        return wholeListing;
      });
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < searchThreads; ++t) helpers.emplace_back(search);
  search();
  for (std::thread& helper : helpers) helper.join();
  std::string copy(answer);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.answer = std::move(copy);
  return found == 0 && IsIcafe8(kind) ? Measurement{} : result;
}

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

const char* ArgumentText(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

/// The child process: one measurement, printed as "seconds hash bytes".
int RunChild(std::string_view side, std::string_view kind, int games,
             const std::u16string& answerFile, int floorThreads) {
  Measurement measurement;
  if (side == "plugin") {
    measurement = PluginList();
    if (measurement.seconds >= 0 && !answerFile.empty()) {
      Write(answerFile, measurement.answer);
    }
  } else {
    std::string answer;
    if (!tsb::ReadAll(answerFile, answer)) return 2;
    measurement = FloorList(kind, games, answer, floorThreads);
  }
  if (measurement.seconds < 0) return 1;
  std::printf("%.9f %llu %zu\n", measurement.seconds,
              static_cast<unsigned long long>(Fnv1a(measurement.answer)),
              measurement.answer.size());
  std::fflush(stdout);
  return 0;
}

/// Runs one child and reads its measurement; false when it failed.
bool Measure(const std::string& side, const std::string& kind, int games, int floorThreads,
             const std::u16string& answerFile, double& seconds, std::uint64_t& hash) {
  std::u16string command = u"\"" + tsb::ProcessModuleFileName() + u"\" --child " + Wide(side) +
                           u" --kind " + Wide(kind) + u" --games " + Wide(std::to_string(games)) +
                           u" --floor-threads " + Wide(std::to_string(floorThreads)) +
                           u" --answer \"" + answerFile + u"\"";
  std::string output;
  std::uint32_t exitCode = 1;
  const bool ran = tsb::RunCmd(
      command, nullptr,
      [&output](const char* data, std::uint32_t size) {
        output.append(data, size);
        return true;
      },
      &exitCode);
  unsigned long long digest = 0;
  std::size_t bytes = 0;
  if (!ran || exitCode != 0 ||
      std::sscanf(output.c_str(), "%lf %llu %zu", &seconds, &digest, &bytes) != 3) {
    std::fprintf(stderr, "first_list_bench: the %s side of %s at %d games failed (%u): %s\n",
                 side.c_str(), kind.c_str(), games, exitCode, output.c_str());
    return false;
  }
  hash = digest;
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

/// The machine's folder, removed when the run ends.
struct MachineFolder {
  ~MachineFolder() { tsb::RemoveTree(path); }
  std::u16string path;
};

/// Both sides' times of one kind at one count, and the answer's digest.
struct Figures {
  std::vector<double> plugin;
  std::vector<double> floor;
  std::uint64_t answer = 0;
};

int RunParent(int rounds, const std::vector<int>& counts, const std::vector<std::string>& kinds,
              int floorThreads) {
  std::map<std::pair<int, std::string>, Figures> figures;
  for (const int games : counts) {
    for (const std::string& kind : kinds) {
      // The same folder name in every run: the client program's path is
      // part of the "icafe8" answer, whose digest is compared across builds.
      const MachineFolder machine{tsb::JoinPath(
          tsb::TempFolder(), Wide("tsb-first-list-" + kind + "-" + std::to_string(games)))};
      tsb::RemoveTree(machine.path);
      if (!WriteMachine(machine.path, kind, games)) {
        std::fprintf(stderr, "first_list_bench: cannot write the %s machine\n", kind.c_str());
        return 1;
      }
      if (!tsb::MapDriveLetter(u'B', tsb::JoinPath(machine.path, u"B")) ||
          !tsb::MapDriveLetter(u'D', tsb::JoinPath(machine.path, u"D"))) {
        std::fprintf(stderr, "first_list_bench: cannot map drives B: and D:\n");
        return 1;
      }
      std::unique_ptr<tsb::test::RunningProgram> client;
      if (IsIcafe8(kind)) {
        client = std::make_unique<tsb::test::RunningProgram>(
            tsb::JoinPath(machine.path, u"B\\NBMSClient\\BarClientView.exe"));
        if (!client->running()) {
          std::fprintf(stderr, "first_list_bench: the icafe8 client program did not start\n");
          return 1;
        }
      }
      // A first run of the plug-in gives the answer that the floor copies
      // and that every later run must give again.
      const std::u16string answerFile = tsb::JoinPath(machine.path, u"answer.json");
      double seconds = 0;
      std::uint64_t expected = 0;
      std::uint64_t hash = 0;
      if (!Measure("plugin", kind, games, floorThreads, answerFile, seconds, expected)) return 1;
      Figures& kindFigures = figures[{games, kind}];
      kindFigures.answer = expected;
      for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
          const bool plugin = (round + turn) % 2 == 0;
          if (!Measure(plugin ? "plugin" : "floor", kind, games, floorThreads,
                       plugin ? u"" : answerFile, seconds, hash)) {
            return 1;
          }
          if (hash != expected) {
            std::fprintf(stderr, "first_list_bench: the %s answer of %s changed\n",
                         plugin ? "plug-in's" : "floor's", kind.c_str());
            return 1;
          }
          (plugin ? kindFigures.plugin : kindFigures.floor).push_back(seconds);
        }
      }
    }
  }
  std::printf("first \"/list\" in a fresh process, rounds %d, floor searches on %d thread%s (ms)\n",
              rounds, floorThreads, floorThreads == 1 ? "" : "s");
  std::printf("%-14s %7s %10s %10s %10s %10s %8s %8s %9s %9s\n", "kind", "games", "ours min",
              "ours med", "floor min", "floor med", "/floor", "/floor", "/cloud", "/cloud");
  std::printf("%-14s %7s %10s %10s %10s %10s %8s %8s %9s %9s\n", "", "", "", "", "", "", "min",
              "med", "min", "med");
  for (const auto& [key, f] : figures) {
    const auto cloud = figures.find({key.first, "cloud"});
    double cloudMin = 0;
    double cloudMedian = 0;
    if (cloud != figures.end()) {
      cloudMin = Min(cloud->second.plugin);
      cloudMedian = Median(cloud->second.plugin);
    }
    const double ourMin = Min(f.plugin);
    const double ourMedian = Median(f.plugin);
    std::printf("%-14s %7d %10.2f %10.2f %10.2f %10.2f %8.2f %8.2f", key.second.c_str(), key.first,
                ourMin * 1e3, ourMedian * 1e3, Min(f.floor) * 1e3, Median(f.floor) * 1e3,
                ourMin / Min(f.floor), ourMedian / Median(f.floor));
    if (cloudMin > 0) {
      std::printf(" %9.2f %9.2f\n", ourMin / cloudMin, ourMedian / cloudMedian);
    } else {
      std::printf("\n");
    }
  }
  // The answers' digests, to compare builds: the same machine gives the
  // same bytes.
  for (const auto& [key, f] : figures) {
    std::printf("answer %s %d: FNV-1a %016llx\n", key.second.c_str(), key.first,
                static_cast<unsigned long long>(f.answer));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* child = ArgumentText(argc, argv, "--child", nullptr);
  const int games = std::max(1, std::atoi(ArgumentText(argc, argv, "--games", "1000")));
  const int floorThreads = std::max(1, std::atoi(ArgumentText(argc, argv, "--floor-threads", "1")));
  if (child != nullptr) {
    return RunChild(child, ArgumentText(argc, argv, "--kind", "cloud"), games,
                    Wide(ArgumentText(argc, argv, "--answer", "")), floorThreads);
  }
  const int rounds = std::max(1, std::atoi(ArgumentText(argc, argv, "--rounds", "7")));
  std::vector<int> counts;
  for (const std::string& count : SplitList(ArgumentText(argc, argv, "--games", "1000,10000"))) {
    counts.push_back(std::max(1, std::atoi(count.c_str())));
  }
  const std::vector<std::string> kinds =
      SplitList(ArgumentText(argc, argv, "--kinds", "cloud,icafe8,icafe8-parent"));
  return RunParent(rounds, counts, kinds, floorThreads);
}
