// Ratios of our cost to a peer's, measured in one interleaved loop.
//
// Every ratio the benchmarks print comes from an `Interleaved` pair: each
// round times one run of our side and one run of the peer's, alternating
// which goes first, so that both sides see the same machine load. The
// minimum and the median over the rounds are kept for each side, and the
// ratio is printed from both: our time over the peer's time (below 1: ours
// is cheaper; a speed-up is its inverse).
//
// In a Google Benchmark program each benchmark iteration is one round
// (`RunInterleaved`), the pair's figures become counters of the run, and the
// `RatioReporter` prints one ratio line per run, so that with
// --benchmark_repetitions every repetition's ratio is shown. Programs that
// drive processes use `Interleaved` and `PrintRatio` directly.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tsb::bench {

using Clock = std::chrono::steady_clock;

/// Seconds since `start`.
inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The seconds of one side, one sample per round.
class Samples {
 public:
  void Add(double seconds) { seconds_.push_back(seconds); }
  bool empty() const { return seconds_.empty(); }
  std::size_t size() const { return seconds_.size(); }
  double Min() const {
    return seconds_.empty() ? 0 : *std::min_element(seconds_.begin(), seconds_.end());
  }
  /// The middle sample (the mean of the two middle ones for an even count).
  double Median() const {
    if (seconds_.empty()) return 0;
    std::vector<double> sorted = seconds_;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }

 private:
  std::vector<double> seconds_;
};

/// Our side and the peer's, timed round by round.
class Interleaved {
 public:
  /// `callsPerRound`: how often each side runs in one timed sample (for
  /// calls too short to time one by one); samples are per call.
  explicit Interleaved(int callsPerRound = 1) : calls_(callsPerRound) {}

  /// Runs and times both sides once, the first one alternating per round.
  template <typename Ours, typename Peer>
  void Round(Ours&& ours, Peer&& peer) {
    if (oursFirst_) {
      ours_.Add(Time(ours));
      peer_.Add(Time(peer));
    } else {
      peer_.Add(Time(peer));
      ours_.Add(Time(ours));
    }
    oursFirst_ = !oursFirst_;
  }

  /// As Round, for sides that time themselves: each returns its seconds
  /// (for work that must stay out of the timed part, such as draining).
  template <typename Ours, typename Peer>
  void TimedRound(Ours&& ours, Peer&& peer) {
    if (oursFirst_) {
      const double oursSeconds = ours();
      Add(oursSeconds, peer());
    } else {
      const double peerSeconds = peer();
      Add(ours(), peerSeconds);
    }
    oursFirst_ = !oursFirst_;
  }

  /// Adds one round timed by the caller (seconds per call of each side).
  void Add(double oursSeconds, double peerSeconds) {
    ours_.Add(oursSeconds);
    peer_.Add(peerSeconds);
  }

  const Samples& ours() const { return ours_; }
  const Samples& peer() const { return peer_; }
  /// Our time over the peer's, of the minima and of the medians.
  double MinRatio() const { return Quotient(ours_.Min(), peer_.Min()); }
  double MedianRatio() const { return Quotient(ours_.Median(), peer_.Median()); }

  /// Puts the figures on the benchmark run: the ratios and each side's
  /// minimum and median in microseconds per call.
  void Report(benchmark::State& state) const {
    state.counters["ratio_min"] = MinRatio();
    state.counters["ratio_median"] = MedianRatio();
    state.counters["ours_min_us"] = ours_.Min() * 1e6;
    state.counters["ours_median_us"] = ours_.Median() * 1e6;
    state.counters["peer_min_us"] = peer_.Min() * 1e6;
    state.counters["peer_median_us"] = peer_.Median() * 1e6;
    state.counters["rounds"] = static_cast<double>(ours_.size());
  }

 private:
  static double Quotient(double a, double b) { return b > 0 ? a / b : 0; }

  template <typename Side>
  double Time(Side& side) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls_; ++i) side();
    return SecondsSince(start) / calls_;
  }

  int calls_;
  bool oursFirst_ = true;
  Samples ours_;
  Samples peer_;
};

/// Prints a time with a unit that keeps three or four digits.
inline std::string FormatSeconds(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.3f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  }
  return text;
}

/// One line: the label, the ratio of the minima and of the medians, and
/// each side's minimum and median (min / median).
inline std::string RatioLine(const std::string& label, double minRatio, double medianRatio,
                             double oursMin, double oursMedian, double peerMin, double peerMedian,
                             std::size_t rounds) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s: ours/peer time %.3fx (min) %.3fx (median); ours %s / %s, peer %s / %s; "
                "%zu rounds",
                label.c_str(), minRatio, medianRatio, FormatSeconds(oursMin).c_str(),
                FormatSeconds(oursMedian).c_str(), FormatSeconds(peerMin).c_str(),
                FormatSeconds(peerMedian).c_str(), rounds);
  return text;
}

/// Prints the ratio line of `pair` on standard output.
inline void PrintRatio(const std::string& label, const Interleaved& pair) {
  std::printf("%s\n", RatioLine(label, pair.MinRatio(), pair.MedianRatio(), pair.ours().Min(),
                                pair.ours().Median(), pair.peer().Min(), pair.peer().Median(),
                                pair.ours().size())
                          .c_str());
  std::fflush(stdout);
}

/// The whole benchmark loop of a pair: one round per iteration.
template <typename Ours, typename Peer>
void RunInterleaved(benchmark::State& state, Ours&& ours, Peer&& peer, int callsPerRound = 1) {
  Interleaved pair(callsPerRound);
  for (auto _ : state) pair.Round(ours, peer);
  pair.Report(state);
}

/// The console table, then a ratio line for every run (each repetition
/// included) that carries the counters of `Interleaved::Report`.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto value = [&run](const char* name) {
        auto found = run.counters.find(name);
        return found == run.counters.end() ? -1.0 : found->second.value;
      };
      if (value("ratio_min") < 0) continue;
      std::string label = run.benchmark_name();
      if (run.repetitions > 1) label += " #" + std::to_string(run.repetition_index + 1);
      GetOutputStream() << RatioLine(label, value("ratio_min"), value("ratio_median"),
                                     value("ours_min_us") / 1e6, value("ours_median_us") / 1e6,
                                     value("peer_min_us") / 1e6, value("peer_median_us") / 1e6,
                                     static_cast<std::size_t>(value("rounds")))
                        << std::endl;
    }
  }
};

/// Runs the registered benchmarks with a RatioReporter.
inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tsb::bench
