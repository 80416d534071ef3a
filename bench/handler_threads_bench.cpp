// The route handler called from many host threads at once, in a host of its
// own: the plug-in library is loaded by path and started with a host object,
// and the handler the plug-in registers is copied and called as the host's
// own (through the Microsoft protocol on Windows), the way the host's HTTP
// threads call it. Built for both backends; the figure that matters is the
// Windows one under Wine.
//
// The machine is a "cloud" diskless client of 300 games with an icon each
// (drive B:) and a Steam list on drive E:. Each thread sends, in turn,
// "/list", "/hot?diskless=wz" (a kept answer), "/ico?id=..&diskless=cloud"
// (a cached icon, a different game each time) and "/steamtq_list" (a file
// read); every answer is copied out of SendResponse into a reply buffer that
// each thread keeps, as a server's connection does, and checked for status
// 200.
//
// One round runs the same number of requests on one thread and spread over
// THREADS threads, the order alternating from round to round, and times each
// from the moment all its threads are ready. It prints the requests per
// second of both sides (from the minimum and the median time over the
// rounds) and the ratio THREADS threads over one thread. Run it pinned:
//
//   taskset -c 0-3 handler_threads_bench [--rounds N] [--requests N] [--threads N]
//                                        [--only list|hot|ico|steamtq_list|file-read]
//
// (under Wine, in a fresh prefix, so that its wineserver starts pinned with
// it). "--only file-read" leaves the plug-in out: the host reads the Steam
// file through the platform layer itself, which shows what the system's
// file calls alone allow.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
#include "tools/fixtures/ico_writer.h"
#include "tools/fixtures/png_test_codec.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGames = 300;
constexpr std::uint64_t kFirstId = 20001;
constexpr std::uint8_t kMask = 0x5A;
/// Room for the largest answer ("/list" of the 300 games).
constexpr std::size_t kReplyBufferBytes = 256 * 1024;

/// One request: the URL the host routes and the query values it parsed.
/// A request with `plainRead` does not go to the plug-in: the host reads the
/// Steam file itself through the platform layer, the floor of the requests
/// that read a file.
struct Request {
  std::string url;
  const char* id = nullptr;
  const char* diskless = nullptr;
  bool plainRead = false;
};

constexpr char16_t kSteamFile[] = u"E:\\steam\\config\\applist.vdf";

/// The host's session of one request: answers the query values and copies
/// the body it is sent into the reply buffer of its thread, which keeps its
/// memory from request to request as a server's connection buffer does (so
/// that the host's own allocations are not what is measured).
class BenchSession final : public tsb::IHttpSession {
 public:
  BenchSession(const Request& request, std::string& replyBuffer)
      : request_(request), body_(replyBuffer) {}

  void Reserved0() override { ++unexpected_; }
  void Reserved1() override { ++unexpected_; }
  void Reserved2() override { ++unexpected_; }
  void Reserved3() override { ++unexpected_; }
  void SendResponse(std::int32_t status, const char* /*contentType*/, const void* body,
                    std::uint64_t length) override {
    status_ = status;
    body_.assign(static_cast<const char*>(body), static_cast<std::size_t>(length));
  }
  void Reserved5() override { ++unexpected_; }
  void Reserved6() override { ++unexpected_; }
  void Reserved7() override { ++unexpected_; }
  const char* GetQueryValue(const char* name, std::uint64_t* length) override {
    const char* value = nullptr;
    if (std::strcmp(name, "id") == 0) value = request_.id;
    if (std::strcmp(name, "diskless") == 0) value = request_.diskless;
    if (value != nullptr) *length = std::strlen(value);
    return value;
  }

  bool Answered() const { return status_ == 200 && !body_.empty() && unexpected_ == 0; }

 private:
  const Request& request_;
  std::int32_t status_ = 0;
  int unexpected_ = 0;
  std::string& body_;
};

std::u16string Wide(const std::string& ascii) {
  return tsb::ToWide(tsb::kCpUtf8, ascii).value_or(u"");
}

bool Write(const std::u16string& path, const std::string& bytes) {
  tsb::CreateDirectories(tsb::ParentPath(path));
  return tsb::WriteAll(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

/// Writes the machine into `folder` (B and E below it); false on a failure.
bool WriteMachine(const std::u16string& folder) {
  std::vector<tsb::test::WireGame> games;
  const std::string icon =
      tsb::test::WriteIcoFile({{tsb::test::MakeImage(32, 32, 0xFF2B7BD9), {}}});
  for (int i = 0; i < kGames; ++i) {
    const std::string id = std::to_string(kFirstId + static_cast<std::uint64_t>(i));
    games.push_back({kFirstId + static_cast<std::uint64_t>(i),
                     (i % 2 == 0 ? "\xE8\x8B\xB1\xE9\x9B\x84 " : "Game ") + id,
                     "game" + id + ".exe", "D:\\Games\\" + id});
    if (!Write(tsb::JoinPath(folder, Wide("B\\gameicon\\Icon\\" + id + ".ico")), icon)) {
      return false;
    }
  }
  return Write(tsb::JoinPath(folder, u"B\\lwclient64\\config\\kgame.dat"),
               tsb::test::MaskBytes(tsb::test::CloudCatalog(games), kMask)) &&
         Write(tsb::JoinPath(folder, u"E\\steam\\config\\applist.vdf"),
               "\"applist\"\n{\n\t\"570\"\n\t{\n\t\t\"name\"\t\t\"Dota 2\"\n\t}\n}\n");
}

/// The mixed requests, one of each endpoint per game; with `only`, the
/// requests of the endpoint whose path begins with it, or ("file-read") the
/// plain reads of the Steam file.
std::vector<Request> MakeRequests(std::vector<std::string>& ids, std::string_view only) {
  ids.clear();
  for (int i = 0; i < kGames; ++i) ids.push_back(std::to_string(kFirstId + i));
  std::vector<Request> requests;
  if (only == "file-read") {
    requests.push_back({"", nullptr, nullptr, true});
    return requests;
  }
  auto add = [&](Request request) {
    if (std::string_view(request.url).substr(18).starts_with(only)) requests.push_back(request);
  };
  for (int i = 0; i < kGames; ++i) {
    const std::string& id = ids[static_cast<std::size_t>(i)];
    add({"/TitleShelfBridge/list"});
    add({"/TitleShelfBridge/hot?diskless=wz", nullptr, "wz"});
    add({"/TitleShelfBridge/ico?id=" + id + "&diskless=cloud", id.c_str(), "cloud"});
    add({"/TitleShelfBridge/steamtq_list"});
  }
  return requests;
}

bool Send(const tsb::RouteHandler& handler, const Request& request, std::string& replyBuffer) {
  replyBuffer.clear();
  if (request.plainRead) return tsb::ReadAll(kSteamFile, replyBuffer) && !replyBuffer.empty();
  BenchSession session(request, replyBuffer);
  handler(&session, tsb::http_get, request.url.c_str(), request.url.size());
  return session.Answered();
}

/// Runs `total` requests spread over `threads` threads; the seconds from the
/// moment all threads are ready until the last request is answered (thread
/// start and exit left out), or a negative value when an answer was wrong.
double RunRequests(const tsb::RouteHandler& handler, const std::vector<Request>& requests,
                   int threads, int total) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::atomic<int> finished{0};
  Clock::time_point start;
  Clock::time_point end;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    const int first = total * t / threads;
    const int last = total * (t + 1) / threads;
    pool.emplace_back([&, first, last] {
      std::string replyBuffer;
      replyBuffer.reserve(kReplyBufferBytes);
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int i = first; i < last; ++i) {
        if (!Send(handler, requests[static_cast<std::size_t>(i) % requests.size()], replyBuffer)) {
          failures.fetch_add(1);
        }
      }
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == threads) end = Clock::now();
    });
  }
  while (ready.load() != threads) std::this_thread::yield();
  start = Clock::now();
  go.store(true, std::memory_order_release);
  for (std::thread& thread : pool) thread.join();
  const double seconds = std::chrono::duration<double>(end - start).count();
  return failures.load() == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int Fail(const char* what) {
  std::fprintf(stderr, "handler_threads_bench: %s\n", what);
  return 1;
}

const char* ArgumentText(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

int ArgumentValue(int argc, char** argv, const char* name, int fallback) {
  const char* text = ArgumentText(argc, argv, name, nullptr);
  return text != nullptr ? std::max(1, std::atoi(text)) : fallback;
}

/// The machine's folder, removed when the run ends.
struct MachineFolder {
  ~MachineFolder() { tsb::RemoveTree(path); }
  std::u16string path;
};

int Run(int rounds, int total, int threads, std::string_view only) {
  const MachineFolder machine{tsb::JoinPath(
      tsb::TempFolder(), Wide("tsb-handler-bench-" + std::to_string(tsb::CurrentProcessId())))};
  const std::u16string& folder = machine.path;
  if (!WriteMachine(folder)) return Fail("cannot write the machine");
  if (!tsb::MapDriveLetter(u'B', tsb::JoinPath(folder, u"B")) ||
      !tsb::MapDriveLetter(u'E', tsb::JoinPath(folder, u"E"))) {
    return Fail("cannot map drives B: and E:");
  }

  std::string error;
  const std::u16string pluginPath =
      tsb::JoinPath(tsb::RemoveFileSpec(tsb::ProcessModuleFileName()), Wide(TSB_PLUGIN_FILE_NAME));
  std::unique_ptr<tsb::LoadedLibrary> plugin = tsb::LoadedLibrary::Open(pluginPath, &error);
  if (plugin == nullptr) return Fail(("cannot load the plug-in: " + error).c_str());
  using InitFunction = int (*)(tsb::HostApi*);
  auto init = reinterpret_cast<InitFunction>(plugin->Symbol("HearthliftInit"));
  if (init == nullptr) return Fail("the plug-in has no HearthliftInit");

  int status = 0;
  {
    // Names drive E: as the Steam volume.
    tsb::bench::RouteHost host(u"E:\\");
    init(&host);
    if (!host.route) return Fail("the plug-in registered no handler");
    std::vector<std::string> ids;
    const std::vector<Request> requests = MakeRequests(ids, only);
    if (requests.empty()) {
      return Fail("--only names no endpoint (list, hot, ico, steamtq_list, file-read)");
    }
    // The first "/list" detects the machine, the first "/ico" of a game
    // writes its cached icon; the rounds then serve what is kept.
    std::string replyBuffer;
    if (!Send(host.route, {"/TitleShelfBridge/list"}, replyBuffer)) {
      return Fail("no answer 200 to \"/list\"");
    }
    for (const Request& request : requests) {
      if (!Send(host.route, request, replyBuffer)) {
        std::fprintf(stderr, "handler_threads_bench: no answer 200 to %s\n", request.url.c_str());
        return 1;
      }
    }

    std::vector<double> one;
    std::vector<double> many;
    for (int round = 0; round < rounds && status == 0; ++round) {
      for (int side = 0; side < 2; ++side) {
        const bool single = (round + side) % 2 == 0;
        const double seconds = RunRequests(host.route, requests, single ? 1 : threads, total);
        if (seconds < 0) {
          status = Fail("a request was not answered with status 200");
          break;
        }
        (single ? one : many).push_back(seconds);
      }
    }
    if (status == 0) {
      const double oneMin = *std::min_element(one.begin(), one.end());
      const double manyMin = *std::min_element(many.begin(), many.end());
      const double oneMedian = Median(one);
      const double manyMedian = Median(many);
      std::printf("requests per run %d (%s), rounds %d\n", total,
                  only.empty() ? "mixed" : std::string(only).c_str(), rounds);
      std::printf("%-12s %14s %14s\n", "", "req/s (min t)", "req/s (median)");
      std::printf("%-12s %14.0f %14.0f\n", "1 thread", total / oneMin, total / oneMedian);
      std::printf("%2d threads   %14.0f %14.0f\n", threads, total / manyMin, total / manyMedian);
      std::printf("ratio %d threads / 1 thread: %.2f (min), %.2f (median)\n", threads,
                  oneMin / manyMin, oneMedian / manyMedian);
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = ArgumentValue(argc, argv, "--rounds", 7);
  const int total = ArgumentValue(argc, argv, "--requests", 12000);
  const int threads = ArgumentValue(argc, argv, "--threads", 16);
  return Run(rounds, total, threads, ArgumentText(argc, argv, "--only", ""));
}
