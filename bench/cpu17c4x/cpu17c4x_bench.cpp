// Speed of Cpu17C4x.so on a compute-bound program: three nested DECFSZ loops with
// arithmetic, logic, a rotate and a register move in the inner one, about 25 million
// instructions, ending on an unknown word. The plug-in runs in process through simrun's
// host, without a hook and with a trivial hook. No outside simulator runs PIC17 parts (gpsim
// knows none), so the figure stands against the goal of 100 million instructions per second
// without a hook.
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
const std::vector<std::uint16_t> kProgram = {
    0xB040,  // 00: movlw 40h       64 outer rounds
    0x0122,  // 01: movwf 22h
    0x2921,  // 02: clrf 21h,1      256 middle rounds
    0x2920,  // 03: clrf 20h,1      256 inner rounds
    0x0F23,  // 04: addwf 23h,1
    0x0D24,  // 05: xorwf 24h,1
    0x1B25,  // 06: rlcf 25h,1
    0x6A23,  // 07: movfp 23h,wreg
    0x1720,  // 08: decfsz 20h,1
    0xC004,  // 09: goto 04h
    0x1721,  // 0A: decfsz 21h,1
    0xC003,  // 0B: goto 03h
    0x1722,  // 0C: decfsz 22h,1
    0xC002,  // 0D: goto 02h
    0x0001,  // 0E: unknown: the end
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
    const std::string path = std::string(TARLIN_DIST_DIR) + "/Devices/Cpu17C4x.so";
    if (!Library.Open(path, error) || (Data = Library.CreateProcessor("Cpu17C4x", "bench", error)) == nullptr) {
      std::fprintf(stderr, "cpu17c4x_bench: %s\n", error.c_str());
      std::exit(1);
    }
    auto* code = static_cast<std::uint16_t*>(simrun::FindCodeMemory(*Data)->WriteValue);
    std::size_t i = 0;
    for (std::uint16_t w : kProgram) code[i++] = w;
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

void BM_Cpu17C4xNoHook(benchmark::State& state) { Measure(state, "Cpu17C4x, no hook", nullptr); }

void BM_Cpu17C4xTrivialHook(benchmark::State& state) {
  TrivialHook hook;
  Measure(state, "Cpu17C4x, trivial hook", &hook);
}

BENCHMARK(BM_Cpu17C4xNoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cpu17C4xTrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nInstructions per run: %llu\n", static_cast<unsigned long long>(gInstructions));
  for (const auto& [name, rate] : gRate) std::printf("%-24s %8.1f million instructions/s\n", name.c_str(), rate / 1e6);
  return 0;
}
