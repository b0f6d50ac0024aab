// The Orvo core: its state, power-on and the three executed words, run by the framework's
// loop. Env is the host binding (sim::CProcessorImp::Host in the plug-in, a test host in
// the tests), as for every framework core.
//
// The code memory holds 32768 words but PC has 16 bits: a fetch from 0x8000 or above
// stops the run with a message instead of reading outside the memory. Data addresses are
// bytes of an instruction word, so they always lie in the 256-byte data memory.
#pragma once

#include <bit>
#include <cstdint>

#include "simulators/Orvo/formsOrvo.h"
#include "simulators/framework/plaincore.h"

namespace orvo {

static_assert(std::endian::native == std::endian::little, "the register block is little-endian");

inline constexpr char kOutsideCode[] = "Program counter outside the code memory";

inline constexpr unsigned kCodeWords = 0x8000;

// The 16-bit registers in the order of the register block.
enum Reg : unsigned { RA, RB, RSI, RDI, RPG0, RPG1, RSP, RPSW, RPC, RRP, kRegisterCount };

struct State {
  uint16_t regs[kRegisterCount];  // the register block: A, B, SI, DI, PG0, PG1, SP, PSW, PC, RP
  uint8_t data[256];
  uint16_t code[kCodeWords];
  uint32_t reset;   // the contact word of the reset pin; nothing reads it
  unsigned kind;    // of the last instruction
  unsigned cycles;  // of the last instruction
};

// Creation: everything zero.
inline void InitState(State& s) { sim::ZeroState(s); }

// Power-on keeps the registers other than PC and both memories.
inline void ResetState(State& s) {
  sim::ReleaseOutside(s.reset);
  s.regs[RPC] = 0;
  sim::ClearLastInstruction(s);
}

template <class Env>
class Core : public sim::DrivenCore<Core<Env>, State, Env> {
 public:
  // Executes the word at PC (sim::StepResult). No peripherals, no interrupts: nothing
  // follows an instruction.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env&) {
    const uint16_t pc = s.regs[RPC];
    if (pc >= kCodeWords) [[unlikely]]
      return kOutsideCode;
    const uint16_t w = s.code[pc];
    switch (OpOf(w)) {
      case Op::Nop: break;
      case Op::Not: s.data[w & 0xFF] = uint8_t(~s.data[w & 0xFF]); break;
      case Op::Shrz: break;  // reads its data byte; the operation is not modelled
      case Op::Unknown: return sim::kUnknownInstruction;
    }
    s.regs[RPC] = uint16_t(pc + 1);
    s.cycles = 1;
    s.kind = cpu::KindPlain;
    return sim::kStepped;
  }
};

}  // namespace orvo
