// The CpuC54x core: its state, power-on and the instruction forms of the table, run by the
// framework's loop. Env is the host binding (sim::CProcessorImp::Host in the plug-in, a
// test host in the tests).
//
// Data operands are direct addresses on data page 0 (the low 7 bits of the first word), so
// they always lie in the data space, as do SP and the I/O port addresses (16 bits over
// 65536 words). The program space has 2048 words while PC has 16 bits: an instruction
// whose words lie at 800h or above stops the run with a message, PC on it.
#pragma once

#include <cstdint>

#include "simulators/CpuC54x/formsC54x.h"
#include "simulators/framework/plaincore.h"

namespace cpuc54x {

inline constexpr char kOutsideProgram[] = "Program counter outside the program memory";

inline constexpr unsigned kProgramWords = 2048;

// Memory-mapped registers: their data addresses.
enum : uint16_t {
  // clang-format off
  IMR = 0x00, IFR = 0x01, ST0 = 0x06, ST1 = 0x07, AL = 0x08, AH = 0x09, AG = 0x0A, BL = 0x0B, BH = 0x0C,
  BG = 0x0D, T = 0x0E, TRN = 0x0F, AR0 = 0x10, SP = 0x18, BK = 0x19, BRC = 0x1A, RSA = 0x1B, REA = 0x1C,
  PMST = 0x1D, XPC = 0x1E
  // clang-format on
};
inline constexpr uint16_t kTC = 1u << 12;

struct State {
  uint16_t io[0x10000];
  uint16_t program[kProgramWords];
  uint16_t cpu[2];  // PC and the word after it
  uint16_t data[0x10000];
  uint32_t outside[3];  // RST, XTAL1, XTAL2: written by the host, read by nothing
  unsigned kind;        // of the last instruction
  unsigned cycles;      // of the last instruction
};

inline void InitState(State& s) { sim::ZeroState(s); }

// Power-on: PC 0 and SP 10h; every other register and the three spaces keep their values.
inline void ResetState(State& s) {
  sim::ReleaseOutside(s.outside);
  s.cpu[0] = 0;
  s.data[SP] = 0x10;
  sim::ClearLastInstruction(s);
}

template <class Env>
class Core : public sim::DrivenCore<Core<Env>, State, Env> {
 public:
  // Executes the instruction at PC (sim::StepResult). No peripherals and no interrupts:
  // nothing follows an instruction.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env&) {
    const uint16_t pc = s.cpu[0];
    if (pc >= kProgramWords) [[unlikely]]
      return kOutsideProgram;
    const uint16_t w1 = s.program[pc];
    const uint8_t index = FormOf(uint16_t(w1));
    if (index == kNoForm) [[unlikely]]
      return sim::kUnknownInstruction;
    const Form& f = kForms[index];
    if (pc + f.words > kProgramWords) [[unlikely]]
      return kOutsideProgram;
    const uint16_t w2 = f.words > 1 ? s.program[pc + 1] : 0;
    uint16_t* d = s.data;
    uint16_t& smem = d[w1 & 0x7F];
    uint16_t next = uint16_t(pc + f.words);
    switch (f.op) {
      case Op::Nop: break;
      case Op::Mvmm: d[AR0 + (w1 & 0x0F)] = d[AR0 + ((w1 >> 4) & 0x0F)]; break;
      case Op::LdT: d[T] = smem; break;
      case Op::StT: smem = d[T]; break;
      case Op::StLk: smem = w2; break;
      case Op::Andm: smem &= w2; break;
      case Op::Cmpm: d[ST0] = uint16_t(smem == w2 ? d[ST0] | kTC : d[ST0] & ~kTC); break;
      case Op::Portr: smem = s.io[w2]; break;
      case Op::Portw: s.io[w2] = smem; break;
      case Op::AndShift:
      case Op::And16: {
        const uint16_t src = w1 & 0x200 ? BL : AL;
        const uint16_t dst = w1 & 0x100 ? BL : AL;
        if (f.op == Op::AndShift) {
          const uint32_t v = (uint32_t(d[src + 1]) << 16 | d[src]) & (uint32_t(w2) << (w1 & 0x0F));
          d[dst] = uint16_t(v);
          d[dst + 1] = uint16_t(v >> 16);
        } else {
          d[dst + 1] = d[src + 1] & w2;
          d[dst] = 0;
        }
        d[dst + 2] &= 0xFF00;  // the guard bits
        break;
      }
      case Op::Call:
        d[SP] = uint16_t(d[SP] - 1);
        d[d[SP]] = next;
        next = w2;
        break;
      case Op::Ret:
        next = d[d[SP]];
        d[SP] = uint16_t(d[SP] + 1);
        break;
      case Op::Branch:
        next = w2;
        break;
        // clang-format off
    case Op::BranchTc: if (d[ST0] & kTC) next = w2; break;
    case Op::BranchNtc: if (!(d[ST0] & kTC)) next = w2; break;
      // clang-format on
      case Op::Unknown: return sim::kUnknownInstruction;
    }
    s.cpu[0] = next;
    s.cycles = f.words;
    s.kind = f.kind;
    return sim::kStepped;
  }
};

}  // namespace cpuc54x
