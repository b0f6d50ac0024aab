// Building blocks of a processor core: timed events, the interrupt-context stack and the
// queue of changed output words. The instruction loop itself is CProcessorImp's
// RunInstructions (processor.h).
#pragma once

#include <cstdint>

namespace sim {

class CProcessorImp;

// A one-shot timed event. Each kind of event is one node at a fixed place in the core
// state; scheduling stores its countdown and pushes it at the head of a list. When an
// advance brings the countdown to 0 or below, the node is unlinked and its callback runs
// at once (it may schedule further nodes and advance the list itself).
struct CoreEvent {
  std::int32_t Countdown = 0;
  CoreEvent* Next = nullptr;
  void (*Callback)(CProcessorImp& core) = nullptr;
  bool Linked = false;
};

struct EventList {
  CoreEvent* Head = nullptr;
};

// One entry of the interrupt-context stack.
struct InterruptContext {
  std::int32_t State;   // acceptance state saved at entry (-2 open, -1 in service)
  std::int32_t Vector;  // vector of the interrupt, -1 none
  void (*Exit)(CProcessorImp& core);  // run by the return from interrupt, or nullptr
};

// The interrupt-context stack with N entries, the bottom one being the sentinel
// {-2, -1, none}. It never pops below the sentinel and never pushes past its room.
template <unsigned N>
struct InterruptStack {
  static_assert(N >= 2);
  InterruptContext Entries[N];
  unsigned TopIndex = 0;

  InterruptStack() { Reset(); }
  void Reset() {
    Entries[0] = {-2, -1, nullptr};
    TopIndex = 0;
  }
  const InterruptContext& Top() const { return Entries[TopIndex]; }
  bool InService() const { return TopIndex != 0; }
  bool Push(const InterruptContext& c) {
    if (TopIndex + 1 >= N) return false;
    Entries[++TopIndex] = c;
    return true;
  }
  // Drops the top entry (never the sentinel) and returns the new top.
  const InterruptContext& Pop() {
    if (TopIndex != 0) --TopIndex;
    return Entries[TopIndex];
  }
};

// An output contact word the processor drives, preceded by its size word: the size
// reported to the write sink when the word is flushed.
struct OutputWord {
  std::uint32_t Size = 1;
  std::uint32_t Contact = 0;
};

// The queue of output words changed since the last flush: one membership bit per word
// (so each word is queued at most once), the words in queue order, and the flush guard.
struct ChangedList {
  static constexpr unsigned Capacity = 32;
  std::uint32_t Members = 0;
  std::uint32_t Used = 0;
  std::uint32_t Guard = 0;
  OutputWord* Slots[Capacity] = {};
};

}  // namespace sim
