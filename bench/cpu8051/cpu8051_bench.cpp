// Speed of Cpu8051.so against s51 (ucsim) on the same compute-bound program (loop.asm:
// arithmetic, internal and external memory, a code table and branches, about 78 million
// instructions). Cpu8051 runs in process through simrun's host, without a hook, with a
// trivial hook and with a hook doing a host's per-instruction work; and on a desktop of
// the debugger, with the debugger's hook installed and no breakpoints, and with 100
// breakpoints never reached: what a user running the program in the debugger gets. s51
// runs the same image for the same number of instructions. Prints instructions per second
// and ratios.
//
// The rows named "Tarlin ..." run the program a user starts (bench/common/tarlinjob.h):
// Tarlin in job mode on a desktop file, against "simrun --free", the plug-in's free run of
// the same loop as Tarlin built it; the rows are also given as a fraction of it, and each
// round's own ratio is printed last. The in-process rows above them are the old ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/common/debugger_desktop.h"
#include "bench/common/tarlinjob.h"
#include "bench/common/ucsim_bench.h"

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

// ---- Tarlin itself, from the desktop's file to the test's end (tarlinjob.h)

using pbench::tarlinjob::kCounter8051;
using pbench::tarlinjob::kProcessorOnly;

void MeasureTarlin(benchmark::State& state, const std::string& name, const std::vector<std::string>& desktop,
                   unsigned breakpoints) {
  pbench::tarlinjob::MeasureTarlin(state, name, desktop, breakpoints, &pbench::Rates());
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
  using pbench::tarlinjob::EndlessImage;
  using pbench::tarlinjob::User;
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
  pbench::tarlinjob::PrintRoundRatios();
  return result;
}
