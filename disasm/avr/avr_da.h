// The AVR decoder that Cpu2313(da) and CpuDazaze(da) share. Its table of operations per
// instruction word is built at compile time from the AVR simulator's table of forms, so
// the encodings are written down once.
#pragma once

#include <array>
#include <cstdint>

#include "simulators/avr/forms.h"

namespace disasm::avr {

using Op = ::avr::Op;

// The operation of every 16-bit word; words no form matches are Op::Unknown.
struct DecodeTable {
  std::array<Op, 65536> Ops{};
  unsigned Overlaps = 0;  // words two forms claim (the forms must not overlap)
};

constexpr DecodeTable BuildDecodeTable() {
  DecodeTable t;
  for (const ::avr::Form& f : ::avr::Forms) {
    // Visit exactly the words of the form: every combination of the bits its mask leaves free.
    const unsigned free = ~unsigned(f.Mask) & 0xFFFF;
    unsigned s = free;
    for (;;) {
      const unsigned w = (f.Pattern & f.Mask) | s;
      if (t.Ops[w] != Op::Unknown)
        ++t.Overlaps;
      else
        t.Ops[w] = f.Operation;
      if (s == 0) break;
      s = (s - 1) & free;
    }
  }
  return t;
}

inline constexpr DecodeTable Table = BuildDecodeTable();

// Decodes the word(s) at disasm::State and returns the mnemonic.
const char* Decode();

}  // namespace disasm::avr
