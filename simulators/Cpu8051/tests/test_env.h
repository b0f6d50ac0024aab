// A host for the 8051 core alone: counts, a hook that lets a given number of
// instructions through, and logs of the reads, writes and messages.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "simulators/Cpu8051/core8051.h"
#include "simulators/framework/tests/core_host.h"
#include "simulators/framework/tests/core_machine.h"

namespace cpu8051::test {

struct TestEnv : simtest::CCoreHost {
  bool readSink = true, writeSink = true;
  std::vector<const void*> reads, writes;
  // Without a hook: the run stops before instruction freeBudget + 1 (-1: only the stop flag).
  long freeBudget = -1;
  // Called by the hook before it lets an instruction through (as a host acting in its hook).
  std::function<void()> atHook;

  bool StopRequested() {
    if (freeBudget < 0) return stop;
    return freeBudget-- == 0;
  }
  bool BeforeExecute(unsigned kind, unsigned c) {
    if (atHook && budget > 0) atHook();
    return CCoreHost::BeforeExecute(kind, c);
  }

  void NotifyRead(const void* p, unsigned) {
    if (readSink) reads.push_back(p);
  }
  void NotifyWrite(const void* p, unsigned) {
    if (writeSink) writes.push_back(p);
  }
  bool WriteNotifyInstalled() const { return writeSink; }
  bool ReadNotifyInstalled() const { return readSink; }
};

// One core with its host, powered on, with a program at address 0.
struct Machine : simtest::CoreMachine<State, Core, TestEnv> {
  Machine() = default;
  explicit Machine(std::initializer_list<uint8_t> program) { load(0, program); }

  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) s.Code[at++ & kCodeMask] = b;
  }
  uint8_t& a() { return s.Iram[ACC]; }
  uint8_t& psw() { return s.Iram[PSW]; }
  // Writes an SFR or RAM byte as a program would, with its side effects.
  void poke(uint8_t addr, uint8_t v) { Store(s, env, addr, v); }
};

}  // namespace cpu8051::test
