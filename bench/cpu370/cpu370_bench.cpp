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

#include "bench/common/plugin_bench.h"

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

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("Cpu370.so", "Cpu370", {{0x2000, kProgram}});
  return cpu;
}

void BM_Cpu370NoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "Cpu370, no hook", nullptr); }

void BM_Cpu370TrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "Cpu370, trivial hook", &hook);
}

BENCHMARK(BM_Cpu370NoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cpu370TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv); }
