// A host for the CpuArm7 core alone: the run loop's counters and hook, and logs of the
// messages and of the host calls about port A.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "simulators/CpuArm7/coreArm7.h"
#include "simulators/framework/tests/core_host.h"

namespace arm7::test {

struct TestEnv : simtest::CCoreHost {
  int reads = 0;                    // ReadNotify calls
  std::vector<const void*> writes;  // WriteNotify calls in order
  bool writeSink = true;
  void NotifyRead(const void*, unsigned) { ++reads; }
  void NotifyWrite(const void* address, unsigned) { writes.push_back(address); }
  bool WriteNotifyInstalled() const { return writeSink; }
};

// One core with its host, created and powered on, with a program at an address.
struct Machine {
  std::unique_ptr<State> state = std::make_unique<State>();
  TestEnv env;
  State& s = *state;

  Machine() {
    initCore(s);
    resetCore(s);
  }
  // The words from address `at`, PC on the first.
  explicit Machine(std::initializer_list<std::uint32_t> words, std::uint32_t at = 0x100) : Machine() {
    load(at, words);
    s.r[kPc] = at;
  }
  void load(std::uint32_t at, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t w : words) {
      store32(s, at, w);
      at += 4;
    }
  }
  // Runs at most n instructions (fewer when the run stops on its own).
  void step(long n = 1) {
    env.budget = n;
    Core<TestEnv>::run(s, env);
  }
  std::uint32_t& r(unsigned n) { return s.r[n]; }
  std::uint32_t flags() const { return s.r[kCpsr] >> 28; }  // N Z C V
};

}  // namespace arm7::test
