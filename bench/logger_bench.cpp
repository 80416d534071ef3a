// The logger against spdlog's asynchronous logger, in the same run, both
// writing the same lines (time, thread id, tag, message, CR LF) to a file in
// a fresh temporary folder.
//
// - Caller: the cost of one log call on the calling thread, timed over
//   bursts of calls; the queue is drained, untimed, between bursts.
// - Throughput/1 and /8: the time per line from 1 and from 8 threads until
//   every line has reached the file.
// Each round runs one burst (or one full run) of each logger, alternating
// which goes first, with an untimed pause after each turn so that neither
// writer thread is still busy in the other's turn; the ratio lines give our time over spdlog's (below 1:
// ours is cheaper; spdlog's throughput over ours is the same quotient).
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/ratio_reporter.h"
#include "log/logger.h"
#include "platform/process.h"

namespace {

constexpr int kBurst = 1000;
constexpr int kThroughputLines = 200000;
/// Untimed pause after each logger's turn: long enough for its writer to go
/// back to sleep (ours looks for more lines for a while before it does), so
/// that it takes no processor time from the other logger's turn.
constexpr std::chrono::milliseconds kSettle{3};

/// A fresh native folder, and its Windows form (drive Z: is the root).
class BenchFolder {
 public:
  BenchFolder() {
    static std::atomic<int> counter{0};
    native_ = std::filesystem::temp_directory_path() /
              ("tsb-logger-bench-" + std::to_string(tsb::CurrentProcessId()) + "-" +
               std::to_string(counter++));
    std::filesystem::create_directories(native_);
    for (char c : native_.string()) windows_.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    windows_.insert(0, u"Z:");
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(native_, ignored);
  }
  std::string File(const char* name) const { return (native_ / name).string(); }
  std::u16string ProgramFile() const { return windows_ + u"\\host.exe"; }

 private:
  std::filesystem::path native_;
  std::u16string windows_;
};

/// Our logger, started as the plug-in starts it.
struct OurLogger {
  BenchFolder folder;
  tsb::Logger logger;
  OurLogger() {
    logger.Start(folder.ProgramFile());
    // The runs write far more than a day's file takes; what is measured is
    // the writing, not the stop.
    logger.SetDayLimit(std::uint64_t{1} << 40);
  }
  void Log(int i) {
    tsb::LogInfo(logger, "[%s]request %d served in %d ms", "OnHttpRequest", i, i % 97);
  }
  void Drain() { logger.Flush(-1); }
};

/// spdlog's file sink (what basic_file_sink_mt does, which is final), also
/// counting the lines it has written so that the bench can wait for them.
class CountingFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CountingFileSink(const std::string& path) { file_.open(path, false); }
  std::atomic<std::uint64_t> written{0};

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(formatted);
    written.fetch_add(1, std::memory_order_release);
  }
  void flush_() override { file_.flush(); }

 private:
  spdlog::details::file_helper file_;
};

/// spdlog's asynchronous logger with one worker thread and the same line.
struct SpdLogger {
  BenchFolder folder;
  std::shared_ptr<spdlog::details::thread_pool> pool;
  std::shared_ptr<CountingFileSink> sink;
  std::shared_ptr<spdlog::async_logger> logger;
  std::uint64_t logged = 0;
  std::mutex countMutex;

  SpdLogger() {
    pool = std::make_shared<spdlog::details::thread_pool>(1 << 18, 1);
    sink = std::make_shared<CountingFileSink>(folder.File("spdlog.log"));
    logger = std::make_shared<spdlog::async_logger>("bench", sink, pool,
                                                    spdlog::async_overflow_policy::block);
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%H:%M:%S.%e][T:%t][%l]%v", spdlog::pattern_time_type::local, "\r\n"));
  }
  void Log(int i) { logger->info("[{}]request {} served in {} ms", "OnHttpRequest", i, i % 97); }
  void Count(std::uint64_t lines) {
    std::lock_guard<std::mutex> lock(countMutex);
    logged += lines;
  }
  void Drain() {
    while (sink->written.load(std::memory_order_acquire) < logged) std::this_thread::yield();
    sink->flush();
  }
};

/// Seconds per call of a burst of `kBurst` calls; the queue is drained
/// afterwards, untimed.
template <typename L>
double CallerBurst(L& log) {
  const tsb::bench::Clock::time_point start = tsb::bench::Clock::now();
  // Every line of a run differs from the others, so that neither logger
  // leaves any out as a repeat.
  static int first = 0;
  for (int i = 0; i < kBurst; ++i) log.Log(first + i);
  first += kBurst;
  const double seconds = tsb::bench::SecondsSince(start);
  if constexpr (std::is_same_v<L, SpdLogger>) log.Count(kBurst);
  log.Drain();
  std::this_thread::sleep_for(kSettle);
  return seconds / kBurst;
}

/// Seconds per line of `kThroughputLines` lines from `threads` threads, until
/// every line has reached the file.
template <typename L>
double ThroughputRun(L& log, int threads) {
  const int perThread = kThroughputLines / threads;
  const tsb::bench::Clock::time_point start = tsb::bench::Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&log, perThread, t] {
      for (int i = 0; i < perThread; ++i) log.Log(t * perThread + i);
    });
  }
  for (std::thread& worker : workers) worker.join();
  if constexpr (std::is_same_v<L, SpdLogger>) {
    log.Count(static_cast<std::uint64_t>(perThread) * static_cast<std::uint64_t>(threads));
  }
  log.Drain();
  const double seconds = tsb::bench::SecondsSince(start);
  std::this_thread::sleep_for(kSettle);
  return seconds / (perThread * threads);
}

/// Caller cost: one burst of each logger per round.
void BM_Caller(benchmark::State& state) {
  OurLogger ours;
  SpdLogger spd;
  tsb::bench::Interleaved pair;
  for (auto _ : state) {
    pair.TimedRound([&] { return CallerBurst(ours); }, [&] { return CallerBurst(spd); });
  }
  pair.Report(state);
}

/// Throughput from `threads` threads: one full run of each logger per round.
void BM_Throughput(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  OurLogger ours;
  SpdLogger spd;
  tsb::bench::Interleaved pair;
  for (auto _ : state) {
    pair.TimedRound([&] { return ThroughputRun(ours, threads); },
                    [&] { return ThroughputRun(spd, threads); });
  }
  pair.Report(state);
}

}  // namespace

BENCHMARK(BM_Caller)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Throughput)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(argc, argv);
}
