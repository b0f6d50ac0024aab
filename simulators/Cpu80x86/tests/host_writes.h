// What the x86 plug-ins share in their tests of writes by the host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tools/dev/simrun/plugin_host.h"

namespace x86test {

// A write by the host through a resource (as a view or simrun does) takes effect on the next
// instruction: each case writes one register, flag or memory byte (the memory being the
// resource named `memory`), then runs one instruction. Machine(program) is a plug-in with
// the program at 0, m[R::AX] a register, m.Cpu->Data its record and m.Run(n) runs it.
template <class Machine, class R>
void CheckHostWritesTakeEffectOnTheNextInstruction(const char* memory) {
  const struct {
    const char* What;
    const char* Resource;
    std::uint64_t Value;
    std::initializer_list<std::uint8_t> Program;
    std::uint16_t AX;  // after the instruction
  } cases[] = {
      {"BX for MOV AX,BX", "BX", 0x1234, {0x89, 0xD8}, 0x1234},
      {"BH for MOV AX,BX", "BH", 0x56, {0x89, 0xD8}, 0x5600},
      {"CF for ADC AX,0", "CF", 1, {0x15, 0x00, 0x00}, 0x0001},
      {"a memory byte for MOV AL,[0200h]", memory, 0x77, {0xA0, 0x00, 0x02}, 0x0077},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Machine m(c.Program);
    m[R::AX] = 0;
    m[R::BX] = 0;
    dev::CResourceData* r = simrun::FindResource(m.Cpu->Data, c.Resource);
    ASSERT_NE(r, nullptr);
    if (r->Count > 1) {
      const std::uint8_t byte = std::uint8_t(c.Value);
      std::string error;
      ASSERT_TRUE(simrun::LoadBytes(*r, 0x200, &byte, 1, error)) << error;
    } else {
      simrun::WriteValue(*r, c.Value);
    }
    m.Run(1);
    EXPECT_EQ(m[R::AX], c.AX);
  }
}

}  // namespace x86test
