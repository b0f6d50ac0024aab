// Operand access to the internal data memory: direct reads (ports read their
// pins, SBUF is announced to the host), the store routine that every write by an
// instruction goes through, bit addressing and the stack.
#pragma once

#include "simulators/Cpu8051/ports8051.h"
#include "simulators/Cpu8051/state8051.h"
#include "simulators/Cpu8051/timers8051.h"
#include "simulators/framework/inline.h"

namespace cpu8051 {

constexpr uint8_t ParityOf(uint8_t v) { return uint8_t(__builtin_parity(v)); }

inline void ReloadBank(State& s, uint32_t base) {
  s.BankBase = base;
  for (int i = 0; i < 8; ++i) s.Bank[i] = s.Iram[base + i];
}

template <class Env>
inline uint8_t ReadDirect(State& s, Env& env, uint8_t a) {
  if (a < 0x80) return s.Iram[a];
  switch (a) {
    case P0: return ReadPortPins(s, env, 0);
    case P1: return ReadPortPins(s, env, 1);
    case P2: return ReadPortPins(s, env, 2);
    case P3: return ReadPortPins(s, env, 3);
    case SBUF: env.NotifyRead(&s.Iram[SBUF], 1); return s.Iram[SBUF];
    case TL0:
    case TL1:
    case TH0:
    case TH1: CatchUpTimers(s); return s.Iram[a];
    default: return s.Iram[a];
  }
}

// A byte read by address from an Ri: above 7Fh it is the SFR's byte, which a lazily
// counting timer brings up to date first.
inline uint8_t ReadIndirect(State& s, uint8_t a) {
  if (uint8_t(a - TL0) < 4) [[unlikely]]
    CatchUpTimers(s);
  return s.Iram[a];
}

// A store into the register banks or an SFR: the byte and what its write does. The timers
// count the instructions before it first, as the store may change them or how they run.
template <class Env>
__attribute__((noinline)) void StoreSpecial(State& s, Env& env, uint8_t a, uint8_t v) {
  if (a >= 0x80) CatchUpTimers(s);
  s.Iram[a] = v;
  if (a < 0x20) {
    if ((a & 0x18) == (s.Iram[PSW] & 0x18)) s.Bank[a & 7] = v;
    return;
  }
  if (a < 0x80) return;
  s.Quiet = kBusy;  // a timer, the interrupt system or a port may start to act
  switch (a) {
    case P0: LatchWritten(s, 0); break;
    case P1: LatchWritten(s, 1); break;
    case P2: LatchWritten(s, 2); break;
    case P3: LatchWritten(s, 3); break;
    case SBUF: env.NotifyWrite(&s.Iram[SBUF], 1); break;
    case PSW:
      if ((v & 0x18u) != s.BankBase) ReloadBank(s, v & 0x18u);
      break;
    case ACC: s.Iram[PSW] = uint8_t((s.Iram[PSW] & ~kP) | ParityOf(v)); break;
    default: break;
  }
}

// The store routine: a byte of the plain RAM above the register banks is only stored; the
// banks and the SFRs also do what their write does.
template <class Env>
TARLIN_SIM_INLINE void Store(State& s, Env& env, uint8_t a, uint8_t v) {
  if (uint8_t(a - 0x20) >= 0x60) [[unlikely]]
    StoreSpecial(s, env, a, v);
  else
    s.Iram[a] = v;
}

// The host wrote byte a of the internal data memory in place (through a register, a flag,
// a bit or the memory itself): what an instruction's store does next follows, so the bank
// copy, the bank base, the port words and the parity agree with the byte. SBUF is the one
// exception: a byte the outside puts there is received data, not a transmission.
template <class Env>
inline void HostStored(State& s, Env& env, uint8_t a) {
  if (a != SBUF) Store(s, env, a, s.Iram[a]);
}

// Register Rn of the selected bank: the copy and the memory byte change together.
inline void WriteReg(State& s, int n, uint8_t v) {
  s.Bank[n] = v;
  s.Iram[s.BankBase + n] = v;
}

constexpr uint8_t BitByte(uint8_t b) { return b < 0x80 ? uint8_t(0x20 + (b >> 3)) : uint8_t(b & 0xF8); }
constexpr uint8_t BitMask(uint8_t b) { return uint8_t(1u << (b & 7)); }

// Bit test: reads the byte as a direct operand (ports give their pins).
template <class Env>
inline bool TestBit(State& s, Env& env, uint8_t b) {
  return (ReadDirect(s, env, BitByte(b)) & BitMask(b)) != 0;
}

// Bit change: works on the stored byte (the latch for ports).
template <class Env>
inline void WriteBit(State& s, Env& env, uint8_t b, bool on) {
  uint8_t a = BitByte(b);
  uint8_t v = s.Iram[a];
  v = on ? uint8_t(v | BitMask(b)) : uint8_t(v & ~BitMask(b));
  Store(s, env, a, v);
}

template <class Env>
inline void Push(State& s, Env& env, uint8_t v) {
  uint8_t sp = uint8_t((s.Iram[SP] + 1) & 0x7F);
  s.Iram[SP] = sp;
  Store(s, env, sp, v);
}

inline uint8_t Pop(State& s) {
  uint8_t sp = s.Iram[SP] & 0x7F;
  uint8_t v = s.Iram[sp];
  s.Iram[SP] = uint8_t((sp - 1) & 0x7F);
  return v;
}

}  // namespace cpu8051
