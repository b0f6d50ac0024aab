// Reads one instruction per line and prints the operands and the carry flag after it:
//   in:  opcode n flags k cf  a hexA  b hexB  d hexD      (widths in bits, values in hex)
//   out: hexA hexB hexD cf
// A lies at cell 1, B after it, D after B; k is the immediate count word where the form has one.
#include "seqtor/formsSeqtor.h"
#include "seqtor/seqmodel.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

using namespace seqtor;

namespace {
void Put(uint8_t* data, uint32_t cell, uint32_t size, const std::string& hex) {
  for (uint32_t i = 0; i < size; i++) {
    size_t digit = i / 4;
    int v = 0;
    if (digit < hex.size()) {
      char c = hex[hex.size() - 1 - digit];
      v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    }
    data[cell + i] = uint8_t((v >> (i % 4)) & 1);
  }
}
std::string Get(const uint8_t* data, uint32_t cell, uint32_t size) {
  std::string hex;
  for (uint32_t d = 0; d * 4 < size || d == 0; d++) {
    int v = 0;
    for (uint32_t j = 0; j < 4 && d * 4 + j < size; j++) v |= data[cell + d * 4 + j] << j;
    hex.insert(hex.begin(), "0123456789abcdef"[v]);
  }
  return hex;
}
}  // namespace

int main() {
  auto model = std::make_unique<CSeqModel>();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    uint32_t opcode, n, flags, k, cf, a, b, d;
    std::string ha, hb, hd;
    if (!(in >> opcode >> n >> flags >> k >> cf >> a >> ha >> b >> hb >> d >> hd)) continue;
    uint8_t* data = model->Data();
    uint32_t ca = 1, cb = ca + a, cd = cb + b;
    data[0] = uint8_t(cf);
    Put(data, ca, a, ha);
    Put(data, cb, b, hb);
    Put(data, cd, d, hd);
    uint32_t words[8], w = 0;
    words[w++] = opcode | n << SeqCountShift | flags << 26;
    words[w++] = ca, words[w++] = a;
    bool single = opcode >= opRol && opcode <= opSar;
    bool dbl = opcode >= opRold && opcode <= opSard;
    if (single) {
      words[w++] = k;
    } else if (n >= 2) {
      words[w++] = cb, words[w++] = b;
    }
    if (n == 3) {
      if (dbl)
        words[w++] = k;
      else
        words[w++] = cd, words[w++] = d;
    }
    model->WriteCode(0, words, w);
    model->Reset();
    model->Step();
    std::cout << Get(data, ca, a) << ' ' << Get(data, cb, b) << ' ' << Get(data, cd, d) << ' ' << int(data[0]) << '\n';
  }
  return 0;
}
