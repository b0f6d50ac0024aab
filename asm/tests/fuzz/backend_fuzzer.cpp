// Fuzz target: arbitrary bytes as a source of one assembler back end (FUZZ_PLUGIN: AsmBlank,
// AsmCpu8051, AsmCpu2313 or AsmCpu68HC08), with a small include beside it, assembled in process through
// the engine. Every input must end in a result, never in a crash or a hang.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARLIN_FUZZ=ON -DTARLIN_TESTS=OFF -DTARLIN_BENCH=OFF
//   cmake --build build-fuzz --target asm8051_fuzzer
//   build-fuzz/fuzz/asm8051_fuzzer -max_total_time=300 CORPUS asm/tests/fuzz/corpus/8051
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "asm/engine/assemble_api.h"

namespace {

void Ignore(int, int, int, const char*) {}

struct Plugin {
  AssembleProc assemble = nullptr;
  std::string dir;
  Plugin() {
    // The engine loads and frees its helper libraries on every call; holding them here keeps
    // them loaded between inputs.
    dlopen(TARLIN_DIST_DIR "/parser.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    dlopen(TARLIN_DIST_DIR "/Esilib.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    void* h = dlopen(TARLIN_DIST_DIR "/" FUZZ_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (h) assemble = reinterpret_cast<AssembleProc>(dlsym(h, "Assemble"));
    if (!assemble) std::fprintf(stderr, "cannot load %s\n", TARLIN_DIST_DIR "/" FUZZ_PLUGIN);
    char tmpl[] = "/tmp/asm_fuzz_XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    if (FILE* f = std::fopen((dir + "/inc.inc").c_str(), "wb")) {
      std::fputs("D equ 1\nm macro a\n a\nendm\n nop\n", f);
      std::fclose(f);
    }
  }
  ~Plugin() {
    std::remove((dir + "/inc.inc").c_str());
    rmdir(dir.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Plugin plugin;
  if (!plugin.assemble || plugin.dir.empty()) return 0;
  const std::string src = plugin.dir + "/s.asm";
  FILE* f = std::fopen(src.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string arg = src;
  char* argv[] = {arg.data()};
  plugin.assemble(1, argv, TARLIN_DIST_DIR "/", "English", Ignore, 0, 0);
  std::remove((plugin.dir + "/s.obj").c_str());
  std::remove(src.c_str());
  return 0;
}
