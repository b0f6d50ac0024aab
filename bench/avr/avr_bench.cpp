// Instructions per second of CpuDazaze (through the plug-in boundary, as simrun drives
// it) without a hook, with a trivial hook and with a host-like hook, of Cpu2313 without a
// hook, of both without a hook with interrupts enabled (none requested), and of simavr's
// attiny2313 core stepped one instruction per avr_run call, on the same program. Prints the ratios at the end.
// AVR_BENCH_DEVICES names another folder of plug-ins (an older build, to compare in one run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/common/pin.h"
#include "tools/dev/simrun/plugin_host.h"

extern "C" {
#include <sim_avr.h>
}

namespace {

// Two nested loops of 256 x 256 turns over arithmetic, logic, a store and a load, then
// an unknown instruction (0x0001), which ends the model's run.
const std::vector<std::uint16_t> Program = {
    0xED0F,  // 0  ldi r16, 0xDF
    0xBF0D,  // 1  out SPL, r16
    0xE040,  // 2  ldi r20, 0
    0xE050,  // 3  outer: ldi r21, 0
    0x0E05,  // 4  inner: add r0, r21
    0x2410,  // 5  eor r1, r0
    0x9426,  // 6  lsr r2
    0xE6A0,  // 7  ldi r26, 0x60
    0xE0B0,  // 8  ldi r27, 0
    0x920D,  // 9  st X+, r0
    0x903E,  // 10 ld r3, -X
    0x9443,  // 11 inc r4
    0x955A,  // 12 dec r21
    0xF7B1,  // 13 brne inner (-10)
    0x954A,  // 14 dec r20
    0xF799,  // 15 brne outer (-13)
    0x0001,  // 16 end
};
constexpr unsigned EndWord = 16;
constexpr unsigned Sei = 0x9478;  // in place of word 2 (r20 is 0 at the start anyway)

class TrivialHook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  bool BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) override { return false; }
};

// What a host does per instruction: time, call depth and a breakpoint look-up.
class HostHook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  double Time = 0, Period = 0.1;
  int Depth = 0;
  const std::uint16_t* Pc = nullptr;
  const void* Breaks[1024] = {};
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned cycles) override {
    if (kind != cpu::KindRunEntry) Time += cycles * Period;
    if (kind == cpu::KindCall || kind == cpu::KindInterrupt) ++Depth;
    if (kind == cpu::KindReturn || kind == cpu::KindReturnInterrupt) --Depth;
    return Breaks[*Pc & 1023] != nullptr;
  }
};

struct Dazaze {
  simrun::PluginLibrary Library;
  cpu::CProcessorData* Cpu = nullptr;
  std::uint16_t* Pc = nullptr;

  explicit Dazaze(const char* type = "CpuDazaze", bool interrupts = false) {
    std::string error;
    const char* folder = std::getenv("AVR_BENCH_DEVICES");
    const std::string path =
        (folder != nullptr ? std::string(folder) : std::string(TARLIN_DIST_DIR) + "/Devices") + "/" + type + ".so";
    if (!Library.Open(path, error) || (Cpu = Library.CreateProcessor(type, "bench", error)) == nullptr) {
      std::fprintf(stderr, "avr_bench: %s\n", error.c_str());
      std::exit(1);
    }
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> program = Program;
    if (interrupts) program[2] = Sei;
    for (std::uint16_t w : program) {
      bytes.push_back(static_cast<std::uint8_t>(w));
      bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    if (!simrun::LoadBytes(*simrun::FindCodeMemory(*Cpu), 0, bytes.data(), bytes.size(), error)) std::exit(1);
    Pc = static_cast<std::uint16_t*>(simrun::FindResource(*Cpu, "PC")->ReadValue);
  }
  ~Dazaze() { Cpu->Processor->Release(); }

  std::uint64_t RunOnce() {
    Cpu->Processor->PowerOn();
    Cpu->Processor->Run();
    if (*Pc != EndWord) std::exit(2);
    return Cpu->Instructions;
  }
};

void Measure(benchmark::State& state, Dazaze& cpu) {
  std::uint64_t total = 0;
  for (auto _ : state) total += cpu.RunOnce();
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
}

void BM_CpuDazaze_NoHook(benchmark::State& state) {
  Dazaze cpu;
  Measure(state, cpu);
}
BENCHMARK(BM_CpuDazaze_NoHook)->Unit(benchmark::kMillisecond);

void BM_CpuDazaze_TrivialHook(benchmark::State& state) {
  Dazaze cpu;
  TrivialHook hook;
  cpu.Cpu->BeforeExecute = &hook;
  Measure(state, cpu);
  cpu.Cpu->BeforeExecute = nullptr;
}
BENCHMARK(BM_CpuDazaze_TrivialHook)->Unit(benchmark::kMillisecond);

void BM_CpuDazaze_HostHook(benchmark::State& state) {
  Dazaze cpu;
  HostHook hook;
  hook.Pc = cpu.Pc;
  cpu.Cpu->BeforeExecute = &hook;
  Measure(state, cpu);
  cpu.Cpu->BeforeExecute = nullptr;
}
BENCHMARK(BM_CpuDazaze_HostHook)->Unit(benchmark::kMillisecond);

void BM_Cpu2313_NoHook(benchmark::State& state) {
  Dazaze cpu("Cpu2313");
  Measure(state, cpu);
}
BENCHMARK(BM_Cpu2313_NoHook)->Unit(benchmark::kMillisecond);

void BM_CpuDazaze_NoHook_IOn(benchmark::State& state) {
  Dazaze cpu("CpuDazaze", true);
  Measure(state, cpu);
}
BENCHMARK(BM_CpuDazaze_NoHook_IOn)->Unit(benchmark::kMillisecond);

void BM_Cpu2313_NoHook_IOn(benchmark::State& state) {
  Dazaze cpu("Cpu2313", true);
  Measure(state, cpu);
}
BENCHMARK(BM_Cpu2313_NoHook_IOn)->Unit(benchmark::kMillisecond);

void BM_Simavr_Step(benchmark::State& state) {
  avr_t* avr = avr_make_mcu_by_name("attiny2313");
  if (avr == nullptr) {
    state.SkipWithError("simavr has no attiny2313 core");
    return;
  }
  avr_init(avr);
  avr->log = 0;
  std::uint64_t total = 0;
  for (auto _ : state) {
    avr_reset(avr);
    for (std::size_t i = 0; i < Program.size(); ++i) {
      avr->flash[2 * i] = static_cast<std::uint8_t>(Program[i]);
      avr->flash[2 * i + 1] = static_cast<std::uint8_t>(Program[i] >> 8);
    }
    std::uint64_t n = 0;
    while (avr->pc != 2 * EndWord) {
      avr_run(avr);
      ++n;
    }
    total += n;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  avr_terminate(avr);
}
BENCHMARK(BM_Simavr_Step)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each AVR variant's speed as a multiple of simavr's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Speed;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) Speed[run.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  pbench::PinToOneProcessor();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double simavr = reporter.Speed.count("BM_Simavr_Step") ? reporter.Speed["BM_Simavr_Step"] : 0;
  if (simavr > 0) {
    for (const auto& [name, speed] : reporter.Speed)
      std::printf("%-28s %8.1f M instructions/s  %5.2f x simavr\n", name.c_str(), speed / 1e6, speed / simavr);
  }
  benchmark::Shutdown();
  return 0;
}
