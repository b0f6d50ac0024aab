// Outside tools the x86 tests check against: nasm builds test programs, ndisasm gives
// instruction lengths. Each runs as a child process from an argument vector.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dev/testsupport/childprocess.h"

namespace x86test {

// Runs argv, its standard output into the file out (when given). True on exit status 0.
inline bool RunTool(const std::vector<std::string>& argv, const std::string& out = {}) {
  const testsupport::ChildResult r = testsupport::RunChild(argv);
  if (r.Started && !out.empty()) std::ofstream(out, std::ios::binary) << r.Out;
  return r.Ok();
}

inline bool HaveTool(const std::string& name) { return testsupport::HaveProgram(name); }

// A scratch folder removed with its files when the object dies.
struct TempDir {
  std::string Path;
  TempDir() {
    char name[] = "/tmp/tarlin-x86-XXXXXX";
    if (mkdtemp(name) != nullptr) Path = name;
  }
  ~TempDir() {
    if (!Path.empty()) RunTool({"rm", "-rf", Path});
  }
};

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Assembles a 16-bit flat binary with nasm; empty on failure.
inline std::vector<std::uint8_t> Assemble(const std::string& source) {
  TempDir dir;
  const std::string asmFile = dir.Path + "/t.asm", binFile = dir.Path + "/t.bin";
  std::ofstream(asmFile) << "bits 16\norg 0\n" << source << "\n";
  if (!RunTool({"nasm", "-f", "bin", "-o", binFile, asmFile})) return {};
  return ReadFile(binFile);
}

}  // namespace x86test
