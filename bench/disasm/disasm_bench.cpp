// Lines per second of the disassembler plug-ins: 64 KB of random code disassembled from
// start to end through the export, as the disassembly view walks it on every redraw.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <random>
#include <string>
#include <vector>

#include "plugin/plugin.h"

namespace {

// bytesPerUnit converts code addresses to bytes: with 2, the 65536 bytes hold 32768 addresses and
// address 5 starts at byte 10.
void Walk(benchmark::State& state, const char* file, const char* name, unsigned bytesPerUnit) {
  const std::string path = std::string(TARLIN_DIST_DIR) + "/DisAssemblers/" + file;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto create = handle ? reinterpret_cast<CreateDisAssemblersProc>(dlsym(handle, CreateDisAssemblersName)) : nullptr;
  dis::CDisAssemblersData* library = nullptr;
  dis::CDisAssemblerData* data = nullptr;
  // The tests run left to right and stop at the first failure, so library is dereferenced only
  // after create has returned S_OK.
  if (!create || create(&library) != S_OK || library->DisAssemblers->CreateDisAssembler(name, &data) != S_OK) {
    state.SkipWithError(("cannot load " + path).c_str());
    return;
  }
  // The 16 spare bytes let an instruction that starts at the last address read its operands inside
  // the buffer.
  std::vector<unsigned char> code(65536 + 16);
  std::mt19937 random(1234);
  for (auto& b : code) b = static_cast<unsigned char>(random());
  const unsigned units = 65536 / bytesPerUnit;
  std::size_t lines = 0, characters = 0;
  for (auto _ : state) {
    // The loop has no step of its own: Disassemble gets the address by pointer and moves it on,
    // which is what ends the walk.
    for (unsigned address = 0; address < units;) {
      const char* line =
          data->DisAssembler->Disassemble(0, &address, code.data() + std::size_t(address) * bytesPerUnit);
      characters += line[0];
      ++lines;
    }
  }
  benchmark::DoNotOptimize(characters);
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
  // Both objects come from the loaded library, so they are released while its code is still
  // mapped.
  data->DisAssembler->Release();
  library->DisAssemblers->Release();
  dlclose(handle);
}

void Cpu8051(benchmark::State& state) { Walk(state, "Cpu8051(da).so", "Cpu8051", 1); }
void CpuDazaze(benchmark::State& state) { Walk(state, "CpuDazaze(da).so", "CpuDazaze", 2); }
void Cpu2313(benchmark::State& state) { Walk(state, "Cpu2313(da).so", "Cpu2313", 2); }

}  // namespace

BENCHMARK(Cpu8051)->Unit(benchmark::kMillisecond);
BENCHMARK(CpuDazaze)->Unit(benchmark::kMillisecond);
BENCHMARK(Cpu2313)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
