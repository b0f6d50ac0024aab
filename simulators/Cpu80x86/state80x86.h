// State of one Cpu80x86 core, in the order the memories and registers show it. Everything
// the host shows of the processor points straight into this block, so the host reads and
// writes the model in place.
#pragma once

#include <cstdint>
#include <cstring>

#include "simulators/framework/changed.h"

namespace x86sim {

// Register file indexes (the order of the register file in the state block).
enum Reg : unsigned { AX, BX, CX, DX, XX, SP, BP, SI, DI, IP, CS, SS, DS, ES, RegCount };

// "Hidden memory": the segment prefix at byte 0, RIP at byte 1 (read and written through
// memcpy), the bit register at byte 3.
inline constexpr unsigned SegPrefAt = 0, RipAt = 1, BitRegAt = 3;

struct State {
  std::uint8_t DB[4];
  std::uint8_t Io[65536];
  std::uint8_t Prefetch[8];
  std::uint16_t DW[4];
  std::uint8_t Mem[65536];
  std::uint8_t Hidden[16];
  std::uint16_t R[RegCount];
  std::uint16_t Flags;
  std::uint16_t FlagsSpare;
  // Contact words of the pins: one per group of up to eight pins, so the 16-pin groups
  // A and D have two. Input: D (2 words), NA, NMI, RST, BUSY, HOLD, CLK2, INTR, READY,
  // ERROR, PEREQ. Output: each group behind its size word.
  std::uint32_t InD[2];
  std::uint32_t In[10];
  struct Wide {
    std::uint32_t Size;
    std::uint32_t Contact[2];
  } OutA, OutD;
  sim::OutputWord Out[8];
  // Kind and clocks of the last instruction, as the next run's first hook call reports
  // them.
  std::uint32_t Kind;
  std::uint32_t Clocks;
};

inline std::uint16_t Rip(const State& s) {
  std::uint16_t v;
  std::memcpy(&v, s.Hidden + RipAt, 2);
  return v;
}
inline void SetRip(State& s, std::uint16_t v) { std::memcpy(s.Hidden + RipAt, &v, 2); }

}  // namespace x86sim
