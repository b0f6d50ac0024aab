// Time of a whole lumcc compilation (analysis, semantic pass, code generation, listing,
// line records) of a generated 5 000-line source. Such a program is far larger than the
// processor's 255 bytes of code, so the code and data limits are lifted for the
// measurement; the goal is under one second per compilation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lumcc/compiler.h"

namespace {

// Globals, two small functions and a main of statements of every kind, one per line.
std::string Source(int lines) {
  std::string s =
      "unsigned char v0, v1, v2, v3, v4, v5, v6, v7;\nunsigned char t[8];\n"
      "unsigned char add(unsigned char a, unsigned char b) {\n  return a + b;\n}\n"
      "void main() {\n";
  for (int i = 6; i < lines - 1; ++i) {
    const std::string a = "v" + std::to_string(i % 8), b = "v" + std::to_string((i + 3) % 8);
    switch (i % 8) {
      case 0: s += "  " + a + " = " + b + " + " + std::to_string(i % 200) + ";\n"; break;
      case 1: s += "  " + a + " = (" + b + " ^ " + a + ") & 15;\n"; break;
      case 2: s += "  if (" + a + " < " + b + ") " + a + "++;\n"; break;
      case 3: s += "  t[" + std::to_string(i % 8) + "] += " + a + ";\n"; break;
      case 4: s += "  " + a + " = add(" + a + ", " + b + ");\n"; break;
      case 5: s += "  while (" + a + " != 0) " + a + " >>= 1;\n"; break;
      case 6: s += "  " + a + " = " + b + " * 3 == " + a + ";\n"; break;
      default: s += "  " + a + " <<= 2;\n"; break;
    }
  }
  return s + "}\n";
}

void BM_Compile5000Lines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lumcc_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "big.c").string();
  {
    std::ofstream out(source);
    out << Source(lines);
  }
  lumcc::COptions options;
  options.OutDir = dir.string();
  options.LibraryFolder = TARLIN_DIST_DIR;
  options.CodeLimit = 1u << 30;
  options.DataLimit = 1u << 30;
  lumcc::COutput output;
  for (auto _ : state) {
    std::ostringstream console;
    if (lumcc::Compile(source, (dir / "big.esi").string(), options, console, &output) != 0) {
      state.SkipWithError(console.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(output.Code.data());
  }
  state.counters["lines"] = lines;
  state.counters["code_bytes"] = static_cast<double>(output.Code.size());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_Compile5000Lines)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
