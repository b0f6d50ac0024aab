// Instructions per second of a processor run by the simulation engine through its
// commands: a free run without the hook, a free run with the hook installed and no
// breakpoints, with 100 breakpoints that are never reached (in the same leaf of the table
// as the running code), the ratios of those to the free run measured side by side
// (HookCostRatios, with 10, 100 and 1000 breakpoints), and with a second processor and a
// stepping device linked to the first on the schedule. Processors: the 8051 model (NOP loop) and the toy core (NOPs of
// one cycle, the cheapest instruction there is, so the hook's cost shows most). All of them
// run on the engine's own test desktop.
//
// The rows named "Tarlin job, ..." run the debugger as a user gets it: Tarlin itself in job
// mode on a desktop file runs the 8051 loop of bench/common/userloop.h to its end under the
// debugger's hook, with the test's stop point and with 100 breakpoints more, against the
// plug-in's free run of the same image (bench/common/tarlinjob.h); each round's own ratio is
// printed last.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/debugger_desktop.h"
#include "bench/common/pin.h"
#include "bench/common/tarlinjob.h"

namespace {

using pbench::ProcessSeconds;

// The desktop of a model: its plug-in and the engine's fixture devices (Ticker, Latch).
struct Desktop : pbench::Desktop {
  Desktop(const std::string& plugin, const std::vector<std::pair<std::string, std::string>>& devices,
          const std::vector<std::string>& links, const std::vector<std::uint8_t>& program)
      : pbench::Desktop({plugin, ENGINE_FIXTURE}, devices, links, program) {}
};

// Runs the debugged processor for about 200 ms per iteration. The rate is counted per
// second of processor time of the process (the main thread sleeps meanwhile), so that
// other programs on a shared machine change it little.
void Measure(benchmark::State& state, Desktop& d) {
  std::uint64_t total = 0;
  double seconds = 0;
  for (auto _ : state) {
    const std::uint64_t before = d.A().GetInstructions();
    const double cpu = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    d.Debugger.Tree->Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    d.Debugger.Tree->Stop();
    d.Debugger.Tree->WaitForStop();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    total += d.A().GetInstructions() - before;
    seconds += ProcessSeconds() - cpu;
  }
  state.counters["MIPS"] = benchmark::Counter(static_cast<double>(total) / seconds / 1e6);
  // The instructions counted, to divide a profiler's count of host instructions by.
  state.counters["A_instructions"] = benchmark::Counter(static_cast<double>(total));
}

struct CModel {
  const char* Plugin;
  const char* Type;
  std::vector<std::uint8_t> Program;
  unsigned FirstBreak;  // 100 addresses from here, two apart, never reached
  const char* Link;
  const char* LatchLink;
};

#ifdef CPU8051_PLUGIN
// 0x00..0x7C NOP, 0x7D LJMP 0x0000; the breakpoints lie at 0x80..0x146.
CModel Cpu8051() {
  std::vector<std::uint8_t> p(0x80, 0x00);
  p[0x7D] = 0x02;
  p[0x7E] = 0x00;
  p[0x7F] = 0x00;
  return {CPU8051_PLUGIN, "Cpu8051", p, 0x81, "$A.P1 -> $T.N[0 : 7]", "$A.P2 -> $L.R"};
}
#endif
// NOPs everywhere; the breakpoints lie at odd addresses.
CModel Toy() { return {TOY_PLUGIN, "Toy", {}, 1, "$A.LAT0 -> $T.N[0 : 7]", "$A.LAT1 -> $L.R"}; }

void FreeRun(benchmark::State& state, CModel m) {
  Desktop d(m.Plugin, {{"A", m.Type}}, {}, m.Program);
  Measure(state, d);
}

void HookNoBreakpoints(benchmark::State& state, CModel m) {
  Desktop d(m.Plugin, {{"A", m.Type}}, {}, m.Program);
  d.A().SetBeforeExecute();
  Measure(state, d);
  d.A().ReSetBeforeExecute();
}

void Hook100Breakpoints(benchmark::State& state, CModel m) {
  Desktop d(m.Plugin, {{"A", m.Type}}, {}, m.Program);
  for (unsigned i = 0; i < 100; ++i) d.A().SetBreakpoint(d.A().GetCodeMemory(), 0, m.FirstBreak + 2 * i);
  Measure(state, d);
}

// The costs of the hook side by side in one run: the same desktop runs freely, with the
// hook installed and no breakpoints, and with 10, 100 and 1000 breakpoints that are never
// reached, in turn, several rounds; each figure is the best round's rate over the best
// free rate, so that a shared machine's load changes the ratios little.
void HookCostRatios(benchmark::State& state, CModel m) {
  Desktop d(m.Plugin, {{"A", m.Type}}, {}, m.Program);
  CProcessor& a = d.A();
  const auto rate = [&] {
    const std::uint64_t before = a.GetInstructions();
    const double cpu = ProcessSeconds();
    d.Debugger.Tree->Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    d.Debugger.Tree->Stop();
    d.Debugger.Tree->WaitForStop();
    return static_cast<double>(a.GetInstructions() - before) / (ProcessSeconds() - cpu) / 1e6;
  };
  const auto breakpoints = [&](unsigned count) {
    for (unsigned i = 0; i < count; ++i) a.SetBreakpoint(a.GetCodeMemory(), 0, m.FirstBreak + 2 * i);
  };
  const auto clear = [&](unsigned count) {
    for (unsigned i = 0; i < count; ++i) a.ReSetBreakpoint(a.GetCodeMemory(), 0, m.FirstBreak + 2 * i);
  };
  const unsigned counts[] = {10, 100, 1000};
  double free = 0, hook = 0, best[3] = {0, 0, 0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    free = std::max(free, rate());
    a.SetBeforeExecute();
    hook = std::max(hook, rate());
    a.ReSetBeforeExecute();
    for (int i = 0; i < 3; ++i) {
      breakpoints(counts[i]);
      best[i] = std::max(best[i], rate());
      clear(counts[i]);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["free_MIPS"] = benchmark::Counter(free);
  state.counters["hook_per_free"] = benchmark::Counter(hook / free);
  state.counters["bp10_per_free"] = benchmark::Counter(best[0] / free);
  state.counters["bp100_per_free"] = benchmark::Counter(best[1] / free);
  state.counters["bp1000_per_free"] = benchmark::Counter(best[2] / free);
}

// The same desktops with the scheduler's shortcuts off: every switch through the re-sort
// and the catch-up, one instruction per step call, the hook at every instruction (the
// figures before the shortcuts and the run windows).
void SwitchEveryInstruction(benchmark::State& state, Desktop& d, bool reference) {
  d.Debugger.Tree->SetSwitchEveryInstruction(reference);
  Measure(state, d);
}

void OneProcessorThreeLinkedDevices(benchmark::State& state, CModel m, bool reference) {
  Desktop d(m.Plugin, {{"A", m.Type}, {"T", "Ticker"}, {"U", "Ticker"}, {"L", "Latch"}},
            {m.Link, std::string(m.Link).replace(std::string(m.Link).find("$T"), 2, "$U"), m.LatchLink}, m.Program);
  SwitchEveryInstruction(state, d, reference);
}

void TwoProcessorsAndLinkedDevice(benchmark::State& state, CModel m, bool reference) {
  Desktop d(m.Plugin, {{"A", m.Type}, {"B", m.Type}, {"T", "Ticker"}}, {m.Link}, m.Program);
  SwitchEveryInstruction(state, d, reference);
  const CProcessor& b = *dynamic_cast<CProcessor*>(d.Manager->GetProcessor("B"));
  state.counters["B_per_A"] =
      benchmark::Counter(static_cast<double>(b.GetInstructions()) /
                         static_cast<double>(std::max<std::uint64_t>(1, d.A().GetInstructions())));
  state.counters["links"] = d.Manager->GetDevice("T")->GetHasLinks() ? 1 : 0;
}

// The second processor at a tenth of the first one's clock: the first runs ten
// instructions for each of the second's, inside its run window.
void TwoProcessorsOfDifferentClocks(benchmark::State& state, CModel m, bool reference) {
  Desktop d(m.Plugin, {{"A", m.Type}, {"B", m.Type}}, {}, m.Program);
  d.Manager->GetProcessor("B")->GetData()->Frequency /= 10;
  SwitchEveryInstruction(state, d, reference);
}

// The co-simulation figures side by side in one run: the rate of all processors of a
// desktop against one processor running freely. The desktops run in turn, several rounds;
// each ratio is the best round's rate over the best free rate, so that a shared machine's
// load changes the ratios little. two_per_free: two processors of one clock and a device
// linked to the first (both processors' instructions); three_devices_per_free: one
// processor and three linked devices.
void CoSimulationRatios(benchmark::State& state, CModel m) {
  Desktop free(m.Plugin, {{"A", m.Type}}, {}, m.Program);
  Desktop two(m.Plugin, {{"A", m.Type}, {"B", m.Type}, {"T", "Ticker"}}, {m.Link}, m.Program);
  Desktop three(m.Plugin, {{"A", m.Type}, {"T", "Ticker"}, {"U", "Ticker"}, {"L", "Latch"}},
                {m.Link, std::string(m.Link).replace(std::string(m.Link).find("$T"), 2, "$U"), m.LatchLink}, m.Program);
  const auto instructions = [](Desktop& d) {
    std::uint64_t n = 0;
    d.Manager->ForEachProcessor([&n](CProcessorBase& p) { n += dynamic_cast<CProcessor&>(p).GetInstructions(); });
    return n;
  };
  const auto rate = [&](Desktop& d) {
    const std::uint64_t before = instructions(d);
    const double cpu = ProcessSeconds();
    d.Debugger.Tree->Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    d.Debugger.Tree->Stop();
    d.Debugger.Tree->WaitForStop();
    return static_cast<double>(instructions(d) - before) / (ProcessSeconds() - cpu) / 1e6;
  };
  double bestFree = 0, bestTwo = 0, bestThree = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bestFree = std::max(bestFree, rate(free));
    bestTwo = std::max(bestTwo, rate(two));
    bestThree = std::max(bestThree, rate(three));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["free_MIPS"] = benchmark::Counter(bestFree);
  state.counters["two_per_free"] = benchmark::Counter(bestTwo / bestFree);
  state.counters["three_devices_per_free"] = benchmark::Counter(bestThree / bestFree);
}

}  // namespace

#define ENGINE_BENCH(name, model) \
  BENCHMARK_CAPTURE(name, model, model())->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond)
#define SWITCH_BENCH(name, model)                                   \
  BENCHMARK_CAPTURE(name, model##_shortcuts, model(), false)        \
      ->UseManualTime()                                             \
      ->Iterations(5)                                               \
      ->Unit(benchmark::kMillisecond);                              \
  BENCHMARK_CAPTURE(name, model##_every_instruction, model(), true) \
      ->UseManualTime()                                             \
      ->Iterations(5)                                               \
      ->Unit(benchmark::kMillisecond)
#ifdef CPU8051_PLUGIN
ENGINE_BENCH(FreeRun, Cpu8051);
ENGINE_BENCH(HookNoBreakpoints, Cpu8051);
ENGINE_BENCH(Hook100Breakpoints, Cpu8051);
ENGINE_BENCH(HookCostRatios, Cpu8051);
SWITCH_BENCH(TwoProcessorsAndLinkedDevice, Cpu8051);
SWITCH_BENCH(OneProcessorThreeLinkedDevices, Cpu8051);
SWITCH_BENCH(TwoProcessorsOfDifferentClocks, Cpu8051);
ENGINE_BENCH(CoSimulationRatios, Cpu8051);
#endif
ENGINE_BENCH(FreeRun, Toy);
ENGINE_BENCH(HookNoBreakpoints, Toy);
ENGINE_BENCH(Hook100Breakpoints, Toy);
ENGINE_BENCH(HookCostRatios, Toy);
SWITCH_BENCH(TwoProcessorsAndLinkedDevice, Toy);
SWITCH_BENCH(OneProcessorThreeLinkedDevices, Toy);
SWITCH_BENCH(TwoProcessorsOfDifferentClocks, Toy);
ENGINE_BENCH(CoSimulationRatios, Toy);

int main(int argc, char** argv) {
  pbench::PinToOneProcessor();
#ifdef CPU8051_PLUGIN
  struct TarlinRow {
    const char* name;
    const std::vector<std::string>* desktop;
    unsigned breakpoints;
  };
  for (const TarlinRow& r : {TarlinRow{"Tarlin job, processor only", &pbench::tarlinjob::kProcessorOnly, 0},
                             TarlinRow{"Tarlin job, processor only 100 bp", &pbench::tarlinjob::kProcessorOnly, 100},
                             TarlinRow{"Tarlin job, counter8051 100 bp", &pbench::tarlinjob::kCounter8051, 100}})
    benchmark::RegisterBenchmark(r.name,
                                 [r](benchmark::State& s) {
                                   pbench::tarlinjob::MeasureTarlin(s, r.name, *r.desktop, r.breakpoints);
                                 })
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pbench::tarlinjob::PrintRoundRatios();
  return 0;
}
