// Speed of Cpu8051.so against s51 (ucsim) on the same compute-bound program (loop.asm:
// arithmetic, internal and external memory, a code table and branches, about 78 million
// instructions). Cpu8051 runs in process through simrun's host, without a hook, with a
// trivial hook and with a hook doing a host's per-instruction work; s51 runs the same
// image for the same number of instructions. Prints instructions per second and ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/common/ucsim_bench.h"

namespace {

// loop.asm as assembled by sdas8051.
const std::vector<std::uint8_t> kProgram = {0x75, 0x81, 0x60, 0x7F, 0x60, 0x7E, 0x00, 0x7D, 0x00, 0x90, 0x01, 0x00,
                                            0xED, 0x2E, 0x78, 0x30, 0x66, 0xF6, 0xF0, 0xA3, 0x54, 0x07, 0x83, 0x3F,
                                            0x50, 0x02, 0x05, 0x31, 0xDD, 0xEE, 0xDE, 0xE7, 0xDF, 0xE3, 0xA5};

const pbench::Image kImage = {{0, kProgram}};

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("Cpu8051.so", "Cpu8051", kImage);
  return cpu;
}

void BM_Cpu8051NoHook(benchmark::State& state) { pbench::Measure(state, TheCpu(), "Cpu8051, no hook", nullptr); }

void BM_Cpu8051TrivialHook(benchmark::State& state) {
  pbench::TrivialHook hook;
  pbench::Measure(state, TheCpu(), "Cpu8051, trivial hook", &hook);
}

void BM_Cpu8051HostHook(benchmark::State& state) {
  pbench::HostHook hook;
  hook.Ip = simrun::FindResource(*TheCpu().Data, "PC");
  pbench::Measure(state, TheCpu(), "Cpu8051, host-like hook", &hook);
}

// s51 runs the same image for the same number of instructions; its start-up (a run of
// one instruction) is measured apart and taken off.
void BM_S51(benchmark::State& state) {
  pbench::MeasureUcsim(state, TheCpu(), kImage, {"s51", {"-t", "51"}, "", "cpu8051-bench-"});
}

BENCHMARK(BM_Cpu8051NoHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051HostHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_S51)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv, "s51"); }
