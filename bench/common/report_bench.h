// The console report of a benchmark that prints a summary after its table (ratios to an
// outside tool measured in the same run): each run that counts is noted as it is reported,
// the summary printed once all are.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

#include "bench/common/pin.h"

namespace pbench {

using Run = benchmark::BenchmarkReporter::Run;

// A run a summary counts: one that ran without error and, with repetitions, only the mean
// row (not the median, deviation or cv rows).
inline bool Counts(const Run& r) {
  if (r.error_occurred || r.iterations == 0) return false;
  return r.run_type != Run::RT_Aggregate || r.aggregate_name == "mean";
}

class SummaryReporter final : public benchmark::ConsoleReporter {
 public:
  SummaryReporter(std::function<void(const Run&)> note, std::function<void()> summary)
      : Note(std::move(note)), Summary(std::move(summary)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (Counts(r)) Note(r);
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Summary();
  }

 private:
  std::function<void(const Run&)> Note;
  std::function<void()> Summary;
};

// The whole main: the arguments read, the benchmarks registered so far and those
// `addMore` registers (after the arguments, which it may depend on) run with the report,
// then the summary.
inline int RunWithSummary(int argc, char** argv, std::function<void(const Run&)> note, std::function<void()> summary,
                          const std::function<void()>& addMore = {}) {
  PinToOneProcessor();
  benchmark::Initialize(&argc, argv);
  if (addMore) addMore();
  SummaryReporter reporter(std::move(note), std::move(summary));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace pbench
