// The pieces every processor benchmark shares: a processor plug-in of the start folder run
// in process through simrun's host on a program image, the hooks it is measured with, the
// measurement loop and the report of instructions per second (and ratios to an outside
// simulator measured in the same run).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/pin.h"
#include "tools/dev/simrun/plugin_host.h"

namespace pbench {

// A hook that lets every instruction run: the cost of the call alone.
class TrivialHook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  bool BeforeExecute(cpu::CMemoryData*, unsigned, unsigned) override { return false; }
};

// The per-instruction work of a host: time, catching up others, call depth, breakpoints.
// The program counter (Ip) is read as an Address; its level in the breakpoint table is
// the byte at LevelShift.
template <class Address = std::uint16_t, unsigned LevelShift = 8>
class HostHookOf final : public CUnknown<cpu::IBeforeExecute> {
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
    const std::uint32_t ip = *static_cast<const Address*>(Ip->ReadValue);
    const void* const* level = Breaks[(ip >> LevelShift) & 0xFF];
    return level != nullptr && level[ip & 0xFF] != nullptr;
  }
};
using HostHook = HostHookOf<>;

// Bytes of a program image and the code-memory address they go to.
using Image = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

// One processor of a plug-in in Devices/, with the image in its code memory. Each run
// starts from power-on and ends where the program stops the processor.
class PluginCpu {
 public:
  PluginCpu(const std::string& plugin, const std::string& type, const Image& image) {
    std::string error;
    const std::string path = std::string(TARLIN_DIST_DIR) + "/Devices/" + plugin;
    bool ok = Library.Open(path, error) && (Data = Library.CreateProcessor(type, "bench", error)) != nullptr;
    for (const auto& [address, bytes] : image)
      ok = ok && simrun::LoadBytes(*simrun::FindCodeMemory(*Data), address, bytes.data(), bytes.size(), error);
    if (!ok) {
      std::fprintf(stderr, "%s: %s\n", plugin.c_str(), error.c_str());
      std::exit(1);
    }
  }
  ~PluginCpu() { Data->Processor->Release(); }

  // Instructions of Passes runs from power-on (a program too short to time alone is run
  // several times).
  std::uint64_t RunOnce(cpu::IBeforeExecute* hook) {
    std::uint64_t n = 0;
    Data->BeforeExecute = hook;
    for (int i = 0; i < Passes; ++i) {
      Data->Processor->PowerOn();
      Data->Processor->Run();
      n += Data->Instructions;
    }
    Data->BeforeExecute = nullptr;
    return n;
  }

  int Passes = 1;

  simrun::PluginLibrary Library;
  cpu::CProcessorData* Data = nullptr;
};

// Instructions per second by measurement, and the instructions of one run.
inline std::map<std::string, double>& Rates() {
  static std::map<std::string, double> rates;
  return rates;
}
inline std::uint64_t& InstructionsPerRun() {
  static std::uint64_t n = 0;
  return n;
}

inline void Measure(benchmark::State& state, PluginCpu& cpu, const std::string& name, cpu::IBeforeExecute* hook) {
  std::uint64_t total = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t n = cpu.RunOnce(hook);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += n;
    InstructionsPerRun() = n;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  Rates()[name] = double(total) / seconds;
}

// Runs the registered benchmarks and prints the rates; with peers' names, also each rate
// as a multiple of each peer's.
inline int Main(int argc, char** argv, const std::vector<std::string>& peers = {}) {
  PinToOneProcessor();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nInstructions per run: %llu\n", static_cast<unsigned long long>(InstructionsPerRun()));
  auto& rates = Rates();
  for (const auto& [name, rate] : rates) std::printf("%-26s %8.1f million instructions/s\n", name.c_str(), rate / 1e6);
  for (const std::string& peer : peers)
    if (rates.count(peer) && rates[peer] > 0)
      for (const auto& [name, rate] : rates)
        if (name != peer) std::printf("%-26s %8.1f x %s\n", name.c_str(), rate / rates[peer], peer.c_str());
  return 0;
}
inline int Main(int argc, char** argv, const std::string& peer) {
  return Main(argc, argv, std::vector<std::string>{peer});
}

}  // namespace pbench
