// The environment of the window tests: an offscreen application, the start folder's
// program copied once into a scratch program folder (the configuration file and the
// plug-in caches are written there, not into the build output) and a scratch start folder
// per test with the example desktops.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/dev/scratch.h"

namespace shelltest {

namespace fs = std::filesystem;

inline const std::string& ProgramFolder() {
  static const std::string folder = [] {
    const std::string dir = devscratch::MakeFolder("shellprog");
    fs::copy(TARLIN_DIST_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* f : {"Tarlin.cfg", "Tarlin.log", "Devices/Devices.lst", "Platforms/English/Platforms.lst"})
      fs::remove(dir + "/" + f);
    return dir;
  }();
  return folder;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch start folder holding copies of the example desktops and sources.
class StartFolder {
 public:
  StartFolder() {
    std::string tmpl = (fs::temp_directory_path() / "shell startXXXXXX").string();
    Path = mkdtemp(tmpl.data());
    for (const auto& e : fs::directory_iterator(std::string(TARLIN_SOURCE_DIR) + "/examples"))
      if (e.is_regular_file() && e.path().extension() != ".~TK" && e.path().extension() != ".obj" &&
          e.path().extension() != ".esi" && e.path().extension() != ".hex")
        fs::copy_file(e.path(), Path + "/" + e.path().filename().string());
  }
  ~StartFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string File(const std::string& name) const { return Path + "/" + name; }
  std::string Path;
};

}  // namespace shelltest
