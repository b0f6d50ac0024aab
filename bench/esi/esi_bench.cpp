// Saving and loading an object file of many value records with names and cross pointers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "objfile/esi.h"
#include "objfile/kelp_binding.h"

namespace {

// Records that point into each other and into names, area and file of the same object. The vectors
// get their full size in the constructor and don't grow afterwards, so those addresses hold; a
// copy of a Program would still point into the object it was copied from.
struct Program {
  std::vector<std::string> names;
  std::vector<esi::CValueInfo> values;
  std::vector<esi::PCValueInfo> list;
  esi::CAreaInfo area{};
  char file[8] = "big.asm";

  explicit Program(int n) : names(n), values(n), list(n) {
    for (int i = 0; i < n; ++i) {
      names[i] = "symbol_" + std::to_string(i);
      esi::CValueInfo& v = values[i];
      v.Name = names[i].c_str();
      v.ResourceName = file;  // one shared text
      v.Flags = 0x11;
      v.First = static_cast<std::uint32_t>(i);
      v.Count = 1;
      v.Width = 8;
      // The product is taken in 64 bits because i = 999999 gives 7918992081, beyond a 32-bit int.
      // With n = 10000, record 2 points at record 15838 % 10000 = 5838.
      v.Index =
          &values[static_cast<std::size_t>((static_cast<long long>(i) * 7919) % n)];  // a pointer across the array
      v.Area = &area;
      // The list runs backwards through the records: with n = 10000, list[0] is record 9999.
      list[i] = &values[n - 1 - i];
    }
    // The records took the address of area before it was filled, which is enough because they
    // store only the pointer.
    area = {static_cast<std::uint32_t>(n), list.data(), file, nullptr};
  }
};

// The process id keeps simultaneous runs apart, the tag keeps the benchmarks within one run apart.
std::string TempFile(const char* tag) { return "/tmp/esi_bench_" + std::to_string(getpid()) + "_" + tag + ".esi"; }

bool Save(Program& p, const std::string& path, bool packed) {
  IESIFile* f = esi::CreateFileObject(true);
  f->Init(0);
  f->GetSection(esi::kValueInfo)->Add(p.values.data(), static_cast<int>(p.values.size()));
  f->GetSection(esi::kAreaInfo)->Add(&p.area, 1);
  const bool ok = f->SaveToFile(path.c_str(), false, packed);
  f->Release();
  return ok;
}

// Returns 0 when the file cannot be opened, which makes the throughput computed from it 0.
long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

void BM_Save(benchmark::State& state) {
  Program p(static_cast<int>(state.range(0)));
  const std::string path = TempFile("save");
  for (auto _ : state)
    if (!Save(p, path, false)) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * FileSize(path));
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
}

void BM_Load(benchmark::State& state, bool packed) {
  esi::SetKelpFolder(TARLIN_DIST_DIR);
  const std::string path = TempFile(packed ? "packed" : "plain");
  long image = 0;
  {
    // The inner block frees the source records before the timed loads begin.
    Program p(static_cast<int>(state.range(0)));
    if (!Save(p, path, packed)) {
      state.SkipWithError("save failed (Kelp.so missing?)");
      return;
    }
    // Throughput counts unpacked bytes, so a plain copy is written just to take its size, even
    // when path itself is plain.
    Save(p, path + ".plain", false);
    image = FileSize(path + ".plain");
    std::remove((path + ".plain").c_str());
  }
  for (auto _ : state) {
    IESIFile* f = esi::CreateFileObject(true);
    if (!f->LoadFromFile(path.c_str())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(f->GetSection(esi::kValueInfo)->GetData());
    f->Release();
  }
  // Throughput in bytes of the unpacked image.
  state.SetBytesProcessed(state.iterations() * image);
  state.SetComplexityN(state.range(0));
  std::remove(path.c_str());
}

void BM_SavePacked(benchmark::State& state) {
  esi::SetKelpFolder(TARLIN_DIST_DIR);
  Program p(static_cast<int>(state.range(0)));
  const std::string path = TempFile("savepacked");
  for (auto _ : state)
    if (!Save(p, path, true)) state.SkipWithError("packed save failed (Kelp.so missing?)");
  // Writes the unpacked form over the packed file once timing is done, so the rate counts unpacked
  // bytes as in BM_Load.
  Save(p, path, false);
  state.SetBytesProcessed(state.iterations() * FileSize(path));
  std::remove(path.c_str());
}

// clang-format off
BENCHMARK(BM_Save)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_Load, plain, false)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
// clang-format on
BENCHMARK_CAPTURE(BM_Load, packed, true)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePacked)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
