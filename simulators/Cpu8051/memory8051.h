// Operand access to the internal data memory: direct reads (ports read their
// pins, SBUF is announced to the host), the store routine that every write by an
// instruction goes through, bit addressing and the stack.
#pragma once

#include "simulators/Cpu8051/ports8051.h"
#include "simulators/Cpu8051/state8051.h"
#include "simulators/Cpu8051/timers8051.h"
#include "simulators/framework/inline.h"

namespace cpu8051 {

constexpr uint8_t parityOf(uint8_t v) { return uint8_t(__builtin_parity(v)); }

inline void reloadBank(State& s, uint32_t base) {
  s.bankBase = base;
  for (int i = 0; i < 8; ++i) s.bank[i] = s.iram[base + i];
}

template <class Env>
inline uint8_t readDirect(State& s, Env& env, uint8_t a) {
  if (a < 0x80) return s.iram[a];
  switch (a) {
    case P0: return readPortPins(s, env, 0);
    case P1: return readPortPins(s, env, 1);
    case P2: return readPortPins(s, env, 2);
    case P3: return readPortPins(s, env, 3);
    case SBUF: env.NotifyRead(&s.iram[SBUF], 1); return s.iram[SBUF];
    case TL0:
    case TL1:
    case TH0:
    case TH1: catchUpTimers(s); return s.iram[a];
    default: return s.iram[a];
  }
}

// A byte read by address from an Ri: above 7Fh it is the SFR's byte, which a lazily
// counting timer brings up to date first.
inline uint8_t readIndirect(State& s, uint8_t a) {
  if (uint8_t(a - TL0) < 4) [[unlikely]]
    catchUpTimers(s);
  return s.iram[a];
}

// A store into the register banks or an SFR: the byte and what its write does. The timers
// count the instructions before it first, as the store may change them or how they run.
template <class Env>
__attribute__((noinline)) void storeSpecial(State& s, Env& env, uint8_t a, uint8_t v) {
  if (a >= 0x80) catchUpTimers(s);
  s.iram[a] = v;
  if (a < 0x20) {
    if ((a & 0x18) == (s.iram[PSW] & 0x18)) s.bank[a & 7] = v;
    return;
  }
  if (a < 0x80) return;
  s.quiet = kBusy;  // a timer, the interrupt system or a port may start to act
  switch (a) {
    case P0: latchWritten(s, 0); break;
    case P1: latchWritten(s, 1); break;
    case P2: latchWritten(s, 2); break;
    case P3: latchWritten(s, 3); break;
    case SBUF: env.NotifyWrite(&s.iram[SBUF], 1); break;
    case PSW:
      if ((v & 0x18u) != s.bankBase) reloadBank(s, v & 0x18u);
      break;
    case ACC: s.iram[PSW] = uint8_t((s.iram[PSW] & ~kP) | parityOf(v)); break;
    default: break;
  }
}

// The store routine: a byte of the plain RAM above the register banks is only stored; the
// banks and the SFRs also do what their write does.
template <class Env>
TARLIN_SIM_INLINE void store(State& s, Env& env, uint8_t a, uint8_t v) {
  if (uint8_t(a - 0x20) >= 0x60) [[unlikely]]
    storeSpecial(s, env, a, v);
  else
    s.iram[a] = v;
}

// The host wrote byte a of the internal data memory in place (through a register, a flag,
// a bit or the memory itself): what an instruction's store does next follows, so the bank
// copy, the bank base, the port words and the parity agree with the byte. SBUF is the one
// exception: a byte the outside puts there is received data, not a transmission.
template <class Env>
inline void hostStored(State& s, Env& env, uint8_t a) {
  if (a != SBUF) store(s, env, a, s.iram[a]);
}

// Register Rn of the selected bank: the copy and the memory byte change together.
inline void writeReg(State& s, int n, uint8_t v) {
  s.bank[n] = v;
  s.iram[s.bankBase + n] = v;
}

constexpr uint8_t bitByte(uint8_t b) { return b < 0x80 ? uint8_t(0x20 + (b >> 3)) : uint8_t(b & 0xF8); }
constexpr uint8_t bitMask(uint8_t b) { return uint8_t(1u << (b & 7)); }

// Bit test: reads the byte as a direct operand (ports give their pins).
template <class Env>
inline bool testBit(State& s, Env& env, uint8_t b) {
  return (readDirect(s, env, bitByte(b)) & bitMask(b)) != 0;
}

// Bit change: works on the stored byte (the latch for ports).
template <class Env>
inline void writeBit(State& s, Env& env, uint8_t b, bool on) {
  uint8_t a = bitByte(b);
  uint8_t v = s.iram[a];
  v = on ? uint8_t(v | bitMask(b)) : uint8_t(v & ~bitMask(b));
  store(s, env, a, v);
}

template <class Env>
inline void push(State& s, Env& env, uint8_t v) {
  uint8_t sp = uint8_t((s.iram[SP] + 1) & 0x7F);
  s.iram[SP] = sp;
  store(s, env, sp, v);
}

inline uint8_t pop(State& s) {
  uint8_t sp = s.iram[SP] & 0x7F;
  uint8_t v = s.iram[sp];
  s.iram[SP] = uint8_t((sp - 1) & 0x7F);
  return v;
}

}  // namespace cpu8051
