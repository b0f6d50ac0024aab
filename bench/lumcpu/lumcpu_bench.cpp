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

#include "bench/common/plugin_bench.h"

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

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("Lumcpu.so", "Lumcpu", {{0, kProgram}});
  return cpu;
}

void BM_LumcpuNoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "Lumcpu, no hook", nullptr); }

void BM_LumcpuTrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "Lumcpu, trivial hook", &hook);
}

BENCHMARK(BM_LumcpuNoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LumcpuTrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv); }
