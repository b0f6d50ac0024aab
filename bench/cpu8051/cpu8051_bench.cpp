// Speed of Cpu8051.so against s51 (ucsim) on the same compute-bound program (loop.asm:
// arithmetic, internal and external memory, a code table and branches, about 78 million
// instructions). Cpu8051 runs in process through simrun's host, without a hook, with a
// trivial hook and with a hook doing a host's per-instruction work; and on a desktop of
// the debugger, with the debugger's hook installed and no breakpoints, and with 100
// breakpoints never reached: what a user running the program in the debugger gets. s51
// runs the same image for the same number of instructions. Prints instructions per second
// and ratios.
//
// The rows named "Tarlin ..." run the program a user starts: build/dist/Tarlin in job mode
// loads a desktop from its file (the default desktop, from the start folder's template,
// with only a Cpu8051 on it, and examples/counter8051.TKD with its indicator linked to P1),
// builds the same loop written
// for its own assembler, loads it and runs a test description to the loop's end, with and
// without 100 breakpoints the program never reaches. Their rate is the difference of a long
// and a short run (start-up, build and load cancel out). "simrun --free" is the plug-in's
// free run of the same loop as Tarlin built it (made endless), as the outside tool runs it;
// the rows are also given as a fraction of it. Each round of a Tarlin row also runs that free
// run, and the rounds' own ratios are printed last (min / median / max): the machine's
// speed, which moves with its other load, then changes both sides of a ratio alike. The
// in-process rows above them are the old ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/debugger_desktop.h"
#include "bench/common/ucsim_bench.h"
#include "bench/common/userloop.h"
#include "tools/dev/scratch.h"
#include "tools/dev/testsupport/childprocess.h"

namespace {

// loop.asm as assembled by sdas8051.
const std::vector<std::uint8_t> kProgram = {0x75, 0x81, 0x60, 0x7F, 0x60, 0x7E, 0x00, 0x7D, 0x00, 0x90, 0x01, 0x00,
                                            0xED, 0x2E, 0x78, 0x30, 0x66, 0xF6, 0xF0, 0xA3, 0x54, 0x07, 0x83, 0x3F,
                                            0x50, 0x02, 0x05, 0x31, 0xDD, 0xEE, 0xDE, 0xE7, 0xDF, 0xE3, 0xA5};

const pbench::Image kImage = {{0, kProgram}};

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("Cpu8051.so", "Cpu8051", kImage);
  return cpu;
}

void BM_Cpu8051NoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "Cpu8051, no hook", nullptr); }

void BM_Cpu8051TrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "Cpu8051, trivial hook", &hook);
}

void BM_Cpu8051HostHook(benchmark::State& state) {
  pbench::HostHook hook;
  hook.Ip = simrun::FindResource(*TheCpu().Data, "PC");
  pbench::Measure(state, TheCpu(), "Cpu8051, host-like hook", &hook);
}

// The program run on a desktop of the debugger from power-on to its end, the debugger's
// hook installed (as it is while breakpoints are set or other participants take turns)
// and `breakpoints` breakpoints at 81h, 83h, ... that the program never reaches.
void MeasureDebugger(benchmark::State& state, const std::string& name, unsigned breakpoints) {
  pbench::Desktop d({std::string(TARLIN_DIST_DIR) + "/Devices/Cpu8051.so"}, {{"A", "Cpu8051"}}, {}, kProgram);
  CProcessor& a = d.A();
  a.SetBeforeExecute();
  for (unsigned i = 0; i < breakpoints; ++i) a.SetBreakpoint(a.GetCodeMemory(), 0, 0x81 + 2 * i);
  std::uint64_t total = 0;
  double seconds = 0;
  for (auto _ : state) {
    d.Manager->ForEachDevice([](CDevice& device) { device.PowerOn(); });
    const auto start = std::chrono::steady_clock::now();
    d.Debugger.Tree->Run();
    d.Debugger.Tree->WaitForStop();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(t);  // the run is the worker thread's: this thread only waits
    seconds += t;
    total += a.GetInstructions();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  pbench::Rates()[name] = double(total) / seconds;
  a.ReSetBeforeExecute();
}

void BM_Cpu8051Debugger(benchmark::State& state) { MeasureDebugger(state, "Cpu8051, debugger", 0); }

void BM_Cpu8051Debugger100Breakpoints(benchmark::State& state) {
  MeasureDebugger(state, "Cpu8051, debugger 100 bp", 100);
}

// s51 runs the same image for the same number of instructions; its start-up (a run of
// one instruction) is measured apart and taken off.
void BM_S51(benchmark::State& state) {
  pbench::MeasureUcsim(state, TheCpu(), kImage, {"s51", {"-t", "51"}, "", "cpu8051-bench-"});
}

// ---- Tarlin itself, from the desktop's file to the test's end

namespace fs = std::filesystem;

// A test description that runs the program to done and checks R7 there.
std::string Tests() {
  return "Report = Report.txt\nStopOnError = false\nStatistics = false\nWatchReport = false\nShowReport = false\n\n"
         "[loop]\nCycles = 100000000\nCheckCycles = true\nSegment = 0\nOffset = " +
         std::to_string(pbench::kUserLoopDone) + "\n\n\n\n$cpu.Register.R7 hex: 00\n\n";
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A scratch folder holding a copy of the start folder (the program writes its configuration
// there), the desktops and the sources.
struct UserFolder {
  fs::path Root, Program;
  UserFolder() {
    Root = devscratch::MakeFolder("cpu8051bench");
    Program = Root / "dist";
    fs::copy(TARLIN_DIST_DIR, Program, fs::copy_options::recursive);
    for (const char* f : {"Tarlin.cfg", "Tarlin.log"}) fs::remove(Program / f);
    fs::copy_file(fs::path(TARLIN_SOURCE_DIR) / "examples/counter8051.TKD", Root / "counter8051.TKD");
    WriteFile(Root / "loop.tst", Tests());
  }
  bool Tarlin(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {(Program / "Tarlin").string(), "--job"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildOptions options;
    options.Folder = Root;
    options.DiscardOutput = true;
    options.Environment = {"QT_QPA_PLATFORM=offscreen"};
    return testsupport::RunChild(argv, options).Ok();
  }
  std::string Simrun(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {std::string(TARLIN_DIST_DIR) + "/../devbin/simrun",
                                     (Program / "Devices/Cpu8051.so").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildOptions options;
    options.Folder = Root;
    return testsupport::RunChild(argv, options).Out;
  }
  // Wall-clock seconds of a job that loads the desktop, builds source and runs the test,
  // or a negative number when the test did not pass.
  double Job(std::vector<std::string> desktop, const std::string& source) const {
    for (const char* a : {"--set-project", source.c_str(), "--set-tests", "loop.tst", "--testing"}) desktop.push_back(a);
    const auto start = std::chrono::steady_clock::now();
    if (!Tarlin(desktop)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Instructions from power-on to done of a built image, as simrun counts them (counted once
  // per image: every round builds the same).
  std::uint64_t Instructions(const std::string& esi) const {
    static std::map<std::string, std::uint64_t> counted;
    if (const auto it = counted.find(esi); it != counted.end()) return it->second;
    const std::string out = Simrun({esi, "-q", "--no-dump", "-n", "100000000000", "-u", std::to_string(pbench::kUserLoopDone)});
    unsigned long long n = 0;
    const std::size_t at = out.find("end: instructions ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "end: instructions %llu", &n);
    if (n != 0) counted[esi] = n;
    return n;
  }
};

const UserFolder& User() {
  static UserFolder folder;
  return folder;
}

// Outer turns (8 and 256) and passes of the short and the long run: the long one takes a few
// seconds, so that the jitter of a start (a few hundred milliseconds) weighs little.
constexpr unsigned kShort = 8, kLong = 0, kLongPasses = 4;

// Writes the short and the long program with `breakpoints` check points; their names.
std::pair<std::string, std::string> UserSources(unsigned breakpoints) {
  const std::string tag = std::to_string(breakpoints);
  const std::string shortName = "short" + tag + ".asm", longName = "long" + tag + ".asm";
  WriteFile(User().Root / shortName, pbench::UserLoop(kShort, breakpoints));
  WriteFile(User().Root / longName, pbench::UserLoop(kLong, breakpoints, false, kLongPasses));
  return {shortName, longName};
}

// The desktops: the default one with only the processor, and the example's.
const std::vector<std::string> kProcessorOnly = {"--default", "--processor", "Cpu8051", "--platform", "8051"};
const std::vector<std::string> kCounter8051 = {"--load", "counter8051.TKD"};

// The loop as Tarlin builds it, made endless (the long loop would end on its last
// instruction, a jump to itself, and a run of a set time would spend the rest of it there):
// the reference's image, built once; empty when Tarlin did not build it.
const std::string& EndlessImage() {
  static const std::string image = [] {
    WriteFile(User().Root / "endless.asm", pbench::UserLoop(kLong, 0, true));
    return User().Job(kProcessorOnly, "endless.asm") < 0 ? std::string() : std::string("endless.esi");
  }();
  return image;
}

// The plug-in's free run of the endless loop by simrun --free: instructions per second, or 0.
double FreeRate() {
  unsigned long long n = 0;
  double t = 0;
  if (EndlessImage().empty() ||
      !pbench::SimrunFree((User().Program / "Devices/Cpu8051.so").string(), EndlessImage(), User().Root.string(), n, t))
    return 0;
  return double(n) / t;
}

// Each Tarlin row's rounds: its rate over the free run's in the same round.
std::map<std::string, std::vector<double>>& RoundRatios() {
  static std::map<std::string, std::vector<double>> ratios;
  return ratios;
}

void MeasureTarlin(benchmark::State& state, const std::string& name, const std::vector<std::string>& desktop,
                   unsigned breakpoints) {
  const auto [shortName, longName] = UserSources(breakpoints);
  double seconds = 0;
  std::uint64_t total = 0;
  for (auto _ : state) {
    const double free = FreeRate();
    const double a = User().Job(desktop, shortName), b = User().Job(desktop, longName);
    if (a < 0 || b < 0 || free <= 0) {
      state.SkipWithError(free <= 0 ? "simrun printed no rate" : "the test did not pass");
      return;
    }
    auto esi = [](const std::string& source) { return source.substr(0, source.size() - 4) + ".esi"; };
    const std::uint64_t n = User().Instructions(esi(longName)) - User().Instructions(esi(shortName));
    state.SetIterationTime(b - a);
    seconds += b - a;
    total += n;
    RoundRatios()[name].push_back(double(n) / (b - a) / free);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  pbench::Rates()[name] = double(total) / seconds;
}

void BM_TarlinJobProcessorOnly(benchmark::State& state) {
  MeasureTarlin(state, "Tarlin job, processor only", kProcessorOnly, 0);
}
void BM_TarlinJobProcessorOnly100Breakpoints(benchmark::State& state) {
  MeasureTarlin(state, "Tarlin job, cpu only 100 bp", kProcessorOnly, 100);
}
void BM_TarlinJobCounter8051(benchmark::State& state) {
  MeasureTarlin(state, "Tarlin job, counter8051", kCounter8051, 0);
}
void BM_TarlinJobCounter8051100Breakpoints(benchmark::State& state) {
  MeasureTarlin(state, "Tarlin job, counter8051 100 bp", kCounter8051, 100);
}

// The plug-in's free run, by simrun --free, of the loop as Tarlin builds it, made endless:
// a run of a set time then executes the loop's instructions only, as the Tarlin rows count
// them.
void BM_SimrunFree(benchmark::State& state) {
  if (EndlessImage().empty()) {
    state.SkipWithError("Tarlin did not build the program");
    return;
  }
  double seconds = 0, total = 0;
  for (auto _ : state) {
    unsigned long long n = 0;
    double t = 0;
    if (!pbench::SimrunFree((User().Program / "Devices/Cpu8051.so").string(), EndlessImage(), User().Root.string(), n,
                            t)) {
      state.SkipWithError("simrun printed no rate");
      return;
    }
    state.SetIterationTime(t);
    seconds += t;
    total += double(n);
  }
  pbench::Rates()["simrun --free"] = total / seconds;
}

BENCHMARK(BM_Cpu8051NoHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051HostHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051Debugger)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Cpu8051Debugger100Breakpoints)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_S51)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SimrunFree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_TarlinJobProcessorOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_TarlinJobProcessorOnly100Breakpoints)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_TarlinJobCounter8051)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_TarlinJobCounter8051100Breakpoints)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  const int result = pbench::Main(argc, argv, std::vector<std::string>{"s51", "simrun --free"});
  if (!RoundRatios().empty()) std::printf("\nEach round over the free run of the same round (min / median / max):\n");
  for (auto& [name, ratios] : RoundRatios()) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-32s %5.2f / %5.2f / %5.2f x simrun --free (%zu rounds)\n", name.c_str(), ratios.front(),
                ratios[ratios.size() / 2], ratios.back(), ratios.size());
  }
  return result;
}
