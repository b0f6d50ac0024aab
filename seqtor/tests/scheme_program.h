#pragma once
// Writes the three images of a small Seqtor program for the generator's tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace seqtor::scheme {

inline std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  char line[80];
  for (size_t at = 0; at < bytes.size(); at += 16) {
    size_t n = std::min<size_t>(16, bytes.size() - at);
    snprintf(line, sizeof line, ":%02X%04X00", unsigned(n), unsigned(at));
    text += line;
    for (size_t i = 0; i < n; i++) {
      snprintf(line, sizeof line, "%02X", bytes[at + i]);
      text += line;
    }
    text += "00\n";
  }
  return text + ":00000001FF\n";
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

struct CProgram {
  std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> vars;
  uint32_t seg[10] = {};  // regs, in, out, bi, consts: address, length
  std::vector<uint32_t> code;
  std::vector<uint8_t> data;
  void Write(const std::filesystem::path& base) {
    std::vector<uint8_t> info;
    for (uint32_t v : seg) Put32(info, v);
    Put32(info, 0), Put32(info, 0);
    for (auto& v : vars) {
      info.insert(info.end(), v.first.begin(), v.first.end());
      info.push_back(0);
      Put32(info, v.second.first), Put32(info, v.second.second);
    }
    info.push_back(0);
    std::vector<uint8_t> bytes;
    for (uint32_t w : code) Put32(bytes, w);
    std::ofstream(base.string() + ".inf") << HexOf(info);
    std::ofstream(base.string() + ".hex") << HexOf(bytes);
    std::ofstream(base.string() + ".dat") << HexOf(data);
  }
};

inline uint32_t Ins(uint32_t code, uint32_t count, uint32_t flags = 0) { return code | count << 24 | flags; }

// x input (4 bits at 8), y output (4 bits at 16), t register (4 bits at 24), CF at 0 (internal);
// the constant 1 at 100. 0: t := t + 1; 7: y := t; 12: JNZ x, 0; 16: RET.
inline CProgram CountingProgram() {
  CProgram p;
  p.vars = {{"x", {8, 4}}, {"y", {16, 4}}, {"t", {24, 4}}, {"CF", {0, 1}}};
  const uint32_t seg[10] = {24, 8, 8, 8, 16, 8, 40, 0, 100, 4};
  std::copy(std::begin(seg), std::end(seg), p.seg);
  p.data.assign(104, 0);
  p.data[100] = 1;
  p.code = {Ins(7, 3), 24, 4, 100, 4, 24, 4, Ins(4, 2), 24, 4, 16, 4, Ins(43, 2), 8, 4, 0, Ins(53, 0)};
  return p;
}

}  // namespace seqtor::scheme
