// Speed of CpuC54x.so: 40000 passes over the whole program memory, about 61 million
// instructions.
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

#include "bench/common/plugin_bench.h"

namespace {

// The whole program memory: groups of LD, ST, CMPM, BC (taken, to the next group member),
// MVMM and NOP. The model has no loop counter, so the program is one pass to the end of
// the program memory, where the fetch past it ends the run; a measurement repeats the pass.
std::vector<std::uint8_t> Program() {
  std::vector<std::uint8_t> bytes;
  for (unsigned a = 0; a < 2048; ++a) {
    static const unsigned kGroup[8] = {0x3060, 0x8C61, 0x6061, 0x0000, 0xF834, 0, 0xE712, 0xF495};
    const unsigned word = a % 8 == 5 ? a + 1 : kGroup[a % 8];
    bytes.push_back(std::uint8_t(word));
    bytes.push_back(std::uint8_t(word >> 8));
  }
  return bytes;
}
constexpr int kPasses = 40000;

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu& cpu = []() -> pbench::PluginCpu& {
    static pbench::PluginCpu c("CpuC54x.so", "CpuC54x", {{0, Program()}});
    c.Passes = kPasses;
    return c;
  }();
  return cpu;
}

void BM_CpuC54xNoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "CpuC54x, no hook", nullptr); }

void BM_CpuC54xTrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "CpuC54x, trivial hook", &hook);
}

BENCHMARK(BM_CpuC54xNoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpuC54xTrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv); }
