// Running the built console programs from tests: a scratch folder per test and a child
// process whose standard output is captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dev/testsupport/childprocess.h"

namespace drivertest {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;    // exit status, or 128 + signal
  std::string out;    // standard output
  long maxRssKb = 0;  // the child's peak resident memory
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// limitSeconds > 0 ends a child that hangs (status 128 + 9) instead of holding the test
// until its timeout; limitBytes > 0 caps the child's address space, so a run that would
// take ever more memory fails at that size instead of taking the machine's. The child's
// standard error is left in stderr.txt of its folder, where the tests read it.
inline RunResult RunProgram(const std::vector<std::string>& args, const fs::path& cwd, unsigned limitSeconds = 0,
                            std::uint64_t limitBytes = 0) {
  testsupport::ChildOptions options;
  options.Folder = cwd;
  if (limitSeconds) options.Limit = std::chrono::seconds(limitSeconds);
  options.AddressSpaceLimit = limitBytes;
  const testsupport::ChildResult child = testsupport::RunChild(args, options);
  RunResult result;
  if (!child.Started) return result;
  WriteFile(cwd / "stderr.txt", child.Err);
  result.status = child.Status;
  result.out = child.Out;
  result.maxRssKb = child.MaxRssKb;
  return result;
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
