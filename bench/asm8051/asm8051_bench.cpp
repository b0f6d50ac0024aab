// Assembling and linking a generated 50 000-line 8051 source: our asmcmd + linkcmd against
// sdas8051 + sdld, in one run, as child processes (each pair starts its programs the same
// way), and the two assemblers alone. The ratios sdas/ours are printed at the end: above 1
// means we are faster.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/process_bench.h"

namespace {

namespace fs = std::filesystem;

using pbench::HaveTool;
using pbench::RunQuiet;

// Ten lines of 11 code bytes, repeated: labels, register, immediate and direct forms,
// bit operations, a backward loop and calls forward and backward. ours: Intel syntax;
// theirs: the same in sdas8051's.
void Generate(int lines, std::string& ours, std::string& theirs) {
  ours = " cseg at 0\n";
  theirs = "\t.area CODE (ABS)\n\t.org 0\n";
  for (int i = 0; i < lines / 10; ++i) {
    const std::string l = "l" + std::to_string(i);
    const std::string r = std::to_string(i % 8);
    // clang-format off
    ours += l + ": inc a\n mov a,r" + r + "\n add a,#" + std::to_string(i % 10) + "\n mov r2,a\n"
            " setb c\n xch a,r4\n djnz r7," + l + "\n clr a\n rl a\n";
    theirs += l + ": inc a\n mov a,r" + r + "\n add a,#" + std::to_string(i % 10) + "\n mov r2,a\n"
              " setb c\n xch a,r4\n djnz r7," + l + "\n clr a\n rl a\n";
    // clang-format on
  }
  ours += " end\n";
}

struct Setup {
  fs::path dir;
  bool ok = false;
  std::string error;
};

Setup Prepare(int lines) {
  Setup s;
  s.dir = fs::temp_directory_path() / ("asm8051_bench_" + std::to_string(getpid()));
  fs::create_directories(s.dir);
  std::string ours, theirs;
  Generate(lines, ours, theirs);
  std::ofstream(s.dir / "ours.asm") << ours;
  std::ofstream(s.dir / "theirs.asm") << theirs;
  s.ok = true;
  return s;
}

// TARLIN_BENCH_DIST names another folder of the tools (a copy of an earlier build), so the
// same benchmark compares the two builds.
const std::string kDist = std::getenv("TARLIN_BENCH_DIST") ? std::getenv("TARLIN_BENCH_DIST") : TARLIN_DIST_DIR;
double g_ours = 0, g_theirs = 0, g_oursAsm = 0, g_theirsAsm = 0;

void BM_OursAssembleAndLink(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Setup s = Prepare(lines);
  if (!fs::exists(kDist + "/linkcmd")) {
    state.SkipWithError("linkcmd is not built");
    return;
  }
  for (auto _ : state) {
    const bool ok = RunQuiet({kDist + "/asmcmd", "-E-", "-L" + kDist + "/AsmCpu8051.so", "ours.asm"}, s.dir) &&
                    RunQuiet({kDist + "/linkcmd", "-E-", "-Pours.esi", "-HCODE=hex", "ours.obj"}, s.dir);
    if (!ok) state.SkipWithError("our tools failed on the generated source");
  }
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

void BM_SdasAssembleAndLink(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  if (!HaveTool("sdas8051") || !HaveTool("sdld")) {
    state.SkipWithError("sdas8051/sdld (Debian sdcc) not installed");
    return;
  }
  Setup s = Prepare(lines);
  for (auto _ : state) {
    const bool ok = RunQuiet({"sdas8051", "-plosgff", "theirs.rel", "theirs.asm"}, s.dir) &&
                    RunQuiet({"sdld", "-i", "theirs.ihx", "theirs.rel"}, s.dir);
    if (!ok) state.SkipWithError("sdas8051/sdld failed on the generated source");
  }
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

// The assemblers alone, without the linkers.
void BM_OursAssembleOnly(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Setup s = Prepare(lines);
  for (auto _ : state)
    if (!RunQuiet({kDist + "/asmcmd", "-E-", "-L" + kDist + "/AsmCpu8051.so", "ours.asm"}, s.dir))
      state.SkipWithError("asmcmd failed on the generated source");
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

void BM_SdasAssembleOnly(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  if (!HaveTool("sdas8051")) {
    state.SkipWithError("sdas8051 (Debian sdcc) not installed");
    return;
  }
  Setup s = Prepare(lines);
  for (auto _ : state)
    if (!RunQuiet({"sdas8051", "-plosgff", "theirs.rel", "theirs.asm"}, s.dir))
      state.SkipWithError("sdas8051 failed on the generated source");
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

BENCHMARK(BM_OursAssembleAndLink)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdasAssembleAndLink)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursAssembleOnly)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdasAssembleOnly)->Arg(50000)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two mean times after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      // With repetitions only the mean row counts (not the median, deviation or cv rows).
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
      const double t = r.GetAdjustedRealTime();
      const std::string name = r.benchmark_name();
      const bool only = name.find("Only") != std::string::npos;
      if (name.find("Ours") != std::string::npos) (only ? g_oursAsm : g_ours) = t;
      if (name.find("Sdas") != std::string::npos) (only ? g_theirsAsm : g_theirs) = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (g_ours > 0 && g_theirs > 0)
      std::printf("sdas8051+sdld / asmcmd+linkcmd time ratio: %.2f (above 1: ours is faster)\n", g_theirs / g_ours);
    if (g_oursAsm > 0 && g_theirsAsm > 0) std::printf("sdas8051 / asmcmd time ratio: %.2f\n", g_theirsAsm / g_oursAsm);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
