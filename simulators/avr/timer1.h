// Timer 1: a 16-bit up-counter on the prescaled clock or the T1 pin, with compare match
// A (OCF1A, the OC1 output pin, clear on match) and input capture on the ICP pin (ICF1),
// setting TOV1 when it wraps. Pins: OC1 is bit Oc1Pin of output word Oc1Word; ICP is
// pin 6 of port D, contact word PortDWord.
#pragma once

#include <cstring>

#include "simulators/avr/state.h"

namespace avr {

template <unsigned Oc1Word, unsigned Oc1Pin, unsigned PortDWord>
struct Timer1 : Unit {
  TimerClock Clock;
  std::uint8_t IcpMemory = DrivenHigh;
  bool PrevMatch = true;
  // Port D's pins (input word AND output word) when ICP was last decoded; above 32 bits:
  // none since the reset. The pin's code follows from them alone, so an unchanged word
  // is no edge and costs no decoding (ICP is sampled after every instruction).
  std::uint64_t IcpWord = ~std::uint64_t{0};
  // The timer stands still: its clock is stopped, and the data bytes 0x48-0x4F (OCR1,
  // TCNT1, TCCR1B, TCCR1A) are StillBytes, as the last full advance saw and left them.
  // While they stay so, a full advance would neither select a clock, nor count, nor find
  // a new compare match: only ICP is sampled.
  bool Still = false;
  std::uint64_t StillBytes = 0;

  void Reset(State&) {
    Clock = TimerClock{};
    IcpMemory = DrivenHigh;
    IcpWord = ~std::uint64_t{0};
    Still = false;
  }

  template <class Env>
  void Advance(State& core, Env& env, unsigned cycles) {
    const std::uint64_t bytes = Bytes(core);
    if (Still && bytes == StillBytes) [[likely]] {
      Capture(core, env);
      return;
    }
    FullAdvance(core, env, cycles);
    Still = Clock.Select == 0 && Bytes(core) == bytes;
    StillBytes = bytes;
  }

  // Standing still, ICP as last decoded, and no sink the sampling of ICP announces port D
  // to: the host may change port D's pins only in a call, which makes the work due.
  template <class Env>
  bool Quiet(const State& core, Env& env) const {
    return Still && Bytes(core) == StillBytes && (core.In[PortDWord] & core.Out[PortDWord].Contact) == IcpWord &&
           !ReadSink(env);
  }

  // The count and the compare value as set by the reset: a match that stands already is
  // no new match.
  void Written(State& core, unsigned address) {
    if (address == TCNT1L || address == TCNT1H || address == OCR1L || address == OCR1H)
      PrevMatch = Count(core) == Compare(core);
    Still = false;
  }

 private:
  static std::uint64_t Bytes(const State& core) {
    std::uint64_t bytes;
    std::memcpy(&bytes, &core.D[0x48], sizeof bytes);
    return bytes;
  }

  template <class Env>
  void FullAdvance(State& core, Env& env, unsigned cycles) {
    UpdateSelect(Clock, core.D[TCCR1B] & 7);
    CompareMatch(core, env);
    Capture(core, env);
    if (Clock.Select == 0 || cycles == 0) return;
    const unsigned sum = Count(core) + ClockTicks(core, env, Clock, 5, cycles);
    SetCount(core, sum);
    if (sum > 0xFFFF) core.D[TIFR] |= 0x80;  // TOV1
  }

  static unsigned Count(const State& core) { return core.D[TCNT1L] | (core.D[TCNT1H] << 8); }
  static unsigned Compare(const State& core) { return core.D[OCR1L] | (core.D[OCR1H] << 8); }
  static void SetCount(State& core, unsigned v) {
    core.D[TCNT1L] = static_cast<std::uint8_t>(v);
    core.D[TCNT1H] = static_cast<std::uint8_t>(v >> 8);
  }

  template <class Env>
  void CompareMatch(State& core, Env& env) {
    const bool match = Count(core) == Compare(core);
    const bool was = PrevMatch;
    PrevMatch = match;
    if (!match || was) return;
    core.D[TIFR] |= 0x40;  // OCF1A
    unsigned level = 2;
    switch (core.D[TCCR1A] >> 6) {  // COM1A1, COM1A0: toggle, clear or set OC1
      case 1: {
        NotifyInput(core, env, Oc1Word);
        level = ((dev::ContactToVal(core.In[Oc1Word] & core.Out[Oc1Word].Contact) >> Oc1Pin) & 1u) ^ 1u;
        break;
      }
      case 2: level = 0; break;
      case 3: level = 1; break;
      default: break;
    }
    if (level != 2)
      SetOutput(core, Oc1Word, dev::SetContactPin(core.Out[Oc1Word].Contact, Oc1Pin, level ? 0xDu : 0x1u));
    if ((core.D[TCCR1A] & 0x03) == 0) SetCount(core, 0);
  }

  template <class Env>
  void Capture(State& core, Env& env) {
    NotifyInput(core, env, PortDWord);
    const std::uint32_t word = core.In[PortDWord] & core.Out[PortDWord].Contact;
    if (word == IcpWord) [[likely]]
      return;
    IcpWord = word;
    const unsigned code = PortPin(core, env, PortDWord, 6);
    if (code == IcpMemory) return;
    IcpMemory = static_cast<std::uint8_t>(code);
    const bool risingEdge = (core.D[TCCR1B] & 0x40) != 0;  // ICES1
    if ((risingEdge && code == DrivenHigh) || (!risingEdge && code == DrivenLow)) {
      core.D[ICR1L] = core.D[TCNT1L];
      core.D[ICR1H] = core.D[TCNT1H];
      core.D[TIFR] |= 0x08;  // ICF1
    }
  }
};

}  // namespace avr
