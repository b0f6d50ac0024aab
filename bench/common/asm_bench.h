// Our assembler and linker (asmcmd + linkcmd with a back end) against an outside pair on
// one generated source, all as child processes in one run (each pair starts its programs
// the same way), and the two assemblers alone. The time ratios theirs/ours are printed at
// the end: above 1 means we are faster.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/process_bench.h"
#include "bench/common/report_bench.h"

namespace pbench {

struct AsmRace {
  const char* Folder;  // scratch folder name prefix, e.g. "asm8051_bench_"
  // Writes the same program of `lines` lines for us ("ours.asm") and for them.
  void (*Generate)(int lines, std::string& ours, std::string& theirs);
  const char* TheirSource;                            // their source file, e.g. "theirs.s"
  const char* BackEnd;                                // our back end in the tools' folder, e.g. "AsmCpu8051.so"
  const char* Them;                                   // their part of the benchmarks' names: BM_<Them>AssembleAndLink
  std::vector<std::string> TheirAssemble, TheirLink;  // their two commands
  const char* TheirPair;                              // as messages name them, e.g. "sdas8051/sdld"
  const char* TheirAssembler;                         // e.g. "sdas8051"
  const char* Package;                                // where their tools come from, e.g. "Debian sdcc"
  const char* TheirPairRatio;                         // as the ratio names them, e.g. "sdas8051+sdld"
  // Their object file, whose size is printed beside ours.obj's; nullptr: no sizes.
  const char* TheirObject = nullptr;
};

namespace asmrace {

namespace fs = std::filesystem;

// TARLIN_BENCH_DIST names another folder of the tools (a copy of an earlier build), so the
// same benchmark compares the two builds.
inline const std::string& Dist() {
  static const std::string dist = std::getenv("TARLIN_BENCH_DIST") ? std::getenv("TARLIN_BENCH_DIST") : TARLIN_DIST_DIR;
  return dist;
}

// A scratch folder with the two generated sources.
inline fs::path Prepare(const AsmRace& race, int lines) {
  const fs::path dir = fs::temp_directory_path() / (race.Folder + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string ours, theirs;
  race.Generate(lines, ours, theirs);
  std::ofstream(dir / "ours.asm") << ours;
  std::ofstream(dir / race.TheirSource) << theirs;
  return dir;
}

inline std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

// Mean times of the four runs and the object sizes of the last ones.
struct Results {
  double Ours = 0, Theirs = 0, OursAsm = 0, TheirsAsm = 0;
  std::uintmax_t OurObject = 0, TheirObject = 0;
};

inline bool OurAssembler(const AsmRace& race, const fs::path& dir) {
  return RunQuiet({Dist() + "/asmcmd", "-E-", "-L" + Dist() + "/" + race.BackEnd, "ours.asm"}, dir);
}

inline void Register(const AsmRace& race, Results& results) {
  const std::string them = race.Them;
  benchmark::RegisterBenchmark(
      "BM_OursAssembleAndLink",
      [&race, &results](benchmark::State& state) {
        const int lines = static_cast<int>(state.range(0));
        const fs::path dir = Prepare(race, lines);
        if (!fs::exists(Dist() + "/linkcmd")) {
          state.SkipWithError("linkcmd is not built");
          return;
        }
        for (auto _ : state) {
          const bool ok = OurAssembler(race, dir) &&
                          RunQuiet({Dist() + "/linkcmd", "-E-", "-Pours.esi", "-HCODE=hex", "ours.obj"}, dir);
          if (!ok) state.SkipWithError("our tools failed on the generated source");
        }
        if (race.TheirObject != nullptr) results.OurObject = SizeOf(dir / "ours.obj");
        state.SetItemsProcessed(state.iterations() * lines);
        fs::remove_all(dir);
      })
      ->Arg(50000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + them + "AssembleAndLink").c_str(),
                               [&race, &results](benchmark::State& state) {
                                 const int lines = static_cast<int>(state.range(0));
                                 const std::string pair = race.TheirPair;
                                 if (!HaveTool(race.TheirAssemble[0].c_str()) || !HaveTool(race.TheirLink[0].c_str())) {
                                   state.SkipWithError((pair + " (" + race.Package + ") not installed").c_str());
                                   return;
                                 }
                                 const fs::path dir = Prepare(race, lines);
                                 for (auto _ : state) {
                                   const bool ok = RunQuiet(race.TheirAssemble, dir) && RunQuiet(race.TheirLink, dir);
                                   if (!ok) state.SkipWithError((pair + " failed on the generated source").c_str());
                                 }
                                 if (race.TheirObject != nullptr) results.TheirObject = SizeOf(dir / race.TheirObject);
                                 state.SetItemsProcessed(state.iterations() * lines);
                                 fs::remove_all(dir);
                               })
      ->Arg(50000)
      ->Unit(benchmark::kMillisecond);
  // The assemblers alone, without the linkers.
  benchmark::RegisterBenchmark("BM_OursAssembleOnly",
                               [&race](benchmark::State& state) {
                                 const int lines = static_cast<int>(state.range(0));
                                 const fs::path dir = Prepare(race, lines);
                                 for (auto _ : state)
                                   if (!OurAssembler(race, dir))
                                     state.SkipWithError("asmcmd failed on the generated source");
                                 state.SetItemsProcessed(state.iterations() * lines);
                                 fs::remove_all(dir);
                               })
      ->Arg(50000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + them + "AssembleOnly").c_str(),
                               [&race](benchmark::State& state) {
                                 const int lines = static_cast<int>(state.range(0));
                                 const std::string assembler = race.TheirAssembler;
                                 if (!HaveTool(race.TheirAssemble[0].c_str())) {
                                   state.SkipWithError((assembler + " (" + race.Package + ") not installed").c_str());
                                   return;
                                 }
                                 const fs::path dir = Prepare(race, lines);
                                 for (auto _ : state)
                                   if (!RunQuiet(race.TheirAssemble, dir))
                                     state.SkipWithError((assembler + " failed on the generated source").c_str());
                                 state.SetItemsProcessed(state.iterations() * lines);
                                 fs::remove_all(dir);
                               })
      ->Arg(50000)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace asmrace

// The benchmark's main: the four runs, then the ratios of the mean times (and the sizes
// of the two object files).
inline int RunAsmRace(int argc, char** argv, const AsmRace& race) {
  static asmrace::Results results;
  asmrace::Register(race, results);
  const std::string them = race.Them;
  return RunWithSummary(
      argc, argv,
      [them](const Run& r) {
        const double t = r.GetAdjustedRealTime();
        const std::string name = r.benchmark_name();
        const bool only = name.find("Only") != std::string::npos;
        if (name.find("Ours") != std::string::npos) (only ? results.OursAsm : results.Ours) = t;
        if (name.find(them) != std::string::npos) (only ? results.TheirsAsm : results.Theirs) = t;
      },
      [&race] {
        const asmrace::Results& r = results;
        if (r.Ours > 0 && r.Theirs > 0)
          std::printf("%s / asmcmd+linkcmd time ratio: %.2f (above 1: ours is faster)\n", race.TheirPairRatio,
                      r.Theirs / r.Ours);
        if (r.OursAsm > 0 && r.TheirsAsm > 0)
          std::printf("%s / asmcmd time ratio: %.2f\n", race.TheirAssembler, r.TheirsAsm / r.OursAsm);
        if (r.OurObject > 0 && r.TheirObject > 0)
          std::printf("object files: ours.obj %ju bytes, %s %ju bytes\n", r.OurObject, race.TheirObject, r.TheirObject);
      });
}

}  // namespace pbench
