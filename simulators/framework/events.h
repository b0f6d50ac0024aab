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
  // The last advance that counted this node down, or the last one begun before it was
  // scheduled: an advance skips a node whose round is its own or a later one.
  std::uint64_t Round = 0;
};

template <class Core>
struct TimedEvents {
  using Event = TimedEvent<Core>;
  Event* Head = nullptr;
  // Advances begun on a non-empty list; 64 bits never wrap in a simulation's lifetime.
  std::uint64_t Rounds = 0;

  // A node already waiting is taken out first, so that rescheduling it cannot link the
  // list into a loop. Its countdown starts with the next advance, even when a callback
  // of the advance running now reschedules it.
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
    event.Round = Rounds;
    Head = &event;
  }

  // Counts every node down by amount, once, and fires those that reach zero. A node
  // scheduled or rescheduled by a callback counts from the next advance; a node that a
  // callback's own advance counted down is not counted again by the outer one.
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
    const std::uint64_t round = ++Rounds;
    Event* previous = nullptr;
    Event* node = Head;
    while (node != nullptr) {
      Event* next = node->Next;
      if (node->Round >= round) {  // counted already, or scheduled during this advance
        previous = node;
        node = next;
        continue;
      }
      node->Round = round;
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
          // The callback may have rescheduled any node or advanced the list itself: walk
          // again from the head, where the rounds tell which nodes are still to count.
          previous = nullptr;
          next = Head;
        }
      }
      node = next;
    }
  }
};

}  // namespace sim
