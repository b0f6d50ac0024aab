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

#include "bench/common/plugin_bench.h"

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

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("Cpu17C4x.so", "Cpu17C4x", {});
  static const bool loaded = [] {
    // Code memory holds 16-bit words.
    auto* code = static_cast<std::uint16_t*>(simrun::FindCodeMemory(*cpu.Data)->WriteValue);
    std::size_t i = 0;
    for (std::uint16_t w : kProgram) code[i++] = w;
    return true;
  }();
  (void)loaded;
  return cpu;
}

void BM_Cpu17C4xNoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "Cpu17C4x, no hook", nullptr); }

void BM_Cpu17C4xTrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "Cpu17C4x, trivial hook", &hook);
}

BENCHMARK(BM_Cpu17C4xNoHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cpu17C4xTrivialHook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv); }
