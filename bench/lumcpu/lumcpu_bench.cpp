// Speed of Lumcpu.so on a compute-bound program: three nested loops of 256 rounds with
// moves, logic and the stack in the inner one, about 117 million instructions, ending
// on an undefined opcode. The plug-in runs in process through simrun's host, without a
// hook and with a trivial hook. No outside simulator knows the processor, so the figure
// stands against the goal of 100 million instructions per second without a hook.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/dev/simrun/plugin_host.h"

namespace {

// clang-format off
const std::vector<std::uint8_t> kProgram = {
    0x02, 0x05,        // 00: mov r1, 5       the outer counter is data byte 5
    0x03, 0x00,        // 02: mov r2, 0       middle counter
    0x01, 0x00,        // 04: mov a, 0        inner counter
    0x31, 0x01,        // 06: sub a, 1
    0x0F,              // 08: mov b, a
    0x41,              // 09: or a, b
    0x10,              // 0A: push a
    0x11,              // 0B: pop a
    0x21, 0x10,        // 0C: jaz 10
    0x20, 0x06,        // 0E: jmp 06
    0x37, 0x01,        // 10: sub r2, 1
    0x07,              // 12: mov a, r2
    0x21, 0x17,        // 13: jaz 17
    0x20, 0x04,        // 15: jmp 04
    0x33, 0x01,        // 17: sub @r1, 1
    0x09,              // 19: mov a, @r1
    0x21, 0x1E,        // 1A: jaz 1E
    0x20, 0x02,        // 1C: jmp 02
    0x14,              // 1E: undefined: the end
};
// clang-format on

std::map<std::string, double> gRate;  // instructions per second by measurement
std::uint64_t gInstructions = 0;      // of one run of the program

class TrivialHook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  bool BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) override { return false; }
};

struct Cpu {
  simrun::PluginLibrary Library;
  cpu::CProcessorData* Data = nullptr;

  Cpu() {
    std::string error;
    const std::string path = std::string(TARLIN_DIST_DIR) + "/Devices/Lumcpu.so";
    if (!Library.Open(path, error) || (Data = Library.CreateProcessor("Lumcpu", "bench", error)) == nullptr ||
        !simrun::LoadBytes(*simrun::FindCodeMemory(*Data), 0, kProgram.data(), kProgram.size(), error)) {
      std::fprintf(stderr, "lumcpu_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Cpu() { Data->Processor->Release(); }

  // The counters all end at zero, so every run repeats the same instructions.
  std::uint64_t RunOnce(cpu::IBeforeExecute* hook) {
    Data->Processor->PowerOn();
    Data->BeforeExecute = hook;
    Data->Processor->Run();
    Data->BeforeExecute = nullptr;
    return Data->Instructions;
  }
};

Cpu& TheCpu() {
  static Cpu cpu;
  return cpu;
}

void Measure(benchmark::State& state, const char* name, cpu::IBeforeExecute* hook) {
  std::uint64_t total = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t n = TheCpu().RunOnce(hook);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += n;
    gInstructions = n;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  gRate[name] = double(total) / seconds;
}

void BM_LumcpuNoHook(benchmark::State& state) { Measure(state, "Lumcpu, no hook", nullptr); }

void BM_LumcpuTrivialHook(benchmark::State& state) {
  TrivialHook hook;
  Measure(state, "Lumcpu, trivial hook", &hook);
}

BENCHMARK(BM_LumcpuNoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LumcpuTrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nInstructions per run: %llu\n", static_cast<unsigned long long>(gInstructions));
  for (const auto& [name, rate] : gRate) std::printf("%-22s %8.1f million instructions/s\n", name.c_str(), rate / 1e6);
  return 0;
}
