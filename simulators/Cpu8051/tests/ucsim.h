// Driving the outside 8051 simulator s51 (ucsim) and the sdas8051/sdld tool chain
// from tests: processes started from argument vectors, command scripts on stdin,
// and the parsing of its memory dumps and state.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dev/testsupport/childprocess.h"

namespace cpu8051::test {

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::string findProgram(const std::string& name) { return testsupport::FindProgram(name); }

// Runs argv[0] (a full path) with stdin and stdout redirected to files; stderr joins
// stdout unless it is discarded. Returns the exit status, or -1 when the program could
// not be started.
inline int runProgram(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
                      bool discardErrors = false) {
  testsupport::ChildOptions options;
  if (!in.empty()) options.Input = readFile(in);
  options.MergeErrors = !discardErrors;
  const testsupport::ChildResult r = testsupport::RunChild(argv, options);
  if (!r.Started) return -1;
  if (!out.empty()) writeFile(out, r.Out);
  return r.ExitStatus();
}

inline std::string hex(unsigned v, int digits = 2) {
  static const char* d = "0123456789abcdef";
  std::string s(size_t(digits) + 2, '0');
  s[1] = 'x';
  for (int i = digits + 1; i >= 2; --i, v >>= 4) s[size_t(i)] = d[v & 15];
  return s;
}

// Reads the data records of an Intel HEX image into a 64 KB array.
inline bool readIntelHex(const std::string& text, std::vector<uint8_t>& image) {
  image.assign(65536, 0);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] != ':' || line.size() < 11) return false;
    auto byteAt = [&](size_t i) { return uint8_t(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16)); };
    const size_t n = byteAt(0);
    if (line.size() < 11 + 2 * n) return false;
    const unsigned addr = unsigned(byteAt(1)) << 8 | byteAt(2);
    const uint8_t type = byteAt(3);
    if (type == 1) return true;
    if (type != 0) continue;
    for (size_t i = 0; i < n; ++i) image[(addr + i) & 0xFFFF] = byteAt(4 + i);
  }
  return true;
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Finds "0xADDR b0 b1 ... b15" (16 two-digit hex bytes) anywhere in a line.
inline bool parseDumpLine(const std::string& line, unsigned& addr, uint8_t* v) {
  for (size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 1)) {
    size_t i = at + 2;
    unsigned a = 0;
    size_t digits = 0;
    while (i < line.size() && hexDigit(line[i]) >= 0) a = a * 16 + unsigned(hexDigit(line[i++])), ++digits;
    if (digits == 0) continue;
    bool ok = true;
    for (int k = 0; k < 16 && ok; ++k) {
      if (i + 3 > line.size() || line[i] != ' ' || hexDigit(line[i + 1]) < 0 || hexDigit(line[i + 2]) < 0 ||
          (i + 3 < line.size() && line[i + 3] != ' '))
        ok = false;
      else
        v[k] = uint8_t(hexDigit(line[i + 1]) * 16 + hexDigit(line[i + 2])), i += 3;
    }
    if (ok) {
      addr = a;
      return true;
    }
  }
  return false;
}

// What both simulators are compared on.
struct Snapshot {
  uint8_t iram[128] = {};
  uint8_t sfr[128] = {};
  std::map<unsigned, uint8_t> xram;  // 16-byte blocks that were asked for
  unsigned pc = 0;
  uint64_t clocks = 0;  // oscillator periods since the reset values applied
  bool valid = false;
};

// One job for s51: commands before the dumps, and the xram blocks to dump after.
struct UcsimJob {
  std::string commands;
  std::vector<unsigned> xramBlocks;  // start addresses, multiples of 16
};

inline std::string dumpCommands(const std::vector<unsigned>& xramBlocks) {
  std::string c = "dump /h iram 0 0x7f 16\ndump /h sfr 0x80 0xff 16\n";
  for (unsigned b : xramBlocks) c += "dump /h xram " + hex(b, 4) + " " + hex(b + 15, 4) + " 16\n";
  c += "state\n";
  return c;
}

// Runs a batch of jobs in one s51 session (each job starts with its own set-up
// commands) and returns one snapshot per job.
inline std::vector<Snapshot> runUcsim(const std::string& s51, const std::string& workDir, const std::string& image,
                                      const std::vector<UcsimJob>& jobs, std::string* transcript = nullptr) {
  std::string script;
  for (const UcsimJob& j : jobs) script += j.commands + dumpCommands(j.xramBlocks);
  script += "quit\n";
  const std::string in = workDir + "/ucsim.cmd", out = workDir + "/ucsim.out";
  writeFile(in, script);
  std::vector<std::string> argv = {s51, "-t", "51", "-b"};
  if (!image.empty()) argv.push_back(image);
  runProgram(argv, in, out, true);
  const std::string text = readFile(out);
  if (transcript) *transcript = text;

  // s51 echoes its input on stdout in pieces that may precede a line of output, so the
  // patterns are searched anywhere in a line.
  std::vector<Snapshot> result(jobs.size());
  size_t job = 0, dumps = 0;
  std::istringstream lines(text);
  std::string line;
  while (job < jobs.size() && std::getline(lines, line)) {
    Snapshot& s = result[job];
    unsigned addr = 0;
    uint8_t v[16];
    size_t at;
    if (parseDumpLine(line, addr, v)) {
      if (dumps < 8) {
        for (int i = 0; i < 16; ++i) s.iram[(addr + unsigned(i)) & 0x7F] = v[i];
      } else if (dumps < 16) {
        for (int i = 0; i < 16; ++i) s.sfr[(addr + unsigned(i)) & 0x7F] = v[i];
      } else {
        for (int i = 0; i < 16; ++i) s.xram[addr + unsigned(i)] = v[i];
      }
      ++dumps;
    } else if ((at = line.find("CPU state= ")) != std::string::npos &&
               (at = line.find("PC= 0x", at)) != std::string::npos) {
      s.pc = unsigned(std::strtoul(line.c_str() + at + 6, nullptr, 16));
    } else if ((at = line.find("Total time since last reset=")) != std::string::npos &&
               (at = line.find(" sec (", at)) != std::string::npos) {
      s.clocks = std::strtoull(line.c_str() + at + 6, nullptr, 10);
      s.valid = dumps == 16 + jobs[job].xramBlocks.size();
      ++job;
      dumps = 0;
    }
  }
  return result;
}

}  // namespace cpu8051::test
