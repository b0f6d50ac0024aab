// Feeds arbitrary bytes to absconv's reader, with both translators and with the dump, and
// saves what it read.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARLIN_FUZZ=ON -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
//   cmake --build build-fuzz --target omf_fuzzer
//   build-fuzz/fuzz/omf_fuzzer -max_total_time=120 CORPUS convert/fuzz/omf_corpus
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/fuzz/fuzz_converter.h"
#include "convert/omfconverter.h"

namespace {
std::string g_out;  // where the converted files are saved
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_out = convfuzz::OutputFile("omf_fuzz_");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  convfuzz::ReadWithBothTranslators<conv::COmfConverter>(
      data, size, "fuzz.omf", g_out, [](conv::COmfConverter& c, int translator) { c.Dump = translator == 0; });
  return 0;
}
