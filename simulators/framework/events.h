// Timed events of a core: one-shot nodes counted down by cycles or by instructions.
//
// The list is a template over the state its callbacks work on (a processor object, or a
// core state kept apart from it), so a callback is a plain function of that state and
// advancing an empty list is one test of its head on the hot path.
#pragma once

#include <cstdint>

namespace sim {

// Each kind of event is one node at a fixed place in the core state; scheduling stores
// its countdown and pushes it at the head of a list. When an advance brings the
// countdown to 0 or below, the node is unlinked and its callback runs at once (it may
// schedule further nodes and advance the list itself).
template <class Core>
struct TimedEvent {
  std::int32_t Countdown = 0;
  TimedEvent* Next = nullptr;
  void (*Callback)(Core& core) = nullptr;
  bool Linked = false;
};

template <class Core>
struct TimedEvents {
  using Event = TimedEvent<Core>;
  Event* Head = nullptr;

  // A node already waiting is taken out first, so that rescheduling it cannot link the
  // list into a loop.
  void Schedule(Event& event, std::int32_t countdown) {
    if (event.Linked) {
      for (Event** link = &Head; *link != nullptr; link = &(*link)->Next) {
        if (*link == &event) {
          *link = event.Next;
          break;
        }
      }
    }
    event.Countdown = countdown;
    event.Next = Head;
    event.Linked = true;
    Head = &event;
  }

  // Counts every node down by amount and fires those that reach zero. A node scheduled
  // by a callback counts from the next advance.
  void Advance(Core& core, std::uint32_t amount) {
    if (Head != nullptr) [[unlikely]]
      AdvanceNodes(core, amount);
  }

  // Unlinks every node without firing it.
  void Clear() {
    for (Event* e = Head; e != nullptr;) {
      Event* next = e->Next;
      e->Linked = false;
      e->Next = nullptr;
      e = next;
    }
    Head = nullptr;
  }

 private:
  __attribute__((noinline)) void AdvanceNodes(Core& core, std::uint32_t amount) {
    Event* previous = nullptr;
    Event* node = Head;
    while (node != nullptr) {
      Event* const next = node->Next;
      const std::int64_t left = std::int64_t{node->Countdown} - amount;
      if (left > 0) {
        node->Countdown = static_cast<std::int32_t>(left);
        previous = node;
      } else {
        node->Countdown = 0;
        if (previous != nullptr)
          previous->Next = next;
        else
          Head = next;
        node->Linked = false;
        node->Next = nullptr;
        if (node->Callback != nullptr) {
          node->Callback(core);
          // The callback may have changed the list (scheduled nodes at its head, advanced
          // it itself). Go on with the node that followed, from wherever it now sits; if
          // that node was fired meanwhile, the nested advance has walked the rest.
          if (next == nullptr || !next->Linked) return;
          previous = nullptr;
          Event* p = Head;
          while (p != nullptr && p != next) {
            previous = p;
            p = p->Next;
          }
          if (p == nullptr) return;
        }
      }
      node = next;
    }
  }
};

}  // namespace sim
