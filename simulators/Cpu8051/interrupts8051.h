// External interrupt inputs and the interrupt system: five sources, two
// priority levels, a context stack of the sources in service.
#pragma once

#include "simulators/Cpu8051/forms8051.h"
#include "simulators/Cpu8051/memory8051.h"

namespace cpu8051 {

// Edge detection on INT0 and INT1 after every instruction.
template <class Env>
inline void sampleExternalInterrupts(State& s, Env& env) {
  announcePort(s, env, 3);
  const uint32_t effective = effectivePins(s, 3);
  if (s.p3SeenValid && effective == s.p3Seen) return;  // the pins did not move
  s.p3Seen = effective;
  s.p3SeenValid = 1;
  const uint16_t pins = contactPin(effective);
  for (int i = 0; i < 2; ++i) {
    const int n = 2 + i;
    const uint32_t sample = (pins >> n) & 0x101u;
    if (sample == s.prevSample[2 + i]) continue;
    s.prevSample[2 + i] = sample;
    const uint8_t it = i ? kIT1 : kIT0;
    if (sample == 0 && (s.iram[TCON] & it)) s.iram[TCON] |= i ? kIE1 : kIE0;
  }
}

inline void endInterruptBlock(State& s) {
  if (s.blockCounter > 0) --s.blockCounter;
}

inline void resetInterrupts(State& s) {
  s.contexts.Reset();
  s.currentLevel = -2;
  s.vectorInService = -1;
  s.selectedVector = -1;
  s.blockCounter = 0;
  s.entryCallback = nullptr;
  s.exitCallback = nullptr;
}

// Polls the sources after an instruction and enters the selected one.
// Returns true when an interrupt was accepted.
template <class Env>
inline bool pollInterrupts(State& s, Env& env) {
  if (s.blockCounter > 0) return false;
  uint8_t ie = s.iram[IE];
  if (!(ie & kEA)) return false;
  uint8_t tcon = s.iram[TCON];
  // Level-triggered inputs request while they are low.
  if ((tcon & (kIT0 | kIT1)) != (kIT0 | kIT1)) {
    announcePort(s, env, 3);
    const uint8_t level = contactLevel(effectivePins(s, 3));
    if (!(tcon & kIT0) && !(level & 0x04)) tcon |= kIE0;
    if (!(tcon & kIT1) && !(level & 0x08)) tcon |= kIE1;
    s.iram[TCON] = tcon;
  }
  const uint8_t scon = s.iram[SCON];
  const bool requests[5] = {(tcon & kIE0) != 0, (tcon & kTF0) != 0, (tcon & kIE1) != 0,
                            (tcon & kTF1) != 0, (scon & (kRI | kTI)) != 0};
  const uint8_t ip = s.iram[IP];
  int32_t level = s.contexts.Top().State;
  int selected = -1;
  for (int i = 0; i < 5; ++i) {
    const uint8_t bit = uint8_t(1u << i);
    if (!requests[i] || !(ie & bit)) continue;
    const int32_t prio = (ip & bit) ? 1 : 0;
    if (prio > level) {
      level = prio;
      selected = i;
    }
  }
  if (selected < 0) return false;

  static constexpr int32_t kVector[5] = {0x03, 0x0B, 0x13, 0x1B, 0x23};
  const int32_t vector = kVector[selected];
  s.currentLevel = level;
  s.selectedVector = vector;
  s.iram[PCON] &= uint8_t(~0x01);  // leaves idle mode
  if (!s.contexts.Push(InterruptContext{level, vector, nullptr})) return false;  // cannot nest deeper
  s.vectorInService = vector;
  switch (selected) {
    case 0: if (tcon & kIT0) s.iram[TCON] &= uint8_t(~kIE0); break;
    case 1: s.iram[TCON] &= uint8_t(~kTF0); break;
    case 2: if (tcon & kIT1) s.iram[TCON] &= uint8_t(~kIE1); break;
    case 3: s.iram[TCON] &= uint8_t(~kTF1); break;
    default: break;  // RI and TI stay until the program clears them
  }
  push(s, env, uint8_t(s.pc));
  push(s, env, uint8_t(s.pc >> 8));
  s.pc = uint16_t(vector);
  s.kind = kInterrupt;
  return true;
}

// Part of RETI after the return address is restored.
inline void returnFromInterrupt(State& s) {
  // No source has an exit callback to run here.
  // Polling waits for one more instruction after RETI.
  ++s.blockCounter;
  s.instructionEvents.Schedule(s.blockEvent, 1);
  const InterruptContext& below = s.contexts.Pop();  // never below the bottom entry
  s.currentLevel = below.State;
  s.vectorInService = below.Vector;
}

}  // namespace cpu8051
