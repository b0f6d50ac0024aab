// The Cpu80x86 processor model: the 16-bit register set and encodings of the 8086 family
// (with PUSH of an immediate), one flat 64 KB memory, a 64 KB I/O space and the pins of
// the 80386 bus interface as plain resources. One clock per instruction, no interrupts;
// segment registers are set to 0 before every instruction, so every address is a 16-bit
// offset into the one memory.
#pragma once

#include <cstdint>

#include "simulators/Cpu80x86/core80x86.h"
#include "simulators/framework/framework.h"

namespace x86sim {

// The processor object: the framework's processor with the core state as a member and the
// framework's host binding as the core's Env.
class Cpu80x86 final : public sim::CProcessorImp {
 public:
  explicit Cpu80x86(const char* name);

  static constexpr const char* TypeName = "Cpu80x86";
  using Reg = x86sim::Reg;

  void InitCore() override;

  // Direct access for tests and the benchmark (the host reaches them through resources).
  std::uint8_t* Memory() { return St.Mem; }
  std::uint8_t* Ports() { return St.Io; }
  std::uint16_t& Register(Reg r) { return St.R[r]; }
  std::uint16_t& Flags() { return St.Flags; }

 protected:
  void ResetCore() override;
  void RunCore() override;

 private:
  State St{};
  Host Env{this};
};

}  // namespace x86sim
