// Speed of Cpu68HC08.so against shc08 (ucsim) on the same compute-bound program
// (arithmetic, indexed stores and loads, read-modify-write on direct memory and branches,
// about 30 million instructions, ending on an unknown opcode). Cpu68HC08 runs in process
// through simrun's host, without a hook, with a trivial hook and with a hook doing a host's
// per-instruction work; shc08 runs the same image for the same number of instructions.
// Prints instructions per second and ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/common/ucsim_bench.h"

namespace {

// The program, at 8000h (the reset vector points there).
constexpr std::uint16_t kOrigin = 0x8000;
const std::vector<std::uint8_t> kProgram = {
    0x45, 0x02, 0x00,  // 8000 LDHX #0200h
    0x94,              // 8003 TXS
    0xA6, 0x00,        // 8004 LDA #0
    0x6E, 0x00, 0x80,  // 8006 MOV #0,80h    middle counter
    0x6E, 0x00, 0x81,  // 8009 MOV #0,81h    outer counter
    0x45, 0x01, 0x00,  // 800C LDHX #0100h   loop:
    0xAB, 0x03,        // 800F ADD #3        inner:
    0xF7,              // 8011 STA ,X
    0x48,              // 8012 LSLA
    0xE8, 0x01,        // 8013 EOR 1,X
    0xAF, 0x01,        // 8015 AIX #1
    0x3C, 0x82,        // 8017 INC 82h
    0x26, 0xF4,        // 8019 BNE inner
    0x3C, 0x80,        // 801B INC 80h
    0x26, 0xED,        // 801D BNE loop
    0x3C, 0x81,        // 801F INC 81h
    0xB6, 0x81,        // 8021 LDA 81h
    0xA1, 0x40,        // 8023 CMP #40h
    0x26, 0xE5,        // 8025 BNE loop
    0x32,              // 8027 (no instruction: the end)
};

const pbench::Image kImage = {{kOrigin, kProgram}, {0xFFFE, {kOrigin >> 8, kOrigin & 0xFF}}};

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("Cpu68HC08.so", "Cpu68HC08", kImage);
  return cpu;
}

void BM_Cpu68HC08NoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "Cpu68HC08, no hook", nullptr); }

void BM_Cpu68HC08TrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "Cpu68HC08, trivial hook", &hook);
}

void BM_Cpu68HC08HostHook(benchmark::State& state) {
  pbench::HostHook hook;
  hook.Period = 1.0 / 10.0;
  hook.Ip = simrun::FindResource(*TheCpu().Data, "PC");
  pbench::Measure(state, TheCpu(), "Cpu68HC08, host-like hook", &hook);
}

// shc08 runs the same image for the same number of instructions; its start-up (a run of
// one step, which only performs the reset) is measured apart and taken off.
void BM_Shc08(benchmark::State& state) {
  pbench::MeasureUcsim(state, TheCpu(), kImage, {"shc08", {}, "step\n", "cpu68hc08-bench-"});
}

BENCHMARK(BM_Cpu68HC08NoHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu68HC08TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu68HC08HostHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Shc08)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv, "shc08"); }
