// Helpers shared by the core tests: a temporary folder removed at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

// Binary mode in Write and Read keeps line ends byte for byte, which the CRLF tests rely on.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarlin-core-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable buffer.
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    FPath = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  void Write(const std::string& name, const std::string& data) const {
    // Lets a test name a file in a subfolder that does not exist yet.
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary) << data;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string FPath;
};
