// Outside tools the x86 tests check against: nasm builds test programs, ndisasm gives
// instruction lengths. Each runs as a child process from an argument vector.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace x86test {

extern "C" char** environ;

// Runs argv, its standard output into the file out (when given). True on exit status 0.
inline bool RunTool(const std::vector<std::string>& argv, const std::string& out = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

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
