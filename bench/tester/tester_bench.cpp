// A packet of 50 small programs: how much of its time the packet run spends on its own work
// (listing, copying and deleting files, the project lists, the result folders and the
// report) rather than in the translators. The translators are the real assembler and linker
// of the start folder, run as child processes as the environment runs them; the programs
// are loaded and run by a target that costs nothing, since a 10-instruction program costs
// the simulator microseconds. The counter "overhead_pct" is the packet's own share.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "project/tester/packet.h"
#include "tools/dev/testsupport/childprocess.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

// Runs a program in a folder and waits for it; true on exit status 0. Its errors are shown.
bool RunIn(const std::string& folder, const std::vector<std::string>& args) {
  testsupport::ChildOptions options;
  options.Folder = folder;
  const testsupport::ChildResult r = testsupport::RunChild(args, options);
  std::fputs(r.Err.c_str(), stderr);
  return r.Ok();
}

class CBuildTarget final : public IPacketTarget {
 public:
  std::string Dist = TARLIN_DIST_DIR;
  std::vector<std::string> Files;
  std::string Project;
  Clock::duration ToolTime{};
  int Failures = 0;

  bool CheckProcessors() override { return true; }
  std::string ProcessorName() override { return "Cpu8051"; }
  std::string TranslatorCmd(const std::string&) override { return "asmcmd"; }
  std::string ProjectName() override { return Project; }
  void SetBatchMode(bool) override {}
  void SetTranslatorTimeout(int) override {}
  void NewProject(const std::string& name) override {
    Project = name;
    Files.clear();
  }
  void AddProjectFile(const std::string& file) override { Files.push_back(file); }
  void Build() override {
    const auto start = Clock::now();
    const fs::path source(Files.at(0));
    const std::string folder = source.parent_path().string(), name = source.stem().string();
    const bool ok = RunIn(folder, {Dist + "/asmcmd", "-L" + Dist + "/AsmCpu8051.so", source.filename().string()}) &&
                    RunIn(folder, {Dist + "/linkcmd", "-P" + name + ".esi", name + ".obj"});
    Failures += !ok;
    ToolTime += Clock::now() - start;
  }
  bool TranslatorTimedOut() override { return false; }
  void ClearTranslatorTimedOut() override {}
  int ErrorCount() override { return 0; }
  void ReLoad() override {}
  bool IsLoaded() override { return true; }
  int StopPoints() override { return 1; }
  int SetPoints() override { return 0; }
  int CheckPoints() override { return 1; }
  bool VerifyFailed() override { return false; }
  void ClearVerifyFailed() override {}
  bool DeviceError() override { return false; }
  void ClearDeviceError() override {}
  bool WaitForStopWithin(unsigned) override { return true; }
  void WaitForStop() override {}
  void Run() override {}
  void Stop() override {}
};

void BM_PacketOf50Programs(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("tester_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  for (const char* f : {"src", "work", "res/NotCompiled", "res/NotLoaded", "res/NotExecuted"})
    fs::create_directories(dir / f);
  const fs::path program = fs::path(TARLIN_SOURCE_DIR) / "examples/testing/programs/sum.asm";
  for (int i = 0; i < 50; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02d.asm", i);
    fs::copy_file(program, dir / "src" / name);
  }
  CBuildTarget target;
  CPacketTester tester(target);
  tester.StartDir = dir.string();
  tester.Settings = {"src/*.asm", "work", "res", "packet.txt", false, 10, 2, 1};
  Clock::duration total{};
  for (auto _ : state) {
    const auto start = Clock::now();
    tester.BeginVerify(1);
    tester.DoVerify();
    tester.EndVerify();
    total += Clock::now() - start;
  }
  if (target.Failures || tester.CountPassed != 50) state.SkipWithError("the tool chain did not build the programs");
  const double all = std::chrono::duration<double>(total).count();
  const double tools = std::chrono::duration<double>(target.ToolTime).count();
  state.counters["overhead_pct"] = all > 0 ? 100.0 * (all - tools) / all : 0;
  state.counters["overhead_ms_per_packet"] = 1000.0 * (all - tools) / double(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_PacketOf50Programs)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
