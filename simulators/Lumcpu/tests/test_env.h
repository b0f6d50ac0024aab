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
#include "simulators/framework/tests/core_machine.h"

namespace lumcpu::test {

struct TestEnv : simtest::CCoreHost {};

// One core with its host, powered on, with a program at address 0.
struct Machine : simtest::CoreMachine<State, Core, TestEnv> {
  Machine() = default;
  explicit Machine(std::initializer_list<uint8_t> program) { Load(0, program); }

  void Load(uint8_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) s.code[at++] = b;
  }
  uint8_t& A() { return s.data[kA]; }
  uint8_t& B() { return s.data[kB]; }
  uint8_t& R1() { return s.data[kR1]; }
  uint8_t& R2() { return s.data[kR2]; }
};

}  // namespace lumcpu::test
