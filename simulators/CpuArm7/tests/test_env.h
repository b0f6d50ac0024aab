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
#include "simulators/framework/tests/core_machine.h"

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
struct Machine : simtest::CoreMachine<State, Core, TestEnv> {
  Machine() = default;
  // The words from address `at`, PC on the first.
  explicit Machine(std::initializer_list<std::uint32_t> words, std::uint32_t at = 0x100) {
    Load(at, words);
    s.r[kPc] = at;
  }
  void Load(std::uint32_t at, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t w : words) {
      Store32(s, at, w);
      at += 4;
    }
  }
  std::uint32_t& R(unsigned n) { return s.r[n]; }
  std::uint32_t Flags() const { return s.r[kCpsr] >> 28; }  // N Z C V
};

}  // namespace arm7::test
