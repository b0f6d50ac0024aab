// Timer 1: a 16-bit up-counter on the prescaled clock or the T1 pin, with compare match
// A (OCF1A, the OC1 output pin, clear on match) and input capture on the ICP pin (ICF1),
// setting TOV1 when it wraps. Pins: OC1 is bit Oc1Pin of output word Oc1Word; ICP is
// pin 6 of port D.
#pragma once

#include "simulators/avr/state.h"

namespace avr {

template <unsigned Oc1Word, unsigned Oc1Pin>
struct Timer1 : Unit {
  TimerClock Clock;
  std::uint8_t IcpMemory = DrivenHigh;
  bool PrevMatch = true;
  // Port D's pins (input word AND output word) when ICP was last decoded; above 32 bits:
  // none since the reset. The pin's code follows from them alone, so an unchanged word
  // is no edge and costs no decoding (ICP is sampled after every instruction).
  std::uint64_t IcpWord = ~std::uint64_t{0};

  void Reset(State&) {
    Clock = TimerClock{};
    IcpMemory = DrivenHigh;
    IcpWord = ~std::uint64_t{0};
  }

  template <class Env>
  void Advance(State& core, Env& env, unsigned cycles) {
    UpdateSelect(Clock, core.D[TCCR1B] & 7);
    CompareMatch(core, env);
    Capture(core, env);
    if (Clock.Select == 0 || cycles == 0) return;
    const unsigned sum = Count(core) + ClockTicks(core, env, Clock, 5, cycles);
    SetCount(core, sum);
    if (sum > 0xFFFF) core.D[TIFR] |= 0x80;  // TOV1
  }

  // The count and the compare value as set by the reset: a match that stands already is
  // no new match.
  void Written(State& core, unsigned address) {
    if (address == TCNT1L || address == TCNT1H || address == OCR1L || address == OCR1H)
      PrevMatch = Count(core) == Compare(core);
  }

 private:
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
    const unsigned port = core.Var.PortD;
    NotifyInput(core, env, port);
    const std::uint32_t word = core.In[port] & core.Out[port].Contact;
    if (word == IcpWord) [[likely]]
      return;
    IcpWord = word;
    const unsigned code = PortPin(core, env, port, 6);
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
