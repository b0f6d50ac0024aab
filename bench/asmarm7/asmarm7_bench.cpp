// Assembling and linking a generated 50 000-line ARM source: our asmcmd + linkcmd against
// arm-none-eabi-as + arm-none-eabi-ld, in one run, as child processes (each pair starts its
// programs the same way), and the two assemblers alone. The ratios GNU/ours are printed at
// the end (above 1 means we are faster), with the sizes of the two object files.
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

// Ten statements of ten instructions, repeated: a label, data processing with registers,
// immediates and shifts, conditions, byte and block transfers, a backward branch and a call
// forward. Both assemblers take the same text, except that the outside one counts branch
// targets from the address + 8, so its targets are written label+4 to give the same code.
void Generate(int lines, std::string& ours, std::string& theirs) {
  ours = " cseg at 0\n";
  theirs = ".arm\n.text\n";
  for (int i = 0; i < lines / 10; ++i) {
    const std::string l = "l" + std::to_string(i);
    const std::string next = "l" + std::to_string(i + 1 < lines / 10 ? i + 1 : 0);
    const std::string r = std::to_string(i % 13);
    const std::string n = std::to_string(i % 200 + 1);
    // clang-format off
    const std::string body = l + ": add r2, r1, r" + r + "\n adds r3, r" + r + ", #" + n + "\n"
        " mov r0, r1, lsl #" + std::to_string(i % 31 + 1) + "\n ldrb r2, [r1, #" + n + "]\n"
        " strb r0, [r1, r2]\n cmp r1, r" + r + "\n ldmia sp!, {r0, r4, lr}\n stmdb r13!, {r0, r1}\n";
    // clang-format on
    ours += body + " bne " + l + "\n bl " + next + "\n";
    theirs += body + " bne " + l + "+4\n bl " + next + "+4\n";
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
  s.dir = fs::temp_directory_path() / ("asmarm7_bench_" + std::to_string(getpid()));
  fs::create_directories(s.dir);
  std::string ours, theirs;
  Generate(lines, ours, theirs);
  std::ofstream(s.dir / "ours.asm") << ours;
  std::ofstream(s.dir / "theirs.s") << theirs;
  s.ok = true;
  return s;
}

// TARLIN_BENCH_DIST names another folder of the tools (a copy of an earlier build), so the
// same benchmark compares the two builds.
const std::string kDist = std::getenv("TARLIN_BENCH_DIST") ? std::getenv("TARLIN_BENCH_DIST") : TARLIN_DIST_DIR;
double g_ours = 0, g_theirs = 0, g_oursAsm = 0, g_theirsAsm = 0;

const std::vector<std::string> kGnuAs = {"arm-none-eabi-as", "-march=armv4t", "-o", "theirs.o", "theirs.s"};
const std::vector<std::string> kGnuLd = {"arm-none-eabi-ld", "-Ttext=0", "-e", "0", "-o", "theirs.elf", "theirs.o"};

// Object file sizes of the last runs, printed with the ratios.
std::uintmax_t g_ourObject = 0, g_theirObject = 0;

std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

void BM_OursAssembleAndLink(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Setup s = Prepare(lines);
  if (!fs::exists(kDist + "/linkcmd")) {
    state.SkipWithError("linkcmd is not built");
    return;
  }
  for (auto _ : state) {
    const bool ok = RunQuiet({kDist + "/asmcmd", "-E-", "-L" + kDist + "/AsmCpuArm7.so", "ours.asm"}, s.dir) &&
                    RunQuiet({kDist + "/linkcmd", "-E-", "-Pours.esi", "-HCODE=hex", "ours.obj"}, s.dir);
    if (!ok) state.SkipWithError("our tools failed on the generated source");
  }
  g_ourObject = SizeOf(s.dir / "ours.obj");
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

void BM_GnuAssembleAndLink(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  if (!HaveTool("arm-none-eabi-as") || !HaveTool("arm-none-eabi-ld")) {
    state.SkipWithError("arm-none-eabi-as/ld (Debian binutils-arm-none-eabi) not installed");
    return;
  }
  Setup s = Prepare(lines);
  for (auto _ : state) {
    const bool ok = RunQuiet(kGnuAs, s.dir) && RunQuiet(kGnuLd, s.dir);
    if (!ok) state.SkipWithError("arm-none-eabi-as/ld failed on the generated source");
  }
  g_theirObject = SizeOf(s.dir / "theirs.o");
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

// The assemblers alone, without the linkers.
void BM_OursAssembleOnly(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Setup s = Prepare(lines);
  for (auto _ : state)
    if (!RunQuiet({kDist + "/asmcmd", "-E-", "-L" + kDist + "/AsmCpuArm7.so", "ours.asm"}, s.dir))
      state.SkipWithError("asmcmd failed on the generated source");
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

void BM_GnuAssembleOnly(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  if (!HaveTool("arm-none-eabi-as")) {
    state.SkipWithError("arm-none-eabi-as (Debian binutils-arm-none-eabi) not installed");
    return;
  }
  Setup s = Prepare(lines);
  for (auto _ : state)
    if (!RunQuiet(kGnuAs, s.dir)) state.SkipWithError("arm-none-eabi-as failed on the generated source");
  state.SetItemsProcessed(state.iterations() * lines);
  fs::remove_all(s.dir);
}

BENCHMARK(BM_OursAssembleAndLink)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuAssembleAndLink)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursAssembleOnly)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuAssembleOnly)->Arg(50000)->Unit(benchmark::kMillisecond);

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
      if (name.find("Gnu") != std::string::npos) (only ? g_theirsAsm : g_theirs) = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (g_ours > 0 && g_theirs > 0)
      std::printf("arm-none-eabi-as+ld / asmcmd+linkcmd time ratio: %.2f (above 1: ours is faster)\n",
                  g_theirs / g_ours);
    if (g_oursAsm > 0 && g_theirsAsm > 0)
      std::printf("arm-none-eabi-as / asmcmd time ratio: %.2f\n", g_theirsAsm / g_oursAsm);
    if (g_ourObject > 0 && g_theirObject > 0)
      std::printf("object files: ours.obj %ju bytes, theirs.o %ju bytes\n", g_ourObject, g_theirObject);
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
