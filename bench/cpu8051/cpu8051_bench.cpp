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

#include "simulators/Cpu8051/tests/ucsim.h"
#include "tools/dev/simrun/plugin_host.h"

namespace {

// loop.asm as assembled by sdas8051.
const std::vector<std::uint8_t> kProgram = {
    0x75, 0x81, 0x60, 0x7F, 0x60, 0x7E, 0x00, 0x7D, 0x00, 0x90, 0x01, 0x00, 0xED, 0x2E, 0x78, 0x30, 0x66,
    0xF6, 0xF0, 0xA3, 0x54, 0x07, 0x83, 0x3F, 0x50, 0x02, 0x05, 0x31, 0xDD, 0xEE, 0xDE, 0xE7, 0xDF, 0xE3, 0xA5};

std::map<std::string, double> gRate;  // instructions per second by measurement
std::uint64_t gInstructions = 0;      // of one run of the program

class TrivialHook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  bool BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) override { return false; }
};

// The per-instruction work of a host: time, catching up others, call depth, breakpoints.
class HostHook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  double Time = 0, Period = 1.0 / 12.0, OthersTime = 1e300;
  int Depth = 0;
  dev::CResourceData* Ip = nullptr;
  const void* const* Breaks[256] = {};
  std::uint64_t CatchUps = 0;
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned cycles) override {
    if (kind != cpu::KindRunEntry) Time += cycles * Period;
    if (Time > OthersTime) ++CatchUps;
    if (kind == cpu::KindCall || kind == cpu::KindInterrupt) ++Depth;
    if (kind == cpu::KindReturn || kind == cpu::KindReturnInterrupt) --Depth;
    const std::uint32_t ip = *static_cast<const std::uint16_t*>(Ip->ReadValue);
    const void* const* level = Breaks[(ip >> 8) & 0xFF];
    return level != nullptr && level[ip & 0xFF] != nullptr;
  }
};

struct Cpu {
  simrun::PluginLibrary Library;
  cpu::CProcessorData* Data = nullptr;

  Cpu() {
    std::string error;
    const std::string path = std::string(TARLIN_DIST_DIR) + "/Devices/Cpu8051.so";
    if (!Library.Open(path, error) || (Data = Library.CreateProcessor("Cpu8051", "bench", error)) == nullptr ||
        !simrun::LoadBytes(*simrun::FindCodeMemory(*Data), 0, kProgram.data(), kProgram.size(), error)) {
      std::fprintf(stderr, "cpu8051_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Cpu() { Data->Processor->Release(); }

  std::uint64_t RunOnce(cpu::IBeforeExecute* hook) {
    Data->Processor->PowerOn();
    Data->BeforeExecute = hook;
    Data->Processor->Run();  // ends on the A5h at the end of the program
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

void BM_Cpu8051NoHook(benchmark::State& state) { Measure(state, "Cpu8051, no hook", nullptr); }

void BM_Cpu8051TrivialHook(benchmark::State& state) {
  TrivialHook hook;
  Measure(state, "Cpu8051, trivial hook", &hook);
}

void BM_Cpu8051HostHook(benchmark::State& state) {
  HostHook hook;
  hook.Ip = simrun::FindResource(*TheCpu().Data, "PC");
  Measure(state, "Cpu8051, host-like hook", &hook);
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
  if (gInstructions == 0) TheCpu().RunOnce(nullptr), gInstructions = TheCpu().Data->Instructions;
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
    const double t = timeRun(gInstructions) - startup;
    state.SetIterationTime(t);
    seconds += t;
    total += gInstructions;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  gRate["s51"] = double(total) / seconds;
  fs::remove_all(dir);
}

BENCHMARK(BM_Cpu8051NoHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051TrivialHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cpu8051HostHook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_S51)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nInstructions per run: %llu\n", static_cast<unsigned long long>(gInstructions));
  for (const auto& [name, rate] : gRate) std::printf("%-26s %8.1f million instructions/s\n", name.c_str(), rate / 1e6);
  if (gRate.count("s51") && gRate["s51"] > 0)
    for (const auto& [name, rate] : gRate)
      if (name != "s51") std::printf("%-26s %8.1f x s51\n", name.c_str(), rate / gRate["s51"]);
  return 0;
}
