// Speed of Orvo.so: 3000 passes over the whole code memory, about 98 million instructions.
// The plug-in runs in process through simrun's host, without a hook and with a trivial
// hook. No outside simulator knows the processor, so the figure stands against the goal of
// 100 million instructions per second without a hook.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/dev/simrun/plugin_host.h"

namespace {

// The whole code memory: NOT, SHRZ and NOP in turn on a few data bytes. Orvo has no jumps,
// so the program is one pass to the end of the code memory, where the fetch past it ends
// the run; a measurement repeats the pass.
std::vector<std::uint8_t> Program() {
  std::vector<std::uint8_t> bytes;
  for (unsigned a = 0; a < 0x8000; ++a) {
    const unsigned word = a % 3 == 0 ? 0xF000 | (a & 7) : a % 3 == 1 ? 0xF100 | (a & 7) : 0x0000;
    bytes.push_back(std::uint8_t(word));
    bytes.push_back(std::uint8_t(word >> 8));
  }
  return bytes;
}
constexpr int kPasses = 3000;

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
    const std::vector<std::uint8_t> program = Program();
    const std::string path = std::string(TARLIN_DIST_DIR) + "/Devices/Orvo.so";
    if (!Library.Open(path, error) || (Data = Library.CreateProcessor("Orvo", "bench", error)) == nullptr ||
        !simrun::LoadBytes(*simrun::FindCodeMemory(*Data), 0, program.data(), program.size(), error)) {
      std::fprintf(stderr, "orvo_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Cpu() { Data->Processor->Release(); }

  // Power-on starts each pass at word 0; the data bytes change, the instructions do not.
  std::uint64_t RunOnce(cpu::IBeforeExecute* hook) {
    std::uint64_t n = 0;
    Data->BeforeExecute = hook;
    for (int i = 0; i < kPasses; ++i) {
      Data->Processor->PowerOn();
      Data->Processor->Run();
      n += Data->Instructions;
    }
    Data->BeforeExecute = nullptr;
    return n;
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

void BM_OrvoNoHook(benchmark::State& state) { Measure(state, "Orvo, no hook", nullptr); }

void BM_OrvoTrivialHook(benchmark::State& state) {
  TrivialHook hook;
  Measure(state, "Orvo, trivial hook", &hook);
}

BENCHMARK(BM_OrvoNoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrvoTrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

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
