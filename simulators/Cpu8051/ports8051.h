// The four ports: latches in the SFR bytes, output contact words the processor
// drives and input contact words the outside writes. Changed output words go on the
// framework's queue (State::changed) and are reported to the host after each
// instruction.
//
// A contact word holds four bytes b0..b3, bit n of each for pin n; the level of
// a pin is (NOT b1 AND b2) OR b3, and either side driving a 0 wins because the
// processor sees the AND of both words.
#pragma once

#include "simulators/Cpu8051/state8051.h"

namespace cpu8051 {

constexpr uint8_t kPortAddr[4] = {P0, P1, P2, P3};

// Output contact word for latch value v: P0 is open drain, P1-P3 have pull-ups.
constexpr uint32_t PortOutWord(int port, uint8_t v) {
  if (port == 0) {
    uint32_t nv = uint8_t(~v);
    return nv | (nv << 8) | (uint32_t(v) << 16) | (uint32_t(v) << 24);
  }
  return 0xFFu | (uint32_t(v) << 16) | (uint32_t(v) << 24);
}

// Level byte of a contact word.
constexpr uint8_t ContactLevel(uint32_t w) {
  uint8_t b1 = uint8_t(w >> 8), b2 = uint8_t(w >> 16), b3 = uint8_t(w >> 24);
  return uint8_t((~b1 & b2) | b3);
}

// Level byte in the low byte, undriven marks in the high byte.
constexpr uint16_t ContactPin(uint32_t w) {
  uint8_t b0 = uint8_t(w), b1 = uint8_t(w >> 8), b2 = uint8_t(w >> 16), b3 = uint8_t(w >> 24);
  uint8_t level = uint8_t((~b1 & b2) | b3);
  uint8_t undriven = uint8_t(~((b1 ^ b3) | (b0 ^ b2)));
  return uint16_t(level | (undriven << 8));
}

// Sample of pin n: level in bit 0, undriven mark in bit 8.
constexpr uint32_t PinSample(uint32_t effective, int n) { return (ContactPin(effective) >> n) & 0x101u; }

inline uint32_t EffectivePins(const State& s, int port) { return s.In[port] & s.Out[port].Contact; }

// An instruction wrote a latch: rebuild its output word and queue it.
inline void LatchWritten(State& s, int port) {
  s.Out[port].Contact = PortOutWord(port, s.Iram[kPortAddr[port]]);
  s.changed.Queue(unsigned(port), s.Out[port]);
}

// Lets the host bring port n's input word up to date, once per instruction.
template <class Env>
inline void AnnouncePort(State& s, Env& env, int port) {
  if (sim::MarkInput(s.ReadNotified, unsigned(port))) env.NotifyRead(&s.In[port], 1);
}

// Pin level byte of a port as an instruction reads it.
template <class Env>
inline uint8_t ReadPortPins(State& s, Env& env, int port) {
  AnnouncePort(s, env, port);
  return ContactLevel(EffectivePins(s, port));
}

}  // namespace cpu8051
