// The Lumcpu core: its state, power-on and one handler per opcode, each specialised at
// compile time from its form in the instruction table, run by the framework's loop.
//
// The core talks to its host through Env, which provides what the framework's run loop
// asks of a host (sim::RunLoop: HookInstalled, BeforeExecute, StopRequested, Tackts,
// Instructions) and SendText(kind, text), which does nothing without a message sink.
// sim::CProcessorImp::Host is the plug-in's Env.
//
// Every address is a byte and every memory has 256 bytes, so no program can reach
// outside the state: the program counter, the stack pointer and the data pointers wrap.
#pragma once

#include <cstdint>

#include "simulators/Lumcpu/formsLumcpu.h"
#include "simulators/framework/plaincore.h"

namespace lumcpu {

struct State {
  uint8_t data[256];  // bytes 0 to 3 are A, B, R1, R2
  uint8_t code[256];
  uint8_t stack[256];
  uint8_t pc, sp;   // adjacent: the host sees them as the two bytes of one memory
  uint32_t reset;   // the contact word of the reset pin; nothing reads it
  unsigned kind;    // of the last instruction
  unsigned cycles;  // of the last instruction
};

// Creation: everything zero.
inline void InitState(State& s) { sim::ZeroState(s); }

// Power-on keeps the memories, the registers in data memory and SP: the loaded program
// stays and runs from address 0.
inline void ResetState(State& s) {
  sim::ReleaseOutside(s.reset);
  s.pc = 0;
  sim::ClearLastInstruction(s);
}

// An undefined opcode ends the run with a message, leaving PC on it.
template <class Env>
class Core : public sim::DrivenCore<Core<Env>, State, Env> {
 public:
  // Executes the instruction at PC (sim::StepResult). No peripherals, no interrupts and
  // no output words: nothing follows an instruction.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env&) {
    const uint8_t pc = s.pc;
    const uint8_t n = s.code[uint8_t(pc + 1)];
    switch (s.code[pc]) {
#define LUMCPU_CASE(c) \
  case c: return Exec<c>(s, n);
      TARLIN_SIM_CASES256(LUMCPU_CASE, 0)
#undef LUMCPU_CASE
    }
    return sim::kUnknownInstruction;
  }

 private:
  template <Opd K>
  static TARLIN_SIM_INLINE uint8_t& Place(State& s, uint8_t n) {
    // clang-format off
    if constexpr (K == Opd::A) return s.data[kA];
    else if constexpr (K == Opd::B) return s.data[kB];
    else if constexpr (K == Opd::R1) return s.data[kR1];
    else if constexpr (K == Opd::R2) return s.data[kR2];
    else if constexpr (K == Opd::Dir) return s.data[n];
    else if constexpr (K == Opd::AtR1) return s.data[s.data[kR1]];
    else if constexpr (K == Opd::AtR2) return s.data[s.data[kR2]];
    else static_assert(K == Opd::A, "operand has no place in data memory");
    // clang-format on
  }

  template <Opd K>
  static TARLIN_SIM_INLINE uint8_t Get(State& s, uint8_t n) {
    if constexpr (K == Opd::Imm || K == Opd::Label)
      return n;
    else
      return Place<K>(s, n);
  }

  static TARLIN_SIM_INLINE uint8_t DecimalAdjust(uint8_t v, int sign) {
    uint8_t a = v;
    if ((v & 0x0F) > 9) a = uint8_t(a + sign * 6);
    if (v > 0x99) a = uint8_t(a + sign * 0x60);
    return a;
  }

  template <int OPC>
  static TARLIN_SIM_INLINE sim::StepResult Exec(State& s, uint8_t n) {
    constexpr Form f = kForms[OPC];
    if constexpr (f.op == Op::Undefined) {
      return sim::kUnknownInstruction;
    } else {
      s.pc = uint8_t(s.pc + f.len);
      // Every source is read before the destination is written: with R1 pointing at
      // itself, pop @r1 writes where R1 pointed before.
      if constexpr (f.op == Op::Mov) {
        Place<f.o1>(s, n) = Get<f.o2>(s, n);
      } else if constexpr (f.op == Op::Push) {
        const uint8_t v = Get<f.o1>(s, n);
        s.sp = uint8_t(s.sp + 1);
        s.stack[s.sp] = v;
      } else if constexpr (f.op == Op::Pop) {
        Place<f.o1>(s, n) = s.stack[s.sp];
        s.sp = uint8_t(s.sp - 1);
      } else if constexpr (f.op == Op::Strst) {
        s.sp = 0;
      } else if constexpr (f.op == Op::Jmp) {
        s.pc = n;
      } else if constexpr (f.op == Op::Jaz) {
        if (s.data[kA] == 0) s.pc = n;
      } else if constexpr (f.op == Op::Add) {
        uint8_t& d = Place<f.o1>(s, n);
        d = uint8_t(d + Get<f.o2>(s, n));
      } else if constexpr (f.op == Op::Sub) {
        uint8_t& d = Place<f.o1>(s, n);
        d = uint8_t(d - Get<f.o2>(s, n));
      } else if constexpr (f.op == Op::Daa) {
        s.data[kA] = DecimalAdjust(s.data[kA], 1);
      } else if constexpr (f.op == Op::Das) {
        s.data[kA] = DecimalAdjust(s.data[kA], -1);
      } else if constexpr (f.op == Op::And) {
        s.data[kA] &= s.data[kB];
      } else if constexpr (f.op == Op::Or) {
        s.data[kA] |= s.data[kB];
      } else if constexpr (f.op == Op::Xor) {
        s.data[kA] ^= s.data[kB];
      } else if constexpr (f.op == Op::Not) {
        s.data[kA] = uint8_t(~s.data[kA]);
      } else {
        static_assert(f.op == Op::Nop, "every operation has a handler");
      }
      s.cycles = 1;
      s.kind = f.kind;
      return sim::kStepped;
    }
  }
};

}  // namespace lumcpu
