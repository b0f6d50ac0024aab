// Peripherals as components of a core, and interrupt sources as records.
//
// A peripheral is a small class with its own state and up to four hooks over the core it
// belongs to (Core: the processor object, or a core state kept apart from it):
//   void Reset(Core&);                       power-on state of the peripheral's own members
//   void Advance(Core&, unsigned cycles);    after every instruction, with its cycles
//   void SampleRequests(Core&);              sets its interrupt flags from its inputs; run
//                                            only while the core may take interrupts
//   void Written(Core&, unsigned address);   a register was set outside the program's
//                                            instructions (the start-up reset): a peripheral
//                                            that follows the register's changes takes the
//                                            new value as already seen
// A core whose state is kept apart from its host binding may give Advance and
// SampleRequests the binding as well: Advance(Core&, Env&, unsigned cycles),
// SampleRequests(Core&, Env&).
// Peripheral<Core> gives each hook a default that does nothing. A model lists its
// peripherals in a PeripheralSet; the set calls the hooks of every member in list order,
// resolved at compile time, so the hot path has no indirect call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

template <class Core>
struct Peripheral {
  void Reset(Core&) {}
  void Advance(Core&, unsigned) {}
  void SampleRequests(Core&) {}
  void Written(Core&, unsigned) {}
  // The same hooks of a peripheral that also reaches the host binding Env of the core
  // (announcing the inputs it reads, the clock).
  template <class Env>
  void Advance(Core&, Env&, unsigned) {}
  template <class Env>
  void SampleRequests(Core&, Env&) {}
};

template <class Core, class... P>
struct PeripheralSet : P... {
  void Reset(Core& core) { (P::Reset(core), ...); }
  void Advance(Core& core, unsigned cycles) { (P::Advance(core, cycles), ...); }
  void SampleRequests(Core& core) { (P::SampleRequests(core), ...); }
  void Written(Core& core, unsigned address) { (P::Written(core, address), ...); }
  template <class Env>
  void Advance(Core& core, Env& env, unsigned cycles) {
    (P::Advance(core, env, cycles), ...);
  }
  template <class Env>
  void SampleRequests(Core& core, Env& env) {
    (P::SampleRequests(core, env), ...);
  }
  template <class Unit>
  Unit& Get() {
    return static_cast<Unit&>(*this);
  }
};

// One interrupt source: it requests while any bit of FlagMask is set at FlagAddress, and
// may interrupt while every bit of EnableMask is set at EnableAddress. Its level is 1
// while the LevelMask bit at LevelAddress is set (0 without a level bit); a source is
// taken only above the level in service, and among sources of one level by Priority
// (lower first). Entry runs when the core enters it (typically clearing its flag); Exit
// runs at the return from it. Addresses index the core's byte-addressed register space.
template <class Core>
struct InterruptSource {
  std::uint8_t EnableAddress, EnableMask;
  std::uint8_t FlagAddress, FlagMask;
  std::int32_t Vector;
  std::uint8_t Priority;
  void (*Entry)(Core&) = nullptr;
  void (*Exit)(Core&) = nullptr;
  std::uint8_t LevelAddress = 0, LevelMask = 0;
};

// True when a table lists its sources by rising Priority: selection then takes the first
// that qualifies.
template <class Core, std::size_t N>
constexpr bool InPriorityOrder(const InterruptSource<Core> (&sources)[N]) {
  for (std::size_t i = 1; i < N; ++i)
    if (sources[i].Priority <= sources[i - 1].Priority) return false;
  return true;
}

// The source to enter: requesting, enabled, of the highest level above `above` (the level
// in service, -2 or -1 when none is), the first in the table among equals. *level gets
// its level. nullptr when none qualifies.
template <class Core, std::size_t N>
inline const InterruptSource<Core>* SelectInterrupt(const InterruptSource<Core> (&sources)[N], const std::uint8_t* data,
                                                    std::int32_t above, std::int32_t* level) {
  const InterruptSource<Core>* selected = nullptr;
  std::int32_t best = above;
  for (const InterruptSource<Core>& s : sources) {
    if ((data[s.FlagAddress] & s.FlagMask) == 0) continue;
    if ((data[s.EnableAddress] & s.EnableMask) != s.EnableMask) continue;
    const std::int32_t l = s.LevelMask != 0 && (data[s.LevelAddress] & s.LevelMask) != 0 ? 1 : 0;
    if (l > best) {
      best = l;
      selected = &s;
    }
  }
  *level = best;
  return selected;
}

}  // namespace sim
