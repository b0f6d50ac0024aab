#pragma once
// Runs the outside Verilog tools over a netlist: iverilog compiles (and simulates with a test bench),
// yosys checks the flattened design for nets without a driver.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dev/testsupport/childprocess.h"

namespace schematic::test {

inline bool HaveTool(const char* name) { return testsupport::HaveProgram(name); }

// Runs a tool from its argument vector: its output and errors together, and its exit status.
inline std::string Capture(const std::vector<std::string>& argv, int& status, testsupport::ChildOptions options = {}) {
  options.MergeErrors = true;
  const testsupport::ChildResult r = testsupport::RunChild(argv, options);
  status = r.ExitStatus();
  return r.Out;
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// iverilog -Wall over the netlist and, when given, a test bench; the simulation's output when the bench
// is run. `warnings` gets the compiler's output.
inline bool Simulate(const std::string& dir, const std::string& netlist, const std::string& bench,
                     std::string& warnings, std::string& output) {
  WriteText(dir + "/net.v", netlist);
  std::vector<std::string> compile{"iverilog", "-Wall", "-o", dir + "/sim", dir + "/net.v"};
  if (!bench.empty()) {
    WriteText(dir + "/bench.v", bench);
    compile.push_back(dir + "/bench.v");
  }
  int status = 0;
  warnings = Capture(compile, status);
  if (status != 0) return false;
  if (!bench.empty()) output = Capture({"vvp", "-n", dir + "/sim"}, status);
  return status == 0;
}

// yosys over the netlist: the problems its check reports (empty when there are none). The netlist
// gives every net one driver, tri-state buses included, so two drivers on one net are a problem too.
inline std::string YosysProblems(const std::string& dir, const std::string& netlist, const std::string& top) {
  WriteText(dir + "/net.v", netlist);
  int status = 0;
  std::string out = Capture(
      {"yosys", "-q", "-p", "read_verilog " + dir + "/net.v; hierarchy -top " + top + "; proc; flatten; tribuf; check"},
      status);
  if (status != 0) return "yosys failed: " + out;
  std::string problems;
  bool skipping = false;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    at = end == std::string::npos ? out.size() : end + 1;
    if (line.rfind("Warning:", 0) == 0) skipping = line.find("limited support for tri-state") != std::string::npos;
    if (!skipping && line.find_first_not_of(" \t\r\n") != std::string::npos) problems += line;
  }
  return problems;
}

}  // namespace schematic::test
