// Feeds arbitrary bytes to objconv's reader, with both translators, and saves what it read.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARLIN_FUZZ=ON -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
//   cmake --build build-fuzz --target avrobj_fuzzer
//   build-fuzz/fuzz/avrobj_fuzzer -max_total_time=120 CORPUS convert/fuzz/avrobj_corpus
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/avrobjconverter.h"
#include "convert/fuzz/fuzz_converter.h"

namespace {
std::string g_out;  // where the converted files are saved
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_out = convfuzz::OutputFile("avrobj_fuzz_");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  convfuzz::ReadWithBothTranslators<conv::CAvrObjConverter>(data, size, "fuzz.obj", g_out,
                                                            [](conv::CAvrObjConverter&, int) {});
  return 0;
}
