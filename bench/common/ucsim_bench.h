// A ucsim simulator (s51, shc08) measured against a processor plug-in: it runs the plug-in's
// image for the instructions of the plug-in's run, its start-up (a run of one step) measured
// apart and taken off, and its rate goes beside the plug-in's (plugin_bench.h).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/plugin_bench.h"
#include "simulators/Cpu8051/tests/ucsim.h"

namespace pbench {

// Intel HEX text of an image: one data record a piece (each under 256 bytes), then the
// end record.
inline std::string IntelHex(const Image& image) {
  static const char* d = "0123456789ABCDEF";
  std::string text;
  auto put = [&](std::uint8_t b) {
    text += d[b >> 4];
    text += d[b & 15];
  };
  for (const auto& [at, bytes] : image) {
    std::uint8_t sum = std::uint8_t(bytes.size() + (at >> 8) + (at & 0xFF));
    text += ':';
    put(std::uint8_t(bytes.size()));
    put(std::uint8_t(at >> 8));
    put(std::uint8_t(at));
    put(0);
    for (std::uint8_t b : bytes) put(b), sum = std::uint8_t(sum + b);
    put(std::uint8_t(-sum));
    text += '\n';
  }
  return text + ":00000001FF\n";
}

struct Ucsim {
  const char* Program;               // "s51": its name on PATH and its rate's
  std::vector<std::string> Options;  // before "-b <image>"
  const char* Reset;                 // script lines before "step <n>" that reset it, or ""
  const char* Folder;                // scratch folder name prefix
};

inline void MeasureUcsim(benchmark::State& state, PluginCpu& cpu, const Image& image, const Ucsim& sim) {
  using namespace cpu8051::test;
  const std::string program = findProgram(sim.Program);
  if (program.empty()) {
    state.SkipWithError((std::string(sim.Program) + " not installed (package sdcc-ucsim)").c_str());
    return;
  }
  if (InstructionsPerRun() == 0) InstructionsPerRun() = cpu.RunOnce(nullptr);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / (sim.Folder + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string hex = (dir / "loop.ihx").string();
  writeFile(hex, IntelHex(image));
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), sim.Options.begin(), sim.Options.end());
  argv.insert(argv.end(), {"-b", hex});
  auto timeRun = [&](std::uint64_t steps) {
    const std::string cmd = (dir / ("run" + std::to_string(steps) + ".cmd")).string();
    writeFile(cmd, sim.Reset + ("step " + std::to_string(steps) + "\nquit\n"));
    const auto start = std::chrono::steady_clock::now();
    runProgram(argv, cmd, (dir / "out.txt").string(), true);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double seconds = 0;
  std::uint64_t total = 0;
  for (auto _ : state) {
    const double startup = timeRun(1);
    const double t = timeRun(InstructionsPerRun()) - startup;
    state.SetIterationTime(t);
    seconds += t;
    total += InstructionsPerRun();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  Rates()[sim.Program] = double(total) / seconds;
  fs::remove_all(dir);
}

}  // namespace pbench
