// A host for the CPU08 core alone: counts, a hook that lets a given number of
// instructions through, logs of kinds, cycles and messages, and a log of the port words
// the core asked to refresh (reads) and reported as changed (writes).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "simulators/Cpu68HC08/core68HC08.h"
#include "simulators/framework/tests/core_host.h"

namespace hc08::test {

struct TestEnv : simtest::CCoreHost {
  const State* state = nullptr;
  bool writeSink = true;
  std::vector<std::string> access;  // "read A", "write B", ...

  std::string PortName(const void* word, const uint32_t* base) const {
    const char* names = "ABDR";
    for (int i = 0; i < 4; ++i)
      if (word == &base[i]) return std::string(1, names[i]);
    return "?";
  }
  void NotifyRead(const void* word, unsigned) { access.push_back("read " + PortName(word, state->outside)); }
  bool WriteNotifyInstalled() const { return writeSink; }
  void NotifyWrite(const void* word, unsigned size) {
    for (int i = 0; i < 3; ++i)
      if (word == &state->own[i].Contact)
        access.push_back(std::string("write ") + "ABD"[i] + (size == 1 ? "" : " size?"));
  }
};

// One core with its host, powered on, with SP at 00FFh.
struct Machine {
  std::unique_ptr<State> state = std::make_unique<State>();
  TestEnv env;
  State& s = *state;

  explicit Machine(uint16_t origin = 0x8000) {
    InitState(s);
    s.mem[0xFFFE] = uint8_t(origin >> 8);
    s.mem[0xFFFF] = uint8_t(origin);
    ResetState(s);
    s.r.sp = 0x00FF;
    env.state = &s;
  }
  Machine(uint16_t origin, std::initializer_list<uint8_t> program) : Machine(origin) { Load(origin, program); }

  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) s.mem[at++] = b;
  }
  // Runs at most n instructions (fewer when an unknown opcode ends the run).
  void Step(long n = 1) {
    env.budget = n;
    Core<TestEnv>::Run(s, env);
  }
  uint16_t Hx() const { return uint16_t(s.r.h << 8 | s.r.x); }
};

}  // namespace hc08::test
