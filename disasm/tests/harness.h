// Loads a disassembler plug-in from the start folder and drives it through its export,
// as the environment does; runs outside disassemblers for the comparisons.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/plugin.h"
#include "tools/dev/testsupport/childprocess.h"

namespace disasm::test {

inline std::string PluginPath(const std::string& file) {
  return std::string(TARLIN_DIST_DIR) + "/DisAssemblers/" + file;
}

// One loaded plug-in and its library object.
class Plugin {
 public:
  explicit Plugin(const std::string& file) {
    Handle = dlopen(PluginPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    Create = reinterpret_cast<CreateDisAssemblersProc>(dlsym(Handle, CreateDisAssemblersName));
    if (Create && Create(&Library) != S_OK) Library = nullptr;
  }
  ~Plugin() {
    if (Library) Library->DisAssemblers->Release();
    if (Handle) dlclose(Handle);
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool Ok() const { return Library != nullptr; }

  // A new disassembler of the name; the caller releases it.
  dis::CDisAssemblerData* Make(const char* name) const {
    dis::CDisAssemblerData* data = nullptr;
    return Library->DisAssemblers->CreateDisAssembler(name, &data) == S_OK ? data : nullptr;
  }

  void* Handle = nullptr;
  CreateDisAssemblersProc Create = nullptr;
  dis::CDisAssemblersData* Library = nullptr;
};

// The plug-in's one disassembler, kept for the whole test.
class Disassembler {
 public:
  Disassembler(const std::string& file, const char* name) : Lib(file) {
    if (Lib.Ok()) Data = Lib.Make(name);
  }
  ~Disassembler() {
    if (Data) Data->DisAssembler->Release();
  }
  bool Ok() const { return Data != nullptr; }

  // The line of the code at the address; `next` receives the following address. The code
  // is copied into a buffer of InstrMaxBytes bytes (zeros after the given ones).
  std::string Line(const std::vector<std::uint8_t>& code, unsigned address, unsigned* next = nullptr) const {
    std::uint8_t buffer[16] = {};
    std::memcpy(buffer, code.data(), std::min<std::size_t>(code.size(), std::size_t(Data->InstrMaxBytes)));
    unsigned at = address;
    std::string text = Data->DisAssembler->Disassemble(0, &at, buffer);
    if (next) *next = at;
    return text;
  }

  // A chosen instruction: its code at the address, its line and the address after it.
  struct LineCase {
    std::vector<std::uint8_t> Code;
    unsigned Address;
    const char* Line;
    unsigned Next;
  };
  template <std::size_t N>
  void ExpectLines(const LineCase (&cases)[N]) const {
    for (const LineCase& c : cases) {
      unsigned next = 0;
      EXPECT_EQ(Line(c.Code, c.Address, &next), c.Line);
      EXPECT_EQ(next, c.Next) << c.Line;
    }
  }

  Plugin Lib;
  dis::CDisAssemblerData* Data = nullptr;
};

inline std::string FindProgram(const std::string& name) { return testsupport::FindProgram(name); }

// Runs a program from its argument vector in the given folder, standard output into a
// file, standard error discarded. The exit status, or -1 when it could not run.
inline int RunProgram(const std::vector<std::string>& argv, const std::string& folder, const std::string& out) {
  testsupport::ChildOptions options;
  options.Folder = folder;
  const testsupport::ChildResult r = testsupport::RunChild(argv, options);
  if (!r.Started) return -1;
  std::ofstream(out, std::ios::binary) << r.Out;
  return r.ExitStatus();
}

// A scratch folder removed at the end.
struct ScratchFolder {
  ScratchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "disasmXXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string File(const std::string& name) const { return Path + "/" + name; }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Path;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string Hex(unsigned v, int digits) {
  static const char* d = "0123456789ABCDEF";
  std::string s(std::size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[std::size_t(i)] = d[v & 15];
  return s;
}

}  // namespace disasm::test
