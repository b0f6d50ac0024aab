// Tarlin itself, from the desktop's file to the test's end: rows of the benchmarks that run
// the program a user starts. build/dist/Tarlin in job mode loads a desktop from its file (the
// default desktop, from the start folder's template, with only a Cpu8051 on it, and
// examples/counter8051.TKD with its indicator linked to P1), builds the 8051 loop of
// userloop.h written for its own assembler, loads it and runs a test description to the
// loop's end, with and without 100 breakpoints the program never reaches. A row's rate is
// the difference of a long and a short run (start-up, build and load cancel out). Its
// reference, "simrun --free", is the plug-in's free run of the same loop as Tarlin built it
// (made endless), as the outside tool runs it; each round of a row runs it too, before and
// after its jobs, and the rounds' own ratios are printed (min / median / max): the machine's
// speed, which moves with its other load, then changes both sides of a ratio alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/userloop.h"
#include "tools/dev/scratch.h"
#include "tools/dev/testsupport/childprocess.h"

namespace pbench::tarlinjob {

namespace fs = std::filesystem;

// A test description that runs the program to done and checks R7 there.
inline std::string Tests() {
  return "Report = Report.txt\nStopOnError = false\nStatistics = false\nWatchReport = false\nShowReport = false\n\n"
         "[loop]\nCycles = 100000000\nCheckCycles = true\nSegment = 0\nOffset = " +
         std::to_string(pbench::kUserLoopDone) + "\n\n\n\n$cpu.Register.R7 hex: 00\n\n";
}

inline void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A scratch folder holding a copy of the start folder (the program writes its configuration
// there), the desktops and the sources.
struct UserFolder {
  fs::path Root, Program;
  UserFolder() {
    Root = devscratch::MakeFolder("tarlinjob");
    Program = Root / "dist";
    fs::copy(TARLIN_DIST_DIR, Program, fs::copy_options::recursive);
    for (const char* f : {"Tarlin.cfg", "Tarlin.log"}) fs::remove(Program / f);
    fs::copy_file(fs::path(TARLIN_SOURCE_DIR) / "examples/counter8051.TKD", Root / "counter8051.TKD");
    WriteFile(Root / "loop.tst", Tests());
  }
  bool Tarlin(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {(Program / "Tarlin").string(), "--job"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildOptions options;
    options.Folder = Root;
    options.DiscardOutput = true;
    options.Environment = {"QT_QPA_PLATFORM=offscreen"};
    return testsupport::RunChild(argv, options).Ok();
  }
  std::string Simrun(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {std::string(TARLIN_DIST_DIR) + "/../devbin/simrun",
                                     (Program / "Devices/Cpu8051.so").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildOptions options;
    options.Folder = Root;
    return testsupport::RunChild(argv, options).Out;
  }
  // Wall-clock seconds of a job that loads the desktop, builds source and runs the test,
  // or a negative number when the test did not pass.
  double Job(std::vector<std::string> desktop, const std::string& source) const {
    for (const char* a : {"--set-project", source.c_str(), "--set-tests", "loop.tst", "--testing"}) desktop.push_back(a);
    const auto start = std::chrono::steady_clock::now();
    if (!Tarlin(desktop)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Instructions from power-on to done of a built image, as simrun counts them (counted once
  // per image: every round builds the same).
  std::uint64_t Instructions(const std::string& esi) const {
    static std::map<std::string, std::uint64_t> counted;
    if (const auto it = counted.find(esi); it != counted.end()) return it->second;
    const std::string out = Simrun({esi, "-q", "--no-dump", "-n", "100000000000", "-u", std::to_string(pbench::kUserLoopDone)});
    unsigned long long n = 0;
    const std::size_t at = out.find("end: instructions ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "end: instructions %llu", &n);
    if (n != 0) counted[esi] = n;
    return n;
  }
};

inline const UserFolder& User() {
  static UserFolder folder;
  return folder;
}

// Outer turns (8 and 256) and passes of the short and the long run: the long one takes a few
// seconds, so that the jitter of a start (a few hundred milliseconds) weighs little.
inline constexpr unsigned kShort = 8, kLong = 0, kLongPasses = 4;

// Writes the short and the long program with `breakpoints` check points; their names.
inline std::pair<std::string, std::string> UserSources(unsigned breakpoints) {
  const std::string tag = std::to_string(breakpoints);
  const std::string shortName = "short" + tag + ".asm", longName = "long" + tag + ".asm";
  WriteFile(User().Root / shortName, pbench::UserLoop(kShort, breakpoints));
  WriteFile(User().Root / longName, pbench::UserLoop(kLong, breakpoints, false, kLongPasses));
  return {shortName, longName};
}

// The desktops: the default one with only the processor, and the example's.
inline const std::vector<std::string> kProcessorOnly = {"--default", "--processor", "Cpu8051", "--platform", "8051"};
inline const std::vector<std::string> kCounter8051 = {"--load", "counter8051.TKD"};

// The loop as Tarlin builds it, made endless (the long loop would end on its last
// instruction, a jump to itself, and a run of a set time would spend the rest of it there):
// the reference's image, built once; empty when Tarlin did not build it.
inline const std::string& EndlessImage() {
  static const std::string image = [] {
    WriteFile(User().Root / "endless.asm", pbench::UserLoop(kLong, 0, true));
    return User().Job(kProcessorOnly, "endless.asm") < 0 ? std::string() : std::string("endless.esi");
  }();
  return image;
}

// The plug-in's free run of the endless loop by simrun --free: instructions per second, or 0.
inline double FreeRate() {
  unsigned long long n = 0;
  double t = 0;
  if (EndlessImage().empty() ||
      !pbench::SimrunFree((User().Program / "Devices/Cpu8051.so").string(), EndlessImage(), User().Root.string(), n, t))
    return 0;
  return double(n) / t;
}

// Each Tarlin row's rounds: its rate over the free run's in the same round.
inline std::map<std::string, std::vector<double>>& RoundRatios() {
  static std::map<std::string, std::vector<double>> ratios;
  return ratios;
}

// One row: rounds of the short and the long job on `desktop` with `breakpoints` check points,
// each with a free run of the reference; the rate goes to rates[name] where given.
inline void MeasureTarlin(benchmark::State& state, const std::string& name, const std::vector<std::string>& desktop,
                          unsigned breakpoints, std::map<std::string, double>* rates = nullptr) {
  const auto [shortName, longName] = UserSources(breakpoints);
  double seconds = 0;
  std::uint64_t total = 0;
  for (auto _ : state) {
    // The free run before and after the jobs: the machine's speed drifts over seconds.
    const double before = FreeRate();
    const double a = User().Job(desktop, shortName), b = User().Job(desktop, longName);
    const double free = before > 0 ? (before + FreeRate()) / 2 : 0;
    if (a < 0 || b < 0 || free <= 0) {
      state.SkipWithError(free <= 0 ? "simrun printed no rate" : "the test did not pass");
      return;
    }
    auto esi = [](const std::string& source) { return source.substr(0, source.size() - 4) + ".esi"; };
    const std::uint64_t n = User().Instructions(esi(longName)) - User().Instructions(esi(shortName));
    state.SetIterationTime(b - a);
    seconds += b - a;
    total += n;
    RoundRatios()[name].push_back(double(n) / (b - a) / free);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  if (rates) (*rates)[name] = double(total) / seconds;
}

// The rounds' ratios of every row measured, min / median / max.
inline void PrintRoundRatios() {
  if (!RoundRatios().empty()) std::printf("\nEach round over the free run of the same round (min / median / max):\n");
  for (auto& [name, ratios] : RoundRatios()) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-32s %5.2f / %5.2f / %5.2f x simrun --free (%zu rounds)\n", name.c_str(), ratios.front(),
                ratios[ratios.size() / 2], ratios.back(), ratios.size());
  }
}

}  // namespace pbench::tarlinjob
