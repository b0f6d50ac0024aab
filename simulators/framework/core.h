// Building blocks of a processor core: timed events (events.h), the queue of changed
// output words (changed.h), the instruction loop (runloop.h) and the interrupt-context
// stack below.
#pragma once

#include <cstdint>

#include "simulators/framework/changed.h"
#include "simulators/framework/events.h"
#include "simulators/framework/runloop.h"

namespace sim {

class CProcessorImp;

// The timed events of a processor object whose callbacks take the object itself.
using CoreEvent = TimedEvent<CProcessorImp>;
using EventList = TimedEvents<CProcessorImp>;

// One entry of the interrupt-context stack, for a core whose exit actions take Core.
template <class Core>
struct InterruptContextOf {
  std::int32_t State;        // acceptance state saved at entry (-2 open, -1 in service)
  std::int32_t Vector;       // vector of the interrupt, -1 none
  void (*Exit)(Core& core);  // run by the return from interrupt, or nullptr
};
using InterruptContext = InterruptContextOf<CProcessorImp>;

// The interrupt-context stack with N entries, the bottom one being the sentinel
// {-2, -1, none}. It never pops below the sentinel and never pushes past its room.
template <unsigned N, class Context = InterruptContext>
struct InterruptStack {
  static_assert(N >= 2);
  Context Entries[N];
  unsigned TopIndex = 0;

  InterruptStack() { Reset(); }
  void Reset() {
    Entries[0] = {-2, -1, nullptr};
    TopIndex = 0;
  }
  const Context& Top() const { return Entries[TopIndex]; }
  bool InService() const { return TopIndex != 0; }
  bool Push(const Context& c) {
    if (TopIndex + 1 >= N) return false;
    Entries[++TopIndex] = c;
    return true;
  }
  // Drops the top entry (never the sentinel) and returns the new top.
  const Context& Pop() {
    if (TopIndex != 0) --TopIndex;
    return Entries[TopIndex];
  }
};

}  // namespace sim
