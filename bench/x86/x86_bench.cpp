// Instructions per second of Cpu80x86, Cpu8086 and libx86emu on the same compute-bound
// program until its HLT, run freely (no per-instruction hook) and single-stepped (the
// models one instruction per run through a hook that ends the run after it, libx86emu one
// instruction per x86emu_run call), and the models' speeds as ratios of libx86emu's in the
// same mode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/common/pin.h"
#include "plugin/unknown.h"
#include "simulators/Cpu8086/cpu8086.h"
#include "simulators/Cpu80x86/cpu80x86.h"
#include "simulators/Cpu80x86/tests/tools.h"
#include "simulators/Cpu80x86/tests/x86emu_ref.h"

namespace {

// Arithmetic, logic, memory operands, a shift, a call and two loops: instructions both
// models have, with word immediates for the logic (the 8086 model has no byte form).
const char* const Program = R"(
  mov sp, 0F000h
  mov dx, 100
outer:
  mov cx, 1000
  mov si, 2000h
  xor ax, ax
inner:
  add ax, cx
  xor ax, strict word 5A5Ah
  mov [si], ax
  add si, 2
  and si, strict word 3FFFh
  adc bx, [si+4]
  shl bx, 1
  cmp ax, bx
  jb .skip
  inc di
.skip:
  loop inner
  call mix
  dec dx
  jnz outer
  hlt
mix:
  xchg ax, bx
  sub ax, di
  ret
)";

const std::vector<std::uint8_t>& Image() {
  static const std::vector<std::uint8_t> image = x86test::Assemble(Program);
  return image;
}

void Rate(benchmark::State& state, std::uint64_t instructions) {
  state.counters["ips"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// A model with the program loaded, made as the factory makes it.
template <class Cpu>
Cpu* NewModel() {
  auto* cpu = new Cpu("bench");
  cpu->InitCore();
  std::memcpy(cpu->Memory(), Image().data(), Image().size());
  return cpu;
}

// Lets one instruction through per run: the call at the run's entry passes, the next one
// ends the run.
class StepHook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  bool BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) override { return Left-- <= 0; }
  int Left = 0;
};

// From power-on to the HLT, which neither model knows: one free run, or one run per
// instruction until a run executes none.
template <class Cpu, bool Single>
void Model(benchmark::State& state) {
  if (Image().empty()) return state.SkipWithError("nasm is not installed");
  Cpu* cpu = NewModel<Cpu>();
  StepHook hook;
  std::uint64_t total = 0;
  for (auto _ : state) {
    cpu->PowerOn();
    if constexpr (Single) {
      cpu->Data.BeforeExecute = &hook;
      for (std::uint64_t before = ~std::uint64_t{0}; cpu->Data.Instructions != before;) {
        before = cpu->Data.Instructions;
        hook.Left = 1;
        cpu->Run();
      }
      cpu->Data.BeforeExecute = nullptr;
    } else {
      cpu->Run();
    }
    total += cpu->Data.Instructions;
  }
  Rate(state, total);
  cpu->Release();
}

// libx86emu until the HLT: in one x86emu_run call, or one instruction per call.
template <bool Single>
void LibX86emu(benchmark::State& state) {
  if (Image().empty()) return state.SkipWithError("nasm is not installed");
  x86test::Reference ref;
  std::memcpy(ref.Mem, Image().data(), Image().size());
  std::uint64_t total = 0;
  for (auto _ : state) {
    ref.Set({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0002});
    ref.Emu->x86.mode &= ~0x80u;  // not halted
    const std::uint64_t before = ref.Emu->x86.R_TSC;
    if constexpr (Single) {
      while ((ref.Emu->x86.mode & 0x80u) == 0) ref.Step();
    } else {
      x86emu_run(ref.Emu, 0);
    }
    total += ref.Emu->x86.R_TSC - before;
  }
  Rate(state, total);
}

// The benchmarks, by mode; libx86emu's of each mode is the base of its ratios.
struct Case {
  const char* Name;
  void (*Body)(benchmark::State&);
};
const Case Cases[] = {
    {"Cpu80x86Run", &Model<x86sim::Cpu80x86, false>},
    {"Cpu8086Run", &Model<cpu8086::CProcessor, false>},
    {"LibX86emuRun", &LibX86emu<false>},
    {"Cpu80x86Step", &Model<x86sim::Cpu80x86, true>},
    {"Cpu8086Step", &Model<cpu8086::CProcessor, true>},
    {"LibX86emuStep", &LibX86emu<true>},
};

// Notes each run's instructions per second, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Ips;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("ips");
      if (it != r.counters.end()) Ips[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  pbench::PinToOneProcessor();
  for (const Case& c : Cases) benchmark::RegisterBenchmark(c.Name, c.Body)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\ninstructions per second (millions) and ratio to libx86emu in the same mode:\n");
  for (const char* mode : {"Run", "Step"}) {
    double base = 0;
    for (const auto& [name, ips] : reporter.Ips)
      if (name.rfind(std::string("LibX86emu") + mode, 0) == 0) base = ips;
    for (const auto& [name, ips] : reporter.Ips)
      if (name.find(mode) != std::string::npos)
        std::printf("  %-32s %8.1f  %5.2fx\n", name.c_str(), ips / 1e6, base > 0 ? ips / base : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
