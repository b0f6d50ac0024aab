// The queue of output contact words a core changed since they were last reported to the
// host's write sink, and the input words it announces before reading them.
#pragma once

#include <cstdint>

#include "simulators/framework/inline.h"

namespace sim {

// An output contact word the processor drives, preceded by its size word: the size
// reported to the write sink when the word is flushed.
struct OutputWord {
  std::uint32_t Size = 1;
  std::uint32_t Contact = 0;
};

// One membership bit per word (so each word is queued at most once), the words in queue
// order, and the guard against a nested flush. N is the number of output words (at most
// 32); word n is queued with bit n.
template <unsigned N>
struct ChangedWords {
  static_assert(N >= 1 && N <= 32);
  static constexpr unsigned Capacity = N;
  std::uint32_t Members = 0;
  std::uint32_t Used = 0;
  std::uint32_t Guard = 0;
  OutputWord* Slots[N] = {};

  // Output word n changed: queued once until the next flush.
  void Queue(unsigned n, OutputWord& word) {
    const std::uint32_t bit = std::uint32_t{1} << n;
    if ((Members & bit) == 0) {
      Members |= bit;
      Slots[Used++] = &word;
    }
  }
  // Marks word n as queued without queuing it: used while rebuilding the word for the
  // host, so that the rebuild is not reported back to it.
  void Mark(unsigned n) { Members |= std::uint32_t{1} << n; }
  void Clear() {
    Members = 0;
    Used = 0;
  }
  void Reset() {
    Clear();
    Guard = 0;
  }

  // Reports the queued words to the host's write sink in queue order and empties the
  // queue. Host provides bool WriteNotifyInstalled() and NotifyWrite(address, size). A
  // nested call (a sink that calls back into the core) returns at once; words queued
  // meanwhile are reported by the outer call.
  template <class Host>
  void Flush(Host& host) {
    if (Members != 0) FlushQueued(host);
  }

 private:
  template <class Host>
  void FlushQueued(Host& host) {
    if (Guard != 0) return;
    if (!host.WriteNotifyInstalled()) {
      Clear();
      return;
    }
    Guard = 1;
    // Used is read again on every turn: a sink that calls back into this core may queue
    // further words, and they are reported in the same flush.
    for (std::uint32_t i = 0; i < Used; ++i) host.NotifyWrite(&Slots[i]->Contact, Slots[i]->Size);
    Guard = 0;
    Clear();
  }
};

// Input contact word n (n < 32) is about to be read: true when the host is to be told
// (its read sink, NotifyRead), which is once per instruction; marks holds the words told
// in the current one (the step clears it). The caller names the word only when true, so
// that its address is not worked out on every instruction.
TARLIN_SIM_INLINE bool MarkInput(std::uint32_t& marks, unsigned n) {
  const std::uint32_t bit = std::uint32_t{1} << n;
  if ((marks & bit) != 0) return false;
  marks |= bit;
  return true;
}

// The host is about to read output word n (the read storage of a pin): the host first
// brings input word n up to date (announced once per instruction), then contact() rebuilds
// the word, which is not reported back to the host.
template <unsigned N, class Host, class Contact>
TARLIN_SIM_INLINE void RebuildForHost(ChangedWords<N>& changed, std::uint32_t& marks, Host& host, unsigned n,
                                      const void* input, OutputWord& word, Contact&& contact) {
  changed.Mark(n);
  if (MarkInput(marks, n)) host.NotifyRead(input, 1);
  word.Contact = contact();
  changed.Flush(host);
}

}  // namespace sim
