#pragma once
// Runs the outside Verilog tools over a netlist: iverilog compiles (and simulates with a test bench),
// yosys checks the flattened design for nets without a driver.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace schematic::test {

inline bool HaveTool(const char *name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Capture(const std::string &command, int &status) {
  std::string out;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if(!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  status = pclose(p);
  return out;
}

inline void WriteText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// iverilog -Wall over the netlist and, when given, a test bench; the simulation's output when the bench
// is run. `warnings` gets the compiler's output.
inline bool Simulate(const std::string &dir, const std::string &netlist, const std::string &bench,
                     std::string &warnings, std::string &output) {
  WriteText(dir + "/net.v", netlist);
  std::string files = dir + "/net.v";
  if(!bench.empty()) {
    WriteText(dir + "/bench.v", bench);
    files += " " + dir + "/bench.v";
  }
  int status = 0;
  warnings = Capture("iverilog -Wall -o " + dir + "/sim " + files, status);
  if(status != 0)
    return false;
  if(!bench.empty())
    output = Capture("vvp -n " + dir + "/sim", status);
  return status == 0;
}

// yosys over the netlist: the problems its check reports (empty when there are none).
inline std::string YosysProblems(const std::string &dir, const std::string &netlist, const std::string &top) {
  WriteText(dir + "/net.v", netlist);
  int status = 0;
  std::string out = Capture("yosys -q -p 'read_verilog " + dir + "/net.v; hierarchy -top " + top +
                                "; proc; flatten; tribuf -logic; opt_clean; check' 2>&1",
                            status);
  if(status != 0)
    return "yosys failed: " + out;
  return out;
}

} // namespace schematic::test
