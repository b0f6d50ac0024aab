// A host for the Lumcpu core alone: counts, a hook that lets a given number of
// instructions through, and logs of the kinds, cycles and messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "simulators/Lumcpu/coreLumcpu.h"

namespace lumcpu::test {

struct TestEnv {
  uint64_t tacktsValue = 0, instructionsValue = 0;
  long budget = 0;  // instructions still allowed through the hook
  std::vector<unsigned> kinds, cycles;
  std::vector<std::string> texts;

  bool HookInstalled() const { return true; }
  bool StopRequested() const { return false; }
  bool BeforeExecute(unsigned kind, unsigned c) {
    kinds.push_back(kind);
    cycles.push_back(c);
    if (budget <= 0) return true;
    --budget;
    return false;
  }
  void SendText(unsigned kind, const char* text) { texts.push_back(std::to_string(kind) + ":" + text); }
  uint64_t& Tackts() { return tacktsValue; }
  uint64_t& Instructions() { return instructionsValue; }
};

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
