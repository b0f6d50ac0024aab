// Assembling a generated source of label and data lines with AsmBlank, in process: lines per
// second for 100 000 and 200 000 lines (the time must grow near-linearly).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/engine/assemble_api.h"
#include "asm/engine/tolm_dll.h"

namespace {

int g_errors = 0;
void CountErrors(int kind, int, int, const char*) {
  if (kind == 1) ++g_errors;
}

// n lines: labels with a code byte, symbols defined by expressions over labels (half of them
// forward references), a macro call now and then, and the location counter.
std::string Generate(int n) {
  std::string s = "m macro a\n a\n nop\nendm\n";
  for (int i = 0; i < n; i += 4) {
    const std::string k = std::to_string(i);
    s += "l" + k + ": nop\n";
    s += "x" + k + " = l" + k + " + " + std::to_string(i % 7) + " * 2\n";
    s += "f" + k + " = l" + std::to_string(i + 4) + " - l" + k + "\n";
    s += (i % 40 == 0) ? " m stop\n" : "y" + k + " = $ - x" + k + "\n";
  }
  s += "l" + std::to_string(n) + ": stop\n";
  return s;
}

void BM_AssembleBlank(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string dir = "/tmp/asm_bench_" + std::to_string(getpid());
  std::error_code ec;
  if (!std::filesystem::create_directories(dir, ec) && ec) {
    state.SkipWithError("cannot make the scratch folder");
    return;
  }
  const std::string src = dir + "/gen.asm";
  {
    std::ofstream out(src);
    out << Generate(n);
  }
  Tolm::CDll plugin;
  plugin.Load(Tolm::CString((std::string(TARLIN_DIST_DIR) + "/AsmBlank.so").c_str()));
  auto assemble = reinterpret_cast<AssembleProc>(plugin.GetProc(TARLIN_ASSEMBLE_EXPORT));
  std::vector<char*> argv = {const_cast<char*>(src.c_str())};
  for (auto _ : state) {
    g_errors = 0;
    const bool ok = assemble(1, argv.data(), "", "English", CountErrors, 0, 0);
    if (!ok || g_errors) state.SkipWithError("the generated source did not assemble");
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["lines"] = n;
  if (std::filesystem::remove_all(dir, ec) == static_cast<std::uintmax_t>(-1) || ec)
    state.SkipWithError("cannot remove the scratch folder");
}
BENCHMARK(BM_AssembleBlank)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
