// Feeds arbitrary bytes to the ESI loader, plain and packed, in both variants, and walks
// every record of what loads.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARLIN_FUZZ=ON -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
//   cmake --build build-fuzz --target esi_load_fuzzer      (builds the instrumented Kelp.so too)
//   build-fuzz/fuzz/esi_load_fuzzer -max_total_time=300 CORPUS objfile/fuzz/corpus
#include <stdlib.h>
#include <unistd.h>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>

#include "objfile/esi.h"
#include "objfile/esi_dump.h"
#include "objfile/kelp_binding.h"
#include "platform/modules.h"
#include "tools/dev/scratch.h"

namespace {
std::string g_out;  // where duplicates of loaded files are saved
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = devscratch::MakeFolder("esi_fuzz_");
  if (!dir.empty()) g_out = dir + "/dup.esi";
  // The fuzzer lives in build/fuzz, Kelp.so in build/dist.
  const std::string folder = ProgramFolder();
  if (!folder.empty()) esi::SetKelpFolder(folder + "/../dist");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool predefined : {false, true}) {
    IESIFile* f = esi::CreateFileObject(predefined);
    if (f->LoadFromMemory(data, static_cast<unsigned>(size))) {
      std::ostringstream out;
      esi::DumpFile(f, out);
      if (predefined) {
        // A duplicate gathers the loaded records again, as the linker does.
        IESIFile* d = f->Duplicate();
        if (d) {
          if (!g_out.empty()) d->SaveToFile(g_out.c_str(), false, false);
          d->Release();
        }
      }
    }
    f->Release();
  }
  return 0;
}
