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

#include "bench/common/plugin_bench.h"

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

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu& cpu = []() -> pbench::PluginCpu& {
    static pbench::PluginCpu c("Orvo.so", "Orvo", {{0, Program()}});
    c.Passes = kPasses;
    return c;
  }();
  return cpu;
}

void BM_OrvoNoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "Orvo, no hook", nullptr); }

void BM_OrvoTrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "Orvo, trivial hook", &hook);
}

BENCHMARK(BM_OrvoNoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrvoTrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv); }
