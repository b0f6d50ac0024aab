// Speed of Cpu8051.so against s51 (ucsim) on the same compute-bound program (loop.asm:
// arithmetic, internal and external memory, a code table and branches, about 78 million
// instructions). Cpu8051 runs in process through simrun's host, without a hook, with a
// trivial hook and with a hook doing a host's per-instruction work; and on a desktop of
// the debugger, with the debugger's hook installed and no breakpoints, and with 100
// breakpoints never reached: what a user running the program in the debugger gets. s51
// runs the same image for the same number of instructions. Prints instructions per second
// and ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/common/debugger_desktop.h"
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

BENCHMARK(BM_Cpu8051NoHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051HostHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051Debugger)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Cpu8051Debugger100Breakpoints)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_S51)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv, "s51"); }
