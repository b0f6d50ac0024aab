// Tokens and lines per second of the syntax analyser on a generated assembler source,
// through the toy grammar of the tests; once with the parser reading lines itself and once
// with every line taken over by an engine-like preprocessor (NextToken, then PushBack).
// The complexity fit over 50 000 to 200 000 lines shows that the time is linear.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "analyser/grammar_compiler.h"
#include "analyser/omnilex.h"

namespace {

// The text repeats a five-line cycle of label, immediate, data, label reference and origin. The
// reference points back to the label three lines earlier: at i = 8 it names lab5, made at i = 5.
std::string Source(int lines) {
  std::string s;
  // The db line is the longest at 24 bytes with its newline, so the string does not reallocate
  // while it grows.
  s.reserve(static_cast<size_t>(lines) * 24);
  for (int i = 0; i < lines; ++i) {
    switch (i % 5) {
      case 0: s += "lab" + std::to_string(i) + ": nop\n"; break;
      case 1: s += "  mov a, 12h ; load\n"; break;
      case 2: s += "  db 1, 2, \"text\", 0FFh\n"; break;
      case 3: s += "  mov a, lab" + std::to_string(i - 3) + "\n"; break;
      default: s += "  org 100\n"; break;
    }
  }
  return s;
}

// The process id keeps the files of simultaneous runs apart.
std::string Temp(const std::string& name) { return "/tmp/analyser_bench_" + std::to_string(getpid()) + "_" + name; }

struct Counter : COmnilexExternalImplementation {
  IOmnilexAnalyzer* an = nullptr;
  bool engine = false;
  long tokens = 0, actions = 0;
  void OnAction(int) override { ++actions; }
  void OnName(const char*) override {}
  bool PreprocessLine(COmnilexToken* t) override {
    if (!engine) return true;
    if (t->type == -1) return true;
    // The longest generated line gives 9 tokens, well within the array. The pointers are held only
    // until they are pushed back, in the order they were read.
    COmnilexToken* line[64];
    int n = 0;
    line[n++] = t;
    while (line[n - 1]->type != 4 && line[n - 1]->type != -1 && n < 64) line[n++] = an->NextToken();
    for (int i = 0; i < n; ++i) an->PushBack(line[i]);
    // Counted in engine mode only; otherwise the field stays 0 and Run derives the count from the
    // number of lines.
    tokens += n;
    return false;
  }
};

void Run(benchmark::State& state, bool engine) {
  // Resolved once and shared by both benchmarks and all sizes. The library is never closed, so the
  // pointer stays valid; a failed load or a missing symbol gives null.
  static CreateOmnilexInstanceProc entry = [] {
    void* lib = dlopen(TARLIN_DIST_DIR "/parser.so", RTLD_NOW);
    return lib ? reinterpret_cast<CreateOmnilexInstanceProc>(dlsym(lib, kCreateOmnilexInstanceName)) : nullptr;
  }();
  // Holds the path of the compiled grammar, not its bytes. The temporary stream is closed before
  // the path is returned.
  static std::string blob = [] {
    auto r = omnilex::CompileGrammarFile(TARLIN_SOURCE_DIR "/analyser/tests/toy.grm");
    std::string p = Temp("toy.arr");
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.blob.data()), static_cast<std::streamsize>(r.blob.size()));
    return p;
  }();
  if (!entry) {
    state.SkipWithError("parser.so not found");
    return;
  }
  int lines = static_cast<int>(state.range(0));
  std::string src = Temp("src" + std::to_string(lines) + ".asm");
  std::ofstream(src, std::ios::binary) << Source(lines);
  long tokens = 0;
  // Each timed pass includes creating the analyser and loading the grammar, not just the parse.
  for (auto _ : state) {
    auto* c = new Counter();
    c->engine = engine;
    IOmnilexInstance* inst = nullptr;
    entry(&inst);
    inst->GetAnalyzerInterface(c, &c->an);
    inst->Release();
    c->an->LoadGrammarFile(blob.c_str());
    c->an->GetSource()->Open(src.c_str());
    if (!c->an->Parse()) state.SkipWithError("parse failed");
    // Read before the Release calls, after which c must not be used.
    tokens = c->tokens;
    c->an->Release();
    c->Release();
  }
  unlink(src.c_str());
  // Tokens of the generated source: 3 + 5 + 9 + 5 + 3 per five lines.
  double perRun = engine ? static_cast<double>(tokens) : lines / 5.0 * 25;
  state.counters["tokens/s"] = benchmark::Counter(perRun, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
  state.SetComplexityN(lines);
}

void BM_AnalyserParserReadsLines(benchmark::State& s) { Run(s, false); }
void BM_AnalyserEngineTakesLines(benchmark::State& s) { Run(s, true); }

// clang-format off
BENCHMARK(BM_AnalyserParserReadsLines)->RangeMultiplier(2)->Range(50000, 200000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
// Range adds the powers of two between its ends, so the sizes are 50000, 65536, 131072 and 200000.
BENCHMARK(BM_AnalyserEngineTakesLines)->RangeMultiplier(2)->Range(50000, 200000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
// clang-format on

}  // namespace

BENCHMARK_MAIN();
