// "/list" through the development host and the plug-in, against the same
// host answering the same bytes from a fixed file (--fixed-dir), at several
// catalogue sizes of a "cloud" machine.
//
// Each round starts a fresh host of each kind, alternating which goes first,
// and times on both: the process start until it listens, the first "/list"
// (for the plug-in: detection, reading the catalogue and building the
// answer; for the peer: reading the file), and then the served "/list" over
// one and over four keep-alive connections (the plug-in sends its kept
// answer; the peer reads its file per request, as a static file server
// does). The resident memory of both hosts right after the first "/list"
// gives what the catalogue and its kept answer cost.
//
//   list_bench [--games 1000,10000,100000] [--rounds 5] [--requests 20]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_hosts.h"
#include "bench/ratio_reporter.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

using tsb::bench::HostProcess;
using tsb::bench::Interleaved;
using tsb::test::TempDir;
using tsb::test::W;

constexpr char kListPath[] = "/TitleShelfBridge/list";

struct Options {
  std::vector<int> games{1000, 10000, 100000};
  int rounds = 5;
  int requests = 20;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--games") {
      options.games.clear();
      std::stringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) options.games.push_back(std::atoi(item.c_str()));
    } else if (flag == "--rounds") {
      options.rounds = std::atoi(value.c_str());
    } else if (flag == "--requests") {
      options.requests = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  if (argc % 2 == 0) return false;
  for (int games : options.games) {
    if (games <= 0) return false;
  }
  return options.rounds > 0 && options.requests > 0;
}

/// What one started host gave in one round.
struct HostRun {
  bool ok = false;
  double start = 0;
  double firstList = 0;
  double served1 = 0;   ///< seconds per request, one connection
  double served4 = 0;   ///< seconds per request, four connections
  long residentKb = 0;  ///< right after the first "/list"
  std::size_t bytes = 0;
};

HostRun RunHost(const std::u16string& program, const std::u16string& folder,
                const std::u16string& arguments, int requests) {
  HostRun run;
  HostProcess host(program, folder, arguments);
  if (host.port() == 0) return run;
  run.start = host.startSeconds();
  std::string answer;
  tsb::bench::Clock::time_point begin = tsb::bench::Clock::now();
  if (!tsb::bench::FetchOne(host.port(), kListPath, answer)) return run;
  run.firstList = tsb::bench::SecondsSince(begin);
  run.bytes = answer.size();
  run.residentKb = host.ResidentKb();
  const std::vector<std::string> one(static_cast<std::size_t>(requests), kListPath);
  begin = tsb::bench::Clock::now();
  if (!tsb::bench::FetchAll(host.port(), one, 1)) return run;
  run.served1 = tsb::bench::SecondsSince(begin) / requests;
  const std::vector<std::string> four(static_cast<std::size_t>(requests) * 4, kListPath);
  begin = tsb::bench::Clock::now();
  if (!tsb::bench::FetchAll(host.port(), four, 4)) return run;
  run.served4 = tsb::bench::SecondsSince(begin) / (requests * 4);
  run.ok = true;
  return run;
}

std::u16string CopyHost(const TempDir& dir) {
  const std::u16string folder = dir.MakeDir(u"host");
  const std::u16string bin = tsb::test::BinaryFolder();
  for (const char* name : {TSB_DEVHOST_FILE_NAME, TSB_PLUGIN_FILE_NAME}) {
    tsb::CopyFileReplace(tsb::JoinPath(bin, W(name)), tsb::JoinPath(folder, W(name)));
  }
  return folder;
}

bool RunSize(int games, const Options& options) {
  TempDir dir;
  std::vector<tsb::test::WireGame> list;
  for (int i = 0; i < games; ++i) {
    const std::string n = std::to_string(100000 + i);
    list.push_back({static_cast<std::uint64_t>(100000 + i), "游戏 " + n + " 传奇世界",
                    "game" + n + ".exe", "D:\\网络游戏\\Game" + n, ""});
  }
  dir.WriteFile(u"B\\lwclient64\\config\\kgame.dat",
                tsb::test::MaskBytes(tsb::test::CloudCatalog(list), 0x5A));
  tsb::MapDriveLetter(u'B', dir.Sub(u"B"));
  const std::u16string hostFolder = CopyHost(dir);
  const std::u16string program = tsb::JoinPath(hostFolder, W(TSB_DEVHOST_FILE_NAME));
  const std::u16string plugin =
      u"--plugin \"" + tsb::JoinPath(hostFolder, W(TSB_PLUGIN_FILE_NAME)) + u"\"";
  const std::u16string fixed = u"--fixed-dir \"" + dir.Sub(u"fixed") + u"\"";

  // The peer's file: the plug-in's own answer.
  {
    HostProcess host(program, hostFolder, plugin);
    std::string answer;
    if (host.port() == 0 || !tsb::bench::FetchOne(host.port(), kListPath, answer)) {
      std::fprintf(stderr, "list_bench: the plug-in host gave no answer\n");
      return false;
    }
    dir.WriteFile(u"fixed\\list", answer);
  }

  Interleaved start, firstList, served1, served4;
  tsb::bench::Samples oursKb, peerKb;
  std::size_t bytes = 0;
  for (int round = 0; round < options.rounds; ++round) {
    HostRun ours, peer;
    if (round % 2 == 0) {
      ours = RunHost(program, hostFolder, plugin, options.requests);
      peer = RunHost(program, hostFolder, fixed, options.requests);
    } else {
      peer = RunHost(program, hostFolder, fixed, options.requests);
      ours = RunHost(program, hostFolder, plugin, options.requests);
    }
    if (!ours.ok || !peer.ok || ours.bytes != peer.bytes) {
      std::fprintf(stderr, "list_bench: a round failed (%d games)\n", games);
      return false;
    }
    bytes = ours.bytes;
    start.Add(ours.start, peer.start);
    firstList.Add(ours.firstList, peer.firstList);
    served1.Add(ours.served1, peer.served1);
    served4.Add(ours.served4, peer.served4);
    oursKb.Add(static_cast<double>(ours.residentKb));
    peerKb.Add(static_cast<double>(peer.residentKb));
  }
  const std::string size = std::to_string(games) + " games";
  std::printf("== %s, answer %zu bytes\n", size.c_str(), bytes);
  tsb::bench::PrintRatio("process start to listening, " + size, start);
  tsb::bench::PrintRatio("first /list, " + size, firstList);
  tsb::bench::PrintRatio("served /list, 1 connection, " + size, served1);
  tsb::bench::PrintRatio("served /list, 4 connections, " + size, served4);
  const double addedKb = oursKb.Median() - peerKb.Median();
  std::printf(
      "resident memory after the first /list, %s: plug-in host %.1f MB, fixed-file host %.1f MB "
      "(medians); the "
      "plug-in adds %.1f MB, %.2f KB a game\n",
      size.c_str(), oursKb.Median() / 1024, peerKb.Median() / 1024, addedKb / 1024,
      addedKb / games);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: list_bench [--games N,N,...] [--rounds R] [--requests K]\n");
    return 2;
  }
  // No test process may run a vendor's client program meanwhile: detection
  // here must see only this machine.
  tsb::test::VendorProgramsLock lock;
  for (int games : options.games) {
    if (!RunSize(games, options)) return 1;
  }
  return 0;
}
