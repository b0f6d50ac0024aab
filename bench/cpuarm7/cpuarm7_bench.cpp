// Speed of CpuArm7.so on a compute-bound loop of data processing, byte and block
// transfers and a conditional branch: 4 194 304 rounds of eight instructions, about 33.5
// million instructions, ending on a software interrupt (an unknown instruction here). The
// plug-in runs in process through simrun's host, without a hook and with a trivial hook.
// The figure stands against the goal of 100 million instructions per second without a hook.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/dev/simrun/plugin_host.h"

namespace {

std::vector<std::uint8_t> Program() {
  // clang-format off
  const std::uint32_t words[] = {
      0xE3A00B01,  // 100: mov r0, #400000h     the round counter
      0xE3A0C403,  // 104: mov r12, #300h       byte pointer
      0xE3A0B501,  // 108: mov r11, #400h       block pointer
      0xE0811000,  // 10C: add r1, r1, r0
      0xE0222181,  // 110: eor r2, r2, r1, lsl #3
      0xE5DC3005,  // 114: ldrb r3, [r12, #5]
      0xE5CC2006,  // 118: strb r2, [r12, #6]
      0xE88B000E,  // 11C: stmia r11, {r1, r2, r3}
      0xE89B0070,  // 120: ldmia r11, {r4, r5, r6}
      0xE2500001,  // 124: subs r0, r0, #1
      0x1AFFFFF8,  // 128: bne 10Ch
      0xEF000000,  // 12C: the end
  };
  // clang-format on
  std::vector<std::uint8_t> image(0x100 + sizeof words, 0);
  image[1] = 0x01;  // the reset word at 0: PC = 100h
  for (std::size_t i = 0; i < std::size(words); ++i)
    for (unsigned b = 0; b < 4; ++b) image[0x100 + 4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
  return image;
}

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
    const std::string path = std::string(TARLIN_DIST_DIR) + "/Devices/CpuArm7.so";
    const std::vector<std::uint8_t> program = Program();
    if (!Library.Open(path, error) || (Data = Library.CreateProcessor("CpuArm7", "bench", error)) == nullptr ||
        !simrun::LoadBytes(*simrun::FindCodeMemory(*Data), 0, program.data(), program.size(), error)) {
      std::fprintf(stderr, "cpuarm7_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Cpu() { Data->Processor->Release(); }

  // Power-on restarts the loop from the reset word, so every run repeats the same instructions.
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

void BM_CpuArm7NoHook(benchmark::State& state) { Measure(state, "CpuArm7, no hook", nullptr); }

void BM_CpuArm7TrivialHook(benchmark::State& state) {
  TrivialHook hook;
  Measure(state, "CpuArm7, trivial hook", &hook);
}

BENCHMARK(BM_CpuArm7NoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpuArm7TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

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
