// Speed of Cpu370.so on a compute-bound program: three nested DJNZ loops of 256 rounds
// with register-file arithmetic in the inner one, about 50 million instructions, ending on
// an unknown opcode. The plug-in runs in process through simrun's host, without a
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
    0x52, 0x00,        // 2000: mov #0, b         outer counter (256 rounds)
    0xD5, 0x10,        // 2002: clr r10           middle counter
    0x22, 0x00,        // 2004: mov #0, a         inner counter
    0xD3, 0x11,        // 2006: inc r11
    0xDF, 0x12,        // 2008: rlc r12
    0xBA, 0xFA,        // 200A: djnz a, 2006
    0xDA, 0x10, 0xF5,  // 200C: djnz r10, 2004
    0xCA, 0xF1,        // 200F: djnz b, 2002
    0x01,              // 2011: unknown: the end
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
    const std::string path = std::string(TARLIN_DIST_DIR) + "/Devices/Cpu370.so";
    if (!Library.Open(path, error) || (Data = Library.CreateProcessor("Cpu370", "bench", error)) == nullptr ||
        !simrun::LoadBytes(*simrun::FindCodeMemory(*Data), 0x2000, kProgram.data(), kProgram.size(), error)) {
      std::fprintf(stderr, "cpu370_bench: %s\n", error.c_str());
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

void BM_Cpu370NoHook(benchmark::State& state) { Measure(state, "Cpu370, no hook", nullptr); }

void BM_Cpu370TrivialHook(benchmark::State& state) {
  TrivialHook hook;
  Measure(state, "Cpu370, trivial hook", &hook);
}

BENCHMARK(BM_Cpu370NoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cpu370TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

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
