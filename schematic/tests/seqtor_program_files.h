#pragma once
// The three images of a translated Seqtor program (code ".hex", info ".inf", data ".dat") written
// beside an empty source, as the tests hand them to the scheme generator.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "schematic_tools.h"

namespace schematic::test {

// Intel HEX of `bytes` from address 0, 16 bytes a record.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string t;
  char buf[16];
  for (size_t at = 0; at < bytes.size(); at += 16) {
    size_t n = std::min<size_t>(16, bytes.size() - at);
    uint8_t sum = uint8_t(n + (at >> 8) + (at & 0xFF));
    std::snprintf(buf, sizeof buf, ":%02X%04X00", unsigned(n), unsigned(at));
    t += buf;
    for (size_t i = 0; i < n; i++) {
      std::snprintf(buf, sizeof buf, "%02X", bytes[at + i]);
      t += buf;
      sum = uint8_t(sum + bytes[at + i]);
    }
    std::snprintf(buf, sizeof buf, "%02X\n", unsigned(uint8_t(-sum)));
    t += buf;
  }
  return t + ":00000001FF\n";
}

inline void Put(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

struct CImageVar {
  std::string name;
  uint32_t cell, size;
};

// The segments of the info image: (first cell, length) of registers, inputs, outputs, bidirectional
// ports and constants.
struct CImageLayout {
  std::pair<uint32_t, uint32_t> regs{0, 0}, in{0, 0}, out{0, 0}, bi{0, 0}, consts{0, 0};
};

// "<dir>/prog.asm" (empty) and its images. `data` holds one byte per data cell from cell 0.
inline void WriteImages(const std::string& dir, const CImageLayout& layout, const std::vector<CImageVar>& vars,
                        const std::vector<uint32_t>& code, const std::vector<uint8_t>& data = {}) {
  std::vector<uint8_t> info, codeBytes;
  for (auto s : {layout.regs, layout.in, layout.out, layout.bi, layout.consts}) {
    Put(info, s.first);
    Put(info, s.second);
  }
  Put(info, 0);
  Put(info, 0);
  for (const CImageVar& v : vars) {
    info.insert(info.end(), v.name.begin(), v.name.end());
    info.push_back(0);
    Put(info, v.cell);
    Put(info, v.size);
  }
  info.push_back(0);
  for (uint32_t w : code) Put(codeBytes, w);
  WriteText(dir + "/prog.asm", "");
  WriteText(dir + "/prog.hex", Hex(codeBytes));
  WriteText(dir + "/prog.inf", Hex(info));
  WriteText(dir + "/prog.dat", data.empty() ? std::string(":00000001FF\n") : Hex(data));
}

}  // namespace schematic::test
