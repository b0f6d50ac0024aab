// Speed of Cpu8051.so against s51 (ucsim) on the same compute-bound program (loop.asm:
// arithmetic, internal and external memory, a code table and branches, about 78 million
// instructions). Cpu8051 runs in process through simrun's host, without a hook, with a
// trivial hook and with a hook doing a host's per-instruction work; s51 runs the same
// image for the same number of instructions. Prints instructions per second and ratios.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/common/plugin_bench.h"
#include "simulators/Cpu8051/tests/ucsim.h"

namespace {

// loop.asm as assembled by sdas8051.
const std::vector<std::uint8_t> kProgram = {0x75, 0x81, 0x60, 0x7F, 0x60, 0x7E, 0x00, 0x7D, 0x00, 0x90, 0x01, 0x00,
                                            0xED, 0x2E, 0x78, 0x30, 0x66, 0xF6, 0xF0, 0xA3, 0x54, 0x07, 0x83, 0x3F,
                                            0x50, 0x02, 0x05, 0x31, 0xDD, 0xEE, 0xDE, 0xE7, 0xDF, 0xE3, 0xA5};

pbench::PluginCpu& TheCpu() {
  static pbench::PluginCpu cpu("Cpu8051.so", "Cpu8051", {{0, kProgram}});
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
  using namespace cpu8051::test;
  const std::string s51 = findProgram("s51");
  if (s51.empty()) {
    state.SkipWithError("s51 not installed (package sdcc-ucsim)");
    return;
  }
  if (pbench::InstructionsPerRun() == 0) pbench::InstructionsPerRun() = TheCpu().RunOnce(nullptr);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("cpu8051-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string image = (dir / "loop.ihx").string();
  {
    std::string hexText;
    static const char* d = "0123456789ABCDEF";
    std::uint8_t sum = std::uint8_t(kProgram.size());
    hexText += ':';
    auto put = [&](std::uint8_t b) {
      hexText += d[b >> 4];
      hexText += d[b & 15];
    };
    put(std::uint8_t(kProgram.size()));
    put(0);
    put(0);
    put(0);
    for (std::uint8_t b : kProgram) put(b), sum = std::uint8_t(sum + b);
    put(std::uint8_t(-sum));
    hexText += "\n:00000001FF\n";
    writeFile(image, hexText);
  }
  auto timeRun = [&](std::uint64_t steps) {
    const std::string cmd = (dir / ("run" + std::to_string(steps) + ".cmd")).string();
    writeFile(cmd, "step " + std::to_string(steps) + "\nquit\n");
    const auto start = std::chrono::steady_clock::now();
    runProgram({s51, "-t", "51", "-b", image}, cmd, (dir / "out.txt").string(), true);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double seconds = 0;
  std::uint64_t total = 0;
  for (auto _ : state) {
    const double startup = timeRun(1);
    const double t = timeRun(pbench::InstructionsPerRun()) - startup;
    state.SetIterationTime(t);
    seconds += t;
    total += pbench::InstructionsPerRun();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  pbench::Rates()["s51"] = double(total) / seconds;
  fs::remove_all(dir);
}

BENCHMARK(BM_Cpu8051NoHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051HostHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_S51)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return pbench::Main(argc, argv, "s51"); }
