// One-shot timed events: a node on a list is counted down by cycles or by
// instructions and runs its callback when its count reaches zero.
#pragma once

#include "simulators/Cpu8051/state8051.h"

namespace cpu8051 {

inline void scheduleEvent(CoreEvent*& list, CoreEvent& node, int32_t countdown) {
  // A node already on the list is taken off first so it is never linked twice.
  for (CoreEvent** p = &list; *p; p = &(*p)->next) {
    if (*p == &node) {
      *p = node.next;
      break;
    }
  }
  node.countdown = countdown;
  node.next = list;
  list = &node;
}

// Subtracts n from every node; nodes that reach zero or below leave the list and
// fire. A callback may schedule further nodes; those count from the next advance.
inline void advanceEvents(State& s, CoreEvent*& list, int32_t n) {
  CoreEvent* due = nullptr;
  for (CoreEvent** p = &list; *p;) {
    CoreEvent* e = *p;
    e->countdown -= n;
    if (e->countdown <= 0) {
      *p = e->next;
      e->next = due;
      due = e;
    } else {
      p = &e->next;
    }
  }
  while (due) {
    CoreEvent* e = due;
    due = e->next;
    e->next = nullptr;
    if (e->callback) e->callback(s);
  }
}

}  // namespace cpu8051
