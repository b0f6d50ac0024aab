// Feeds arbitrary bytes to objconv's reader, with both translators, and saves what it read.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARLIN_FUZZ=ON -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
//   cmake --build build-fuzz --target avrobj_fuzzer
//   build-fuzz/fuzz/avrobj_fuzzer -max_total_time=120 CORPUS convert/fuzz/avrobj_corpus
#include <stdlib.h>
#include <cstdint>
#include <sstream>
#include <string>

#include "convert/avrobjconverter.h"
#include "tools/dev/scratch.h"

namespace {
std::string g_out;  // where the converted files are saved
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = devscratch::MakeFolder("avrobj_fuzz_");
  if (!dir.empty()) g_out = dir + "/out.esi";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int translator : {0, 1}) {
    std::ostringstream out;
    try {
      conv::CAvrObjConverter c(esi::CreateFileObject(true), out);
      c.Translator = translator;
      c.ReadImage(data, size, "fuzz.obj");
      if (!g_out.empty()) c.Save(g_out);
    } catch (const conv::CConvertError&) {}
  }
  return 0;
}
