// The shelf's cold start as a cafe front end sees it, for a machine of each
// diskless kind with 3,000 games.
//
// Our side, one round: start the development host with the plug-in (a real
// process, fresh icon cache), GET the first "/list", then GET every game's
// "ico" URL from that answer over 8 keep-alive connections, as a browser
// loads a page's images: first with the icon cache empty (the "icafe8" and
// "wz" icons are extracted from the games' programs and written to the
// cache), then once more, warm. The peer, in the same rounds: the same host
// program started with --fixed-dir, serving the very same bytes (taken from
// the plug-in's answers once before the rounds) as fixed files, with the
// same requests. Each round runs both sides, alternating which goes first.
//
// Printed per kind: the process start, the first "/list", the cold and the
// warm icon pass, and the time to the last icon (start, list and cold pass),
// each as our time over the peer's; and, for the kinds that extract, the
// cold pass over the floor of decoding and encoding those icons once with
// libpng (8 threads, as many as the connections).
//
//   shelf_cold_start [--games 3000] [--rounds 5] [--kinds nds,icafe8,cloud,eyoo,wz]

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_hosts.h"
#include "bench/png_peer.h"
#include "bench/ratio_reporter.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "tests/support/icafe8_writer.h"
#include "tests/support/running_program.h"
#include "tests/support/sqlite_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/ico_writer.h"
#include "tools/fixtures/iconslib_writer.h"
#include "tools/fixtures/pe_writer.h"
#include "tools/fixtures/png_test_codec.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

using tsb::bench::Clock;
using tsb::bench::HostProcess;
using tsb::bench::Interleaved;
using tsb::bench::SecondsSince;
using tsb::test::TempDir;
using tsb::test::W;

constexpr char kListPath[] = "/TitleShelfBridge/list";
constexpr int kConnections = 8;
constexpr int kPictures = 61;

struct Options {
  int games = 3000;
  int rounds = 5;
  std::vector<std::string> kinds{"nds", "icafe8", "cloud", "eyoo", "wz"};
};

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc % 2 == 0) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--games") {
      options.games = std::atoi(value.c_str());
    } else if (flag == "--rounds") {
      options.rounds = std::atoi(value.c_str());
    } else if (flag == "--kinds") {
      options.kinds.clear();
      std::stringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) options.kinds.push_back(item);
    } else {
      return false;
    }
  }
  return options.games > 0 && options.rounds > 0;
}

/// A game icon as programs carry them: a 256-pixel PNG image (a shaded disc
/// on a transparent ground) and a 32-pixel 32-bit one.
struct Picture {
  tsb::test::TestImage large;
  tsb::test::TestImage small;
  std::string png;  ///< the large image as a PNG file
};

std::vector<Picture> MakePictures() {
  std::vector<Picture> pictures;
  for (int p = 0; p < kPictures; ++p) {
    Picture picture;
    picture.large = tsb::test::MakeImage(256, 256, 0);
    const std::uint32_t hue = static_cast<std::uint32_t>(p) * 2654435761u;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const int dx = x - 128;
        const int dy = y - 128;
        if (dx * dx + dy * dy > 120 * 120) continue;
        const auto shade = static_cast<std::uint32_t>((x + y) / 2);
        const std::uint32_t r = ((hue >> 16) & 0xFF) ^ shade;
        const std::uint32_t g = ((hue >> 8) & 0xFF) ^ (shade / 2);
        const std::uint32_t b = (hue & 0xFF) ^ static_cast<std::uint32_t>(y);
        picture.large.SetPixel(x, y, 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
      }
    }
    picture.small = tsb::test::MakeImage(32, 32, 0xFF000000u | (hue >> 8));
    picture.png = tsb::test::EncodePngForTest(picture.large);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::vector<tsb::test::IcoEntry> IconEntries(const Picture& picture) {
  return {{picture.large, tsb::test::IcoEncoding::kPng},
          {picture.small, tsb::test::IcoEncoding::kBmp32}};
}

/// Seconds for decoding and encoding every game's icon once, spread over as
/// many threads as the front end has connections.
double CodecFloorSeconds(const std::vector<Picture>& pictures, int games) {
  std::atomic<int> next{0};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < kConnections; ++t) {
    workers.emplace_back([&] {
      std::string out;
      for (int i = next++; i < games; i = next++) {
        tsb::bench::LibpngRoundTrip(pictures[static_cast<std::size_t>(i) % pictures.size()].png,
                                    out);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return SecondsSince(start);
}

/// One diskless machine: the vendor's files for `games` games, the client
/// program running where the kind needs it, and a host folder of its own.
class Machine {
 public:
  Machine(const std::string& kind, int games, const std::vector<Picture>& pictures) : kind_(kind) {
    for (char16_t letter : std::u16string_view(u"BDG")) {
      tsb::MapDriveLetter(letter, dir_.MakeDir(std::u16string(1, letter)));
    }
    hostFolder_ = dir_.MakeDir(u"host");
    const std::u16string bin = tsb::test::BinaryFolder();
    for (const char* name : {TSB_DEVHOST_FILE_NAME, TSB_PLUGIN_FILE_NAME}) {
      tsb::CopyFileReplace(tsb::JoinPath(bin, W(name)), tsb::JoinPath(hostFolder_, W(name)));
    }
    if (kind == "nds") WriteNds(games, pictures);
    if (kind == "icafe8") WriteIcafe8(games, pictures);
    if (kind == "cloud") WriteCloud(games, pictures);
    if (kind == "eyoo") WriteEyoo(games, pictures);
    if (kind == "wz") WriteWz(games, pictures);
  }

  bool ok() const { return ok_; }
  const std::u16string& hostFolder() const { return hostFolder_; }
  std::u16string program() const { return tsb::JoinPath(hostFolder_, W(TSB_DEVHOST_FILE_NAME)); }
  std::u16string pluginArguments() const {
    return u"--plugin \"" + tsb::JoinPath(hostFolder_, W(TSB_PLUGIN_FILE_NAME)) + u"\"";
  }
  std::u16string fixedArguments() const { return u"--fixed-dir \"" + dir_.Sub(u"fixed") + u"\""; }
  const TempDir& dir() const { return dir_; }
  /// True when the kind's icons are extracted from programs on first use.
  bool extracts() const { return kind_ == "icafe8" || kind_ == "wz"; }

  /// Removes the icons the plug-in wrote, so that the next host starts with
  /// an empty icon cache.
  void ClearIconCache() const {
    tsb::RemoveTree(tsb::JoinPath(hostFolder_, u"Quillborndepot"));
    tsb::RemoveTree(dir_.Sub(u"G\\HxDClient\\Icon48"));
  }

 private:
  static std::string Id(int i) { return std::to_string(10001 + i); }
  static std::string Name(int i) {
    return i % 2 == 0 ? "英雄联盟" + std::to_string(i) : "Game " + std::to_string(i);
  }
  const Picture& PictureOf(const std::vector<Picture>& pictures, int i) const {
    return pictures[static_cast<std::size_t>(i) % pictures.size()];
  }
  void Run(std::u16string_view onMachine) {
    programs_.push_back(std::make_unique<tsb::test::RunningProgram>(dir_.Sub(onMachine)));
    if (!programs_.back()->running()) ok_ = false;
  }

  void WriteNds(int games, const std::vector<Picture>& pictures) {
    Run(u"B\\nds\\bin\\GameMenu64.exe");
    std::vector<tsb::test::WireGame> list;
    for (int i = 0; i < games; ++i) {
      list.push_back({static_cast<std::uint64_t>(10001 + i), Name(i), "game.exe",
                      "D:\\games\\" + Id(i) + "\\", "bin\\game.exe"});
      dir_.WriteFile(u"B\\nds\\xicons\\gameicon\\" + W(Id(i)) + u".ico",
                     tsb::test::WriteIcoFile(IconEntries(PictureOf(pictures, i))));
    }
    dir_.WriteFile(u"B\\nds\\bin\\config\\gameinfo.dat", tsb::test::NdsCatalog(list));
  }

  void WriteCloud(int games, const std::vector<Picture>& pictures) {
    std::vector<tsb::test::WireGame> list;
    for (int i = 0; i < games; ++i) {
      list.push_back({static_cast<std::uint64_t>(10001 + i), Name(i), "game.exe",
                      "D:\\games\\" + Id(i) + "\\"});
      dir_.WriteFile(u"B\\gameicon\\Icon\\" + W(Id(i)) + u".ico",
                     tsb::test::WriteIcoFile(IconEntries(PictureOf(pictures, i))));
    }
    dir_.WriteFile(u"B\\lwclient64\\config\\kgame.dat",
                   tsb::test::MaskBytes(tsb::test::CloudCatalog(list), 0x5A));
  }

  void WriteIcafe8(int games, const std::vector<Picture>& pictures) {
    Run(u"B\\NBMSClient\\BarClientView.exe");
    std::string file = tsb::test::Icafe8Header();
    for (int i = 0; i < games; ++i) {
      tsb::test::Icafe8Entry entry;
      entry.id = static_cast<std::uint32_t>(10001 + i);
      entry.name = tsb::test::Ansi(Name(i));
      entry.type = tsb::test::Ansi("网络游戏");
      entry.startFile = "game.exe";
      entry.file = "game.exe";
      entry.path = "D:\\games\\" + Id(i) + "\\";
      file += tsb::test::Icafe8EntryBytes(entry);
      dir_.WriteFile(u"D\\games\\" + W(Id(i)) + u"\\game.exe",
                     tsb::test::WritePeWithIcons({IconEntries(PictureOf(pictures, i))}));
    }
    dir_.WriteFile(u"B\\NBMSClient\\data\\PkgMenuList.dat", file);
  }

  void WriteEyoo(int games, const std::vector<Picture>& pictures) {
    Run(u"B\\eyoo\\eyoocore.exe");
    std::vector<std::vector<tsb::test::SqlValue>> rows;
    std::vector<tsb::test::IconsLibEntry> icons;
    for (int i = 0; i < games; ++i) {
      char guid[64];
      std::snprintf(guid, sizeof guid, "{%08X-1234-5678-9ABC-%012X}", 0x10000 + i, i * 31);
      rows.push_back({Name(i), "网络游戏", "game.exe", "game.exe", "D:\\games\\" + Id(i) + "\\",
                      std::to_string(i % 97), std::string(guid)});
      tsb::test::IconsLibEntry icon;
      icon.key = tsb::ParseGuid(W(guid)).value_or(std::array<std::uint8_t, 16>{});
      const std::string& png = PictureOf(pictures, i).png;
      icon.image.assign(png.begin(), png.end());
      icons.push_back(std::move(icon));
    }
    const std::u16string folder = dir_.MakeDir(u"B\\eyoo");
    const auto native = tsb::ToNativeFileName(tsb::JoinPath(folder, u"STdataEx.dat"));
    if (!native || !tsb::test::WriteSqliteDatabase(*native, {tsb::test::GameTable(rows)})) {
      ok_ = false;
    }
    dir_.WriteFile(u"B\\eyoo\\appdata\\iconslib.dat", tsb::test::IconsLibBytes(icons));
  }

  void WriteWz(int games, const std::vector<Picture>& pictures) {
    // The export tool's stand-in hands the vendor database back as its
    // output, so the database is written as the export.
    std::u16string tool = tsb::JoinPath(tsb::test::BinaryFolder(), u"tsb_fake_fbe");
    dir_.MakeDir(u"host\\tools");
    if (!tsb::CopyFileReplace(tool, dir_.Sub(u"host\\tools\\fbe.exe"))) ok_ = false;
    dir_.WriteFile(u"host\\tools\\variant.txt", "copy");
    std::string json = "\xEF\xBB\xBF[";
    for (int i = 0; i < games; ++i) {
      if (i > 0) json += ",";
      json += "{\"ID\":\"" + Id(i) + "\",\"APP_NAME\":\"" + Name(i) +
              "\",\"APP_PATH\":\"D:\\\\wz\\\\" + Id(i) +
              "\\\\\",\"GROUPID\":\"FPS\",\"APP_EXE\":\"game.exe\",\"APP_RESERVE_2\":\"\"}";
      dir_.WriteFile(u"D\\wz\\" + W(Id(i)) + u"\\game.exe",
                     tsb::test::WritePeWithIcons({IconEntries(PictureOf(pictures, i))}));
    }
    json += "]";
    dir_.WriteFile(u"G\\HxDClient\\gmdb.fdb", json);
  }

  std::string kind_;
  TempDir dir_;
  std::u16string hostFolder_;
  std::vector<std::unique_ptr<tsb::test::RunningProgram>> programs_;
  bool ok_ = true;
};

/// What one started host gave in one round.
struct ShelfRun {
  bool ok = false;
  double start = 0;
  double list = 0;
  double cold = 0;
  double warm = 0;
  long residentKb = 0;
};

ShelfRun RunShelf(const Machine& machine, const std::u16string& arguments, bool plugin,
                  const std::vector<std::string>& peerPaths,
                  const std::vector<std::string>& expected) {
  ShelfRun run;
  HostProcess host(machine.program(), machine.hostFolder(), arguments);
  if (host.port() == 0) return run;
  run.start = host.startSeconds();
  std::string answer;
  Clock::time_point begin = Clock::now();
  if (!tsb::bench::FetchOne(host.port(), kListPath, answer)) return run;
  run.list = SecondsSince(begin);
  const std::vector<std::string> paths = plugin ? tsb::bench::IconUrls(answer) : peerPaths;
  std::vector<std::string> bodies;
  begin = Clock::now();
  if (!tsb::bench::FetchAll(host.port(), paths, kConnections, &bodies)) return run;
  run.cold = SecondsSince(begin);
  if (bodies != expected) return run;
  begin = Clock::now();
  if (!tsb::bench::FetchAll(host.port(), paths, kConnections, &bodies)) return run;
  run.warm = SecondsSince(begin);
  if (bodies != expected) return run;
  run.residentKb = host.ResidentKb();
  run.ok = true;
  return run;
}

bool RunKind(const std::string& kind, const Options& options,
             const std::vector<Picture>& pictures) {
  Machine machine(kind, options.games, pictures);
  if (!machine.ok()) {
    std::fprintf(stderr, "shelf_cold_start: the %s machine could not be set up\n", kind.c_str());
    return false;
  }
  // The peer's files: the plug-in's own answers, taken once.
  std::vector<std::string> icons;
  std::vector<std::string> peerPaths;
  std::size_t listBytes = 0;
  std::size_t iconBytes = 0;
  {
    HostProcess host(machine.program(), machine.hostFolder(), machine.pluginArguments());
    std::string answer;
    if (host.port() == 0 || !tsb::bench::FetchOne(host.port(), kListPath, answer)) {
      std::fprintf(stderr, "shelf_cold_start: no %s list\n", kind.c_str());
      return false;
    }
    const std::vector<std::string> urls = tsb::bench::IconUrls(answer);
    if (urls.size() != static_cast<std::size_t>(options.games) ||
        !tsb::bench::FetchAll(host.port(), urls, kConnections, &icons)) {
      std::fprintf(stderr, "shelf_cold_start: %s: %zu icon URLs, not every icon was served\n",
                   kind.c_str(), urls.size());
      return false;
    }
    machine.dir().WriteFile(u"fixed\\list", answer);
    listBytes = answer.size();
    for (std::size_t i = 0; i < icons.size(); ++i) {
      const std::string name = std::to_string(i);
      machine.dir().WriteFile(u"fixed\\ico\\" + W(name), icons[i]);
      peerPaths.push_back("/TitleShelfBridge/ico/" + name);
      iconBytes += icons[i].size();
    }
  }

  Interleaved start, list, cold, warm, lastIcon, coldToCodec;
  tsb::bench::Samples oursKb, peerKb;
  for (int round = 0; round < options.rounds; ++round) {
    machine.ClearIconCache();
    ShelfRun ours, peer;
    auto runOurs = [&] {
      ours = RunShelf(machine, machine.pluginArguments(), true, peerPaths, icons);
    };
    auto runPeer = [&] {
      peer = RunShelf(machine, machine.fixedArguments(), false, peerPaths, icons);
    };
    if (round % 2 == 0) {
      runOurs();
      runPeer();
    } else {
      runPeer();
      runOurs();
    }
    if (!ours.ok || !peer.ok) {
      std::fprintf(stderr, "shelf_cold_start: %s: a round failed (plug-in %s, peer %s)\n",
                   kind.c_str(), ours.ok ? "ok" : "failed", peer.ok ? "ok" : "failed");
      return false;
    }
    start.Add(ours.start, peer.start);
    list.Add(ours.list, peer.list);
    cold.Add(ours.cold, peer.cold);
    warm.Add(ours.warm, peer.warm);
    lastIcon.Add(ours.start + ours.list + ours.cold, peer.start + peer.list + peer.cold);
    if (machine.extracts()) coldToCodec.Add(ours.cold, CodecFloorSeconds(pictures, options.games));
    oursKb.Add(static_cast<double>(ours.residentKb));
    peerKb.Add(static_cast<double>(peer.residentKb));
  }
  const std::string label = kind + ", " + std::to_string(options.games) + " games";
  std::printf("== %s: list %zu bytes, icons %zu bytes\n", label.c_str(), listBytes, iconBytes);
  tsb::bench::PrintRatio(label + ": process start", start);
  tsb::bench::PrintRatio(label + ": first /list", list);
  tsb::bench::PrintRatio(label + ": icons, cold", cold);
  tsb::bench::PrintRatio(label + ": icons, warm", warm);
  tsb::bench::PrintRatio(label + ": to the last icon (cold)", lastIcon);
  if (machine.extracts()) {
    tsb::bench::PrintRatio(label + ": cold icons over libpng decode+encode of them", coldToCodec);
  }
  std::printf("%s: resident memory at the end, plug-in host %.1f MB, fixed-file host %.1f MB\n",
              label.c_str(), oursKb.Median() / 1024, peerKb.Median() / 1024);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: shelf_cold_start [--games N] [--rounds R] [--kinds nds,icafe8,...]\n");
    return 2;
  }
  // The vendors' client programs run here; no test process may run or look
  // for them meanwhile.
  tsb::test::VendorProgramsLock lock;
  const std::vector<Picture> pictures = MakePictures();
  for (const std::string& kind : options.kinds) {
    if (!RunKind(kind, options, pictures)) return 1;
  }
  return 0;
}
