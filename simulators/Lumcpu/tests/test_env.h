// A host for the Lumcpu core alone: counts, a hook that lets a given number of
// instructions through, and logs of the kinds, cycles and messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "simulators/Lumcpu/coreLumcpu.h"
#include "simulators/framework/tests/core_host.h"

namespace lumcpu::test {

struct TestEnv : simtest::CCoreHost {};

// One core with its host, powered on, with a program at address 0.
struct Machine {
  std::unique_ptr<State> state = std::make_unique<State>();
  TestEnv env;
  State& s = *state;

  Machine() {
    initCore(s);
    resetCore(s);
  }
  explicit Machine(std::initializer_list<uint8_t> program) : Machine() { load(0, program); }

  void load(uint8_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) s.code[at++] = b;
  }
  // Runs at most n instructions (fewer when an undefined opcode ends the run).
  void step(long n = 1) {
    env.budget = n;
    Core<TestEnv>::run(s, env);
  }
  uint8_t& a() { return s.data[kA]; }
  uint8_t& b() { return s.data[kB]; }
  uint8_t& r1() { return s.data[kR1]; }
  uint8_t& r2() { return s.data[kR2]; }
};

}  // namespace lumcpu::test
