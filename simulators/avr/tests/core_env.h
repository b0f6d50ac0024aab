// A host for the AVR core alone, without the plug-in around it: the framework's test host
// (counts, a hook that lets a given number of instructions through, logs of kinds, cycles
// and messages) with logs of the reads and writes announced and a clock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "simulators/avr/core.h"
#include "simulators/framework/tests/core_host.h"

namespace avrtest {

struct CoreEnv : simtest::CCoreHost {
  double frequency = 10.0;
  bool writeSink = true;
  std::vector<const void*> reads, writes;

  void NotifyRead(const void* p, unsigned) { reads.push_back(p); }
  void NotifyWrite(const void* p, unsigned) {
    if (writeSink) writes.push_back(p);
  }
  bool WriteNotifyInstalled() const { return writeSink; }
  double Frequency() const { return frequency; }
};

// One core of model M with its host, powered on, with a program at word 0.
template <class M>
struct Machine {
  using C = avr::Core<M, CoreEnv>;
  std::unique_ptr<avr::StateOf<M>> state = std::make_unique<avr::StateOf<M>>();
  avr::StateOf<M>& s = *state;
  CoreEnv env;

  explicit Machine(std::initializer_list<std::uint16_t> program = {}) {
    C::Reset(s, env);
    unsigned at = 0;
    for (std::uint16_t w : program) s.Code[at++] = w;
  }
  // Runs exactly n instructions (fewer when an unknown instruction ends the run).
  void Run(long n) {
    env.budget = n;
    C::Run(s, env);
  }
};

}  // namespace avrtest
