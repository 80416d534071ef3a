// A console reporter that also prints our rate as a multiple of a peer's.
//
// Benchmarks register pairs of runs (ours and the peer's, measured in the
// same process) and a counter to compare, such as "bytes_per_second"; after
// the usual table the reporter prints one line per pair. With
// --benchmark_repetitions the medians are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tsb::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    std::string label;
    std::string ours;  ///< benchmark name of our run
    std::string peer;  ///< benchmark name of the peer's run
  };

  RatioReporter(std::string counter, std::vector<Pair> pairs)
      : counter_(std::move(counter)), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto value = run.counters.find(counter_);
      if (value != run.counters.end()) rates_[run.benchmark_name()] = value->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const Pair& pair : pairs_) {
      auto a = rates_.find(pair.ours + "_median");
      auto b = rates_.find(pair.peer + "_median");
      if (a == rates_.end() || b == rates_.end()) {
        a = rates_.find(pair.ours);
        b = rates_.find(pair.peer);
      }
      if (a == rates_.end() || b == rates_.end() || b->second <= 0) continue;
      std::printf("%s: %.2fx (ours %.2f M/s, peer %.2f M/s)\n", pair.label.c_str(),
                  a->second / b->second, a->second / 1e6, b->second / 1e6);
    }
  }

 private:
  std::string counter_;
  std::vector<Pair> pairs_;
  std::map<std::string, double> rates_;
};

/// Runs the registered benchmarks with a RatioReporter and prints its lines.
inline int RunWithRatios(int argc, char** argv, std::string counter,
                         std::vector<RatioReporter::Pair> pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(counter), std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tsb::bench
