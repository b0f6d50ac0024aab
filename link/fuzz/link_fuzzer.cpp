// Links arbitrary bytes as an object file (alone, with an image map), so every record the
// linker follows comes from the input.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARLIN_FUZZ=ON -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
//   cmake --build build-fuzz --target link_fuzzer Esilib
//   build-fuzz/fuzz/link_fuzzer -max_total_time=300 CORPUS   (seed it with linked or assembled objects)
#include <stdlib.h>
#include <unistd.h>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "link/link_api.h"
#include "platform/modules.h"

namespace {
std::string g_dir;   // scratch folder of the inputs and outputs
std::string g_dist;  // the start folder with Esilib.so

void Drop(int, int, int, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/link_fuzz_XXXXXX";
  if (mkdtemp(dir)) g_dir = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  const std::string folder = ProgramFolder();
  if (!folder.empty()) g_dist = folder + "/../dist/";
  // The linker loads and frees Esilib.so on every link; a handle held here for the whole
  // run keeps it mapped, so its coverage counters stay valid between runs.
  OpenLibrary(g_dist + "Esilib.so");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = g_dir + "/in.obj";
  if (FILE* f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::string a = input, h = "-HCODE=hex,DATA=dat";
  char* argv[] = {a.data(), h.data()};
  const std::string out = g_dir + "/out.esi";
  Link(2, argv, out.c_str(), g_dist.c_str(), "English", &Drop);
  return 0;
}
