// libFuzzer target: arbitrary bytes as an AsmBlank source (with a small include beside it),
// assembled in process. Every input must end in a result, never in a crash or a hang.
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
    // their coverage counters mapped for the fuzzer.
    dlopen(TARLIN_DIST_DIR "/parser.so", RTLD_NOW | RTLD_LOCAL);
    dlopen(TARLIN_DIST_DIR "/Esilib.so", RTLD_NOW | RTLD_LOCAL);
    void* h = dlopen(TARLIN_DIST_DIR "/AsmBlank.so", RTLD_NOW | RTLD_LOCAL);
    if (h) assemble = reinterpret_cast<AssembleProc>(dlsym(h, "Assemble"));
    char tmpl[] = "/tmp/blank_fuzz_XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    if (FILE* f = std::fopen((dir + "/inc.inc").c_str(), "wb")) {
      std::fputs("D equ 1\nm macro a\n a\nendm\n nop\n", f);
      std::fclose(f);
    }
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
  return 0;
}
