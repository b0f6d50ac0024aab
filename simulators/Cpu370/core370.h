// The Cpu370 core: its state, power-on, the ports A and D and the 40 opcodes of the table
// of forms, run by the framework's loop. Env is the host binding (sim::CProcessorImp::Host
// in the plug-in, a test host in the tests): the run loop's needs, NotifyRead, NotifyWrite,
// WriteNotifyInstalled and SendText.
//
// Every address lies in the 64 KB memory. Where a program would reach past it (an
// instruction whose bytes cross its end, an indexed address above FFFFh) or past the
// register file with the stack (CALLR with SP above FDh, RTS with SP 0), the run stops
// with a message and PC on the instruction, which has then not been executed or counted.
#pragma once

#include <cstdint>

#include "plugin/contact.h"
#include "simulators/Cpu370/forms370.h"
#include "simulators/framework/changed.h"
#include "simulators/framework/plaincore.h"

namespace cpu370 {

inline constexpr char kCrossesEnd[] = "Instruction crosses the end of memory";
inline constexpr char kOutsideMemory[] = "Address outside the memory";
inline constexpr char kStackOverflow[] = "Stack overflow";
inline constexpr char kStackUnderflow[] = "Stack underflow";

// Status bits of ST.
inline constexpr uint8_t kC = 0x80, kN = 0x40, kZ = 0x20, kV = 0x10;

// The peripheral file and the port registers in it.
inline constexpr uint16_t kPeripheral = 0x1000;
inline constexpr uint16_t ADATA = 0x1022, ADIR = 0x1023, DDATA = 0x102E, DDIR = 0x102F;
inline constexpr uint16_t kPortData[2] = {ADATA, DDATA};
inline constexpr uint16_t kPortDir[2] = {ADIR, DDIR};

// The registers the host sees as the "CPU" memory: PC (low byte first), SP, ST and
// thirteen spare bytes.
struct Registers {
  uint16_t pc;
  uint8_t sp, st;
  uint8_t spare[13];
};

struct State {
  uint8_t mem[0x10000];
  Registers cpu;
  uint32_t outside[5];     // contact words written by the outside: PA, PD, RST, XTAL1, XTAL2
  uint32_t readMarks;      // bit n: port n's outside word is up to date in this instruction
  sim::OutputWord own[2];  // contact words the processor drives on ports A and D
  sim::ChangedWords<2> changed;
  unsigned kind;    // of the last instruction
  unsigned cycles;  // of the last instruction
};

// Creation: everything zero but the size words of the driven contact words.
inline void InitState(State& s) { sim::ZeroStateDriving(s); }

// Power-on: PC 2000h and SP 1; the memory and ST keep their values.
inline void ResetState(State& s) {
  sim::PowerOnPorts(s);
  s.cpu.sp = 1;
  s.cpu.pc = 0x2000;
  sim::ClearLastInstruction(s);
}

// The word the processor drives on port n: outputs their data bit, inputs 1.
inline uint32_t OwnWord(const State& s, unsigned n) {
  const uint8_t dir = s.mem[kPortDir[n]];
  const uint32_t v = uint8_t((s.mem[kPortData[n]] & dir) | ~dir);
  return 0xFFu | (v << 16) | (v << 24);
}

// The host wrote port n's outside word: inputs take the pin levels, outputs keep their data.
template <class Env>
inline void PinAfterWrite(State& s, Env& env, unsigned n) {
  n &= 1;
  s.readMarks |= 1u << n;
  const uint8_t dir = s.mem[kPortDir[n]];
  const uint8_t pins = dev::ContactToVal(s.outside[n] & s.own[n].Contact);
  s.mem[kPortData[n]] = uint8_t((s.mem[kPortData[n]] & dir) | (pins & ~dir));
  s.changed.Flush(env);
}

// The host wrote count bytes of the address space from first (count 0: all of it) in place:
// a port's data register drives its pins, as a store by an instruction does.
template <class Env>
inline void HostWrote(State& s, Env& env, uint32_t first, uint32_t count) {
  const uint64_t end = count == 0 ? 0x10000u : uint64_t(first) + count;
  if (count == 0) first = 0;
  for (unsigned n = 0; n < 2; ++n)
    if (kPortData[n] >= first && kPortData[n] < end) {
      s.own[n].Contact = OwnWord(s, n);
      s.changed.Queue(n, s.own[n]);
    }
  s.changed.Flush(env);
}

// The host is about to read port n's driven word.
template <class Env>
inline void PinBeforeRead(State& s, Env& env, unsigned n) {
  n &= 1;
  sim::RebuildForHost(s.changed, s.readMarks, env, n, &s.outside[n], s.own[n], [&] { return OwnWord(s, n); });
}

template <class Env>
class Core : public sim::DrivenCore<Core<Env>, State, Env> {
 public:
  // Executes the instruction at PC (sim::StepResult). No peripherals and no interrupts:
  // only the changed port words are reported after an instruction.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env& env) {
    const uint16_t pc = s.cpu.pc;
    const uint8_t op = s.mem[pc];
    const Form& f = kForms[op];
    if (f.mnemonic == nullptr) [[unlikely]]
      return sim::kUnknownInstruction;
    if (pc + f.len > 0x10000) [[unlikely]]
      return kCrossesEnd;
    s.readMarks = 0;
    const uint8_t b2 = f.len > 1 ? s.mem[uint16_t(pc + 1)] : 0;
    const uint8_t b3 = f.len > 2 ? s.mem[uint16_t(pc + 2)] : 0;
    const uint16_t next = uint16_t(pc + f.len);
    const uint16_t w23 = uint16_t(b2 << 8 | b3);
    uint8_t& a = s.mem[0];
    uint8_t& b = s.mem[1];
    uint8_t& st = s.cpu.st;
    uint16_t to = next;
    switch (op) {
      case 0x00: to = Rel(next, b2); break;
      // clang-format off
      case 0x02: if (st & kZ) to = Rel(next, b2); break;
      case 0x06: if (!(st & kZ)) to = Rel(next, b2); break;
      // clang-format on
      case 0x12: a = Logic(st, s.mem[b2]); break;
      case 0x21: WriteP(s, b2, Logic(st, a)); break;
      case 0x22: a = Logic(st, b2); break;
      case 0x23: a = Logic(st, uint8_t(a & b2)); break;
      case 0x2D: Compare(st, a, b2); break;
      case 0x51: WriteP(s, b2, Logic(st, b)); break;
      case 0x52: b = Logic(st, b2); break;
      case 0x53: b = Logic(st, uint8_t(b & b2)); break;
      case 0x69: a = AddWithCarry(st, a, b); break;
      case 0x80: a = Logic(st, ReadAt(s, env, uint16_t(kPeripheral + b2))); break;
      case 0x8A: a = Logic(st, ReadAt(s, env, w23)); break;
      case 0x8F:
        if (s.cpu.sp > 0xFD) return kStackOverflow;
        s.mem[s.cpu.sp + 1] = uint8_t(next >> 8);
        s.mem[s.cpu.sp + 2] = uint8_t(next);
        s.cpu.sp = uint8_t(s.cpu.sp + 2);
        to = uint16_t(next + w23);
        break;
      case 0xA3: WriteP(s, b3, Logic(st, uint8_t(ReadAt(s, env, uint16_t(kPeripheral + b3)) & b2))); break;
      case 0xA4: WriteP(s, b3, Logic(st, uint8_t(ReadAt(s, env, uint16_t(kPeripheral + b3)) | b2))); break;
      case 0xAA: {
        const unsigned at = unsigned(w23) + b;
        if (at > 0xFFFF) return kOutsideMemory;
        a = Logic(st, ReadAt(s, env, uint16_t(at)));
        break;
      }
      case 0xB3: a = Increment(st, a); break;
      case 0xB5: a = Logic(st, 0); break;
      case 0xBA:
        if (--a != 0) to = Rel(next, b2);
        break;
      case 0xBD: a = RotateRight(st, a); break;
      case 0xBF: a = RotateLeft(st, a); break;
      case 0xC0: b = Logic(st, a); break;
      case 0xC3: b = Increment(st, b); break;
      case 0xC5: b = Logic(st, 0); break;
      case 0xCA:
        if (--b != 0) to = Rel(next, b2);
        break;
      case 0xCD: b = RotateRight(st, b); break;
      case 0xCF: b = RotateLeft(st, b); break;
      case 0xD0: s.mem[b2] = Logic(st, a); break;
      case 0xD1: s.mem[b2] = Logic(st, b); break;
      case 0xD3: s.mem[b2] = Increment(st, s.mem[b2]); break;
      case 0xD5: s.mem[b2] = Logic(st, 0); break;
      case 0xDA:
        if (--s.mem[b2] != 0) to = Rel(next, b3);
        break;
      case 0xDD: s.mem[b2] = RotateRight(st, s.mem[b2]); break;
      case 0xDF: s.mem[b2] = RotateLeft(st, s.mem[b2]); break;
      case 0xF7: WriteP(s, b3, Logic(st, b2)); break;
      case 0xF9:
        if (s.cpu.sp < 1) return kStackUnderflow;
        to = uint16_t(s.mem[s.cpu.sp - 1] << 8 | s.mem[s.cpu.sp]);
        s.cpu.sp = uint8_t(s.cpu.sp - 2);
        break;
      case 0xFD: s.cpu.sp = b; break;
      case 0xFF: break;
      default: return sim::kUnknownInstruction;  // every form above has its case
    }
    s.cpu.pc = to;
    s.cycles = f.cycles;
    s.kind = f.kind;
    return sim::kStepped;
  }

 private:
  static TARLIN_SIM_INLINE uint16_t Rel(uint16_t next, uint8_t offset) { return uint16_t(next + int8_t(offset)); }

  // MOV, AND, OR and CLR: N and Z from the result, C and V cleared.
  static TARLIN_SIM_INLINE uint8_t Logic(uint8_t& st, uint8_t v) {
    st = uint8_t((st & 0x0F) | (v & 0x80 ? kN : 0) | (v == 0 ? kZ : 0));
    return v;
  }
  static TARLIN_SIM_INLINE uint8_t Nz(uint8_t v) { return uint8_t((v & 0x80 ? kN : 0) | (v == 0 ? kZ : 0)); }
  static TARLIN_SIM_INLINE uint8_t Increment(uint8_t& st, uint8_t v) {
    const uint8_t r = uint8_t(v + 1);
    st = uint8_t((st & 0x0F) | Nz(r) | (r == 0 ? kC : 0) | (r == 0x80 ? kV : 0));
    return r;
  }
  static TARLIN_SIM_INLINE uint8_t RotateRight(uint8_t& st, uint8_t v) {
    const uint8_t r = uint8_t(v >> 1 | (st & kC));
    st = uint8_t((st & 0x0F) | Nz(r) | (v & 1 ? kC : 0));
    return r;
  }
  static TARLIN_SIM_INLINE uint8_t RotateLeft(uint8_t& st, uint8_t v) {
    const uint8_t r = uint8_t(v << 1 | (st & kC ? 1 : 0));
    st = uint8_t((st & 0x0F) | Nz(r) | (v & 0x80 ? kC : 0));
    return r;
  }
  // a - n without storing; C when no borrow.
  static TARLIN_SIM_INLINE void Compare(uint8_t& st, uint8_t a, uint8_t n) {
    const uint8_t r = uint8_t(a - n);
    const bool overflow = ((a ^ n) & (a ^ r) & 0x80) != 0;
    st = uint8_t((st & 0x0F) | Nz(r) | (a >= n ? kC : 0) | (overflow ? kV : 0));
  }
  static TARLIN_SIM_INLINE uint8_t AddWithCarry(uint8_t& st, uint8_t a, uint8_t b) {
    const unsigned sum = unsigned(a) + b + (st & kC ? 1 : 0);
    const uint8_t r = uint8_t(sum);
    const bool overflow = (~(a ^ b) & (a ^ r) & 0x80) != 0;
    st = uint8_t((st & 0x0F) | Nz(r) | (sum > 0xFF ? kC : 0) | (overflow ? kV : 0));
    return r;
  }

  // A read of a memory byte; a port's data register first asks the outside for its pins.
  static TARLIN_SIM_INLINE uint8_t ReadAt(State& s, Env& env, uint16_t at) {
    if (at == ADATA || at == DDATA) [[unlikely]] {
      const unsigned n = at == DDATA;
      if (sim::MarkInput(s.readMarks, n)) env.NotifyRead(&s.outside[n], 1);
    }
    return s.mem[at];
  }
  // A write of peripheral-file byte d; a port's data register queues its driven word.
  static TARLIN_SIM_INLINE void WriteP(State& s, uint8_t d, uint8_t v) {
    const uint16_t at = uint16_t(kPeripheral + d);
    s.mem[at] = v;
    if (at == ADATA || at == DDATA) [[unlikely]] {
      const unsigned n = at == DDATA;
      s.own[n].Contact = OwnWord(s, n);
      s.changed.Queue(n, s.own[n]);
    }
  }
};

}  // namespace cpu370
