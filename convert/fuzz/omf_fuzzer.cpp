// Feeds arbitrary bytes to absconv's reader, with both translators and with the dump, and
// saves what it read.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARLIN_FUZZ=ON -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
//   cmake --build build-fuzz --target omf_fuzzer
//   build-fuzz/fuzz/omf_fuzzer -max_total_time=120 CORPUS convert/fuzz/omf_corpus
#include <stdlib.h>
#include <cstdint>
#include <sstream>
#include <string>

#include "convert/omfconverter.h"
#include "tools/dev/scratch.h"

namespace {
std::string g_out;  // where the converted files are saved
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = devscratch::MakeFolder("omf_fuzz_");
  if (!dir.empty()) g_out = dir + "/out.esi";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int translator : {0, 1}) {
    std::ostringstream out;
    try {
      conv::COmfConverter c(esi::CreateFileObject(true), out);
      c.Translator = translator;
      c.Dump = translator == 0;
      c.ReadImage(data, size, "fuzz.omf");
      if (!g_out.empty()) c.Save(g_out);
    } catch (const conv::CConvertError&) {}
  }
  return 0;
}
