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

#include "bench/common/plugin_bench.h"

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

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("CpuArm7.so", "CpuArm7", {{0, Program()}});
  return cpu;
}

void BM_CpuArm7NoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "CpuArm7, no hook", nullptr); }

void BM_CpuArm7TrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "CpuArm7, trivial hook", &hook);
}

BENCHMARK(BM_CpuArm7NoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpuArm7TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv); }
