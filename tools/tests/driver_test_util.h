// Running the built console programs from tests: a scratch folder per test and a child
// process whose standard output is captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace drivertest {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;    // exit status, or 128 + signal
  std::string out;    // standard output
  long maxRssKb = 0;  // the child's peak resident memory
};

// limitSeconds > 0 ends a child that hangs with SIGALRM (status 128 + 14) instead of
// holding the test until its timeout; limitBytes > 0 caps the child's address space, so a
// run that would take ever more memory fails at that size instead of taking the machine's.
inline RunResult RunProgram(const std::vector<std::string>& args, const fs::path& cwd, unsigned limitSeconds = 0,
                            std::uint64_t limitBytes = 0) {
  RunResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(121);
    if (limitSeconds) alarm(limitSeconds);
    if (limitBytes) {
      const struct rlimit cap { static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes) };
      setrlimit(RLIMIT_AS, &cap);
    }
    dup2(fds[1], 1);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(122);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.maxRssKb = usage.ru_maxrss;
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  return result;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// One message-file record written out by hand: line, column (little-endian 32-bit), kind,
// text, zero.
inline std::string Record(std::int32_t line, std::int32_t column, std::uint8_t kind, const std::string& text) {
  std::string r;
  for (std::uint32_t v : {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)})
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  r.push_back(static_cast<char>(kind));
  r += text;
  r.push_back('\0');
  return r;
}

// Splits the summary's elapsed-time part off; returns the output without it and checks its form.
inline std::string StripElapsed(const std::string& out) {
  const auto open = out.rfind('(');
  if (open == std::string::npos) return out;
  const std::string tail = out.substr(open);
  // "(N.NN sec)\n"
  const auto dot = tail.find('.');
  EXPECT_NE(dot, std::string::npos) << tail;
  EXPECT_EQ(tail.substr(dot + 3), " sec)\n") << tail;
  return out.substr(0, open) + "(T sec)\n";
}

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        fs::path(TARLIN_BINARY_DIR) / "tests" / "scratch" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

inline std::string Dist(const char* program) { return std::string(TARLIN_DIST_DIR) + "/" + program; }
inline std::string Stub(const char* name) { return std::string(TOOL_STUB_DIR) + "/" + name; }

}  // namespace drivertest
