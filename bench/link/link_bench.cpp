// Links N generated modules with 50 publics and 50 externals each (every external used by
// one 16-bit relocation), for N from 25 to 400: the time per symbol should stay flat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "link/tests/fixture.h"

namespace fs = std::filesystem;
using namespace linkfx;

namespace {

// Counts the publics and the externals separately, so a module holds 2 * kSymbols values.
constexpr int kSymbols = 50;

// The object files of an N-module program (made once per N); module m's externals are the
// publics of module m + 1.
struct Folders {
  std::vector<fs::path> made;
  ~Folders() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    for (const fs::path& p : made) fs::remove_all(p, ec);
  }
};

// The files are cached per N because the library may call a benchmark function several times while
// it settles the iteration count.
const std::vector<std::string>& Program(int n) {
  static std::map<int, std::vector<std::string>> made;
  static Folders folders;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  const fs::path dir = fs::temp_directory_path() / ("link_bench_" + std::to_string(getpid()) + "_" + std::to_string(n));
  fs::create_directories(dir);
  folders.made.push_back(dir);
  std::vector<std::string> files;
  for (int m = 0; m < n; ++m) {
    Module mod;
    Memory mem;
    mem.segments.emplace_back().name = "CODE";
    Segment code;
    code.name = "PROG";
    code.relocatable = true;
    Section s;
    s.data.assign(2 * kSymbols, 0);
    for (int i = 0; i < kSymbols; ++i) {
      Value& v = mod.values.emplace_back();
      v.name = "p" + std::to_string(m) + "_" + std::to_string(i);
      v.flags = 1 | 16;
      // Public i sits at byte 2 * i, up to 98 in the 100-byte section.
      v.first = static_cast<std::uint32_t>(2 * i);
    }
    for (int i = 0; i < kSymbols; ++i) {
      Value& v = mod.values.emplace_back();
      // The modulo closes the ring: with n = 25, module 24 refers to p0_*, so every external has a
      // matching public.
      v.name = "p" + std::to_string((m + 1) % n) + "_" + std::to_string(i);
      v.flags = 2 | 32;
      // Externals follow the publics in mod.values, so external i has index 50 + i; the publics
      // loop must run first.
      mod.scope.push_back(kSymbols + i);
      s.relocations.push_back({2, static_cast<std::uint32_t>(2 * i), 16, 0, 0, 0, 0, kSymbols + i});
    }
    code.sections.push_back(s);
    // Values 0 to 49, the publics, belong to this segment; the externals stay outside the range.
    code.valueFirst = 0;
    code.valueCount = kSymbols;
    mem.segments.push_back(code);
    mod.memories.push_back(mem);
    mod.source = "m" + std::to_string(m) + ".asm";
    files.push_back((dir / ("m" + std::to_string(m) + ".obj")).string());
    Write(mod, files.back());
  }
  // Goes last because BM_Link takes the folder from args[0], which must be an object file.
  files.push_back("-HCODE=hex");
  // Map nodes do not move, so the returned reference survives later insertions.
  return made.emplace(n, std::move(files)).first->second;
}

void BM_Link(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::string>& args = Program(n);
  const std::string out = (fs::path(args[0]).parent_path() / "out.esi").string();
  for (auto _ : state) {
    const LinkResult r = RunLink(args, out);
    if (!r.ok) state.SkipWithError(r.errors.empty() ? "link failed" : r.errors[0].c_str());
  }
  // N is the symbol count, 2500 for 25 modules and 40000 for 400.
  state.SetComplexityN(static_cast<std::int64_t>(n) * 2 * kSymbols);
  state.counters["symbols"] = static_cast<double>(n) * 2 * kSymbols;
  // The inverted rate is seconds per symbol: 2500 symbols in 1 ms give 400n on the console.
  state.counters["ns_per_symbol"] =
      benchmark::Counter(static_cast<double>(n) * 2 * kSymbols,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Link)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
