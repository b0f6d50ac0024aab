// Instructions per second of the toy core through the plug-in boundary: without a hook,
// with a trivial hook, with a hook doing what the environment's processor host does per
// instruction, and with the write notifications of a port written every other instruction.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/plugin_bench.h"
#include "tools/dev/simrun/plugin_host.h"

namespace {

// Two nested loops of 256 x 256 turns, then HALT.
const std::vector<std::uint8_t> Loops = {0x10, 0x00, 0x01, 0x00, 0x0B, 0x04, 0x0F, 0x02, 0x0E, 0x00};
// The same with OUT 0 in the inner loop.
const std::vector<std::uint8_t> PortLoops = {0x10, 0x00, 0x01, 0x00, 0x04, 0x00, 0x0B, 0x04, 0x0F, 0x02, 0x0E, 0x00};

using pbench::TrivialHook;
// What a host does before each instruction: advance the processor's time, see whether
// another participant must catch up, look the address up in a breakpoint table, keep the
// call depth for stepping over. The toy's program counter is one byte.
using HostHook = pbench::HostHookOf<std::uint8_t, 24>;

class Sink final : public CUnknown<dev::IAccessNotify> {
 public:
  std::uint64_t Count = 0;
  void Notify(const void*, unsigned) override { ++Count; }
};

struct Toy {
  simrun::PluginLibrary Library;
  cpu::CProcessorData* Cpu = nullptr;

  explicit Toy(const std::vector<std::uint8_t>& program) {
    std::string error;
    if (!Library.Open(TOY_PLUGIN, error) || (Cpu = Library.CreateProcessor("Toy", "bench", error)) == nullptr ||
        !simrun::LoadBytes(*simrun::FindCodeMemory(*Cpu), 0, program.data(), program.size(), error)) {
      std::fprintf(stderr, "sim_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Toy() { Cpu->Processor->Release(); }

  // Runs the program from power-on to its HALT; returns the instructions executed.
  std::uint64_t RunOnce() {
    Cpu->Processor->PowerOn();
    Cpu->Processor->Run();
    return Cpu->Instructions;
  }
};

void Measure(benchmark::State& state, Toy& toy) {
  std::uint64_t total = 0;
  for (auto _ : state) total += toy.RunOnce();
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
}

void BM_NoHook(benchmark::State& state) {
  Toy toy(Loops);
  Measure(state, toy);
}

void BM_TrivialHook(benchmark::State& state) {
  Toy toy(Loops);
  TrivialHook hook;
  toy.Cpu->BeforeExecute = &hook;
  Measure(state, toy);
  toy.Cpu->BeforeExecute = nullptr;
}

void BM_HostHook(benchmark::State& state) {
  Toy toy(Loops);
  HostHook hook;
  hook.Ip = simrun::FindResource(*toy.Cpu, "PC");
  hook.Period = 1.0 / toy.Cpu->Frequency;
  toy.Cpu->BeforeExecute = &hook;
  Measure(state, toy);
  toy.Cpu->BeforeExecute = nullptr;
  benchmark::DoNotOptimize(hook.CatchUps);
}

void BM_PortNoSink(benchmark::State& state) {
  Toy toy(PortLoops);
  Measure(state, toy);
}

void BM_PortWithSink(benchmark::State& state) {
  Toy toy(PortLoops);
  Sink sink;
  toy.Cpu->WriteNotify = &sink;
  Measure(state, toy);
  toy.Cpu->WriteNotify = nullptr;
  benchmark::DoNotOptimize(sink.Count);
}

BENCHMARK(BM_NoHook);
BENCHMARK(BM_TrivialHook);
BENCHMARK(BM_HostHook);
BENCHMARK(BM_PortNoSink);
BENCHMARK(BM_PortWithSink);

}  // namespace

BENCHMARK_MAIN();
