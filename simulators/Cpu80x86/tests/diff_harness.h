// Runs a model beside libx86emu one instruction at a time on the same image and compares
// registers, defined flags, memory and I/O space after each instruction.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simulators/Cpu80x86/tests/tools.h"
#include "simulators/Cpu80x86/tests/x86emu_ref.h"

namespace x86test {

// Model provides: Registers Get(); bool Step() (one instruction, false when it did not
// complete); std::uint8_t* Mem(); std::uint8_t* Io().
template <class Model>
void RunBeside(Model& model, const std::string& source, unsigned maxSteps) {
  if (!HaveTool("nasm")) GTEST_SKIP() << "nasm is not installed";
  const std::vector<std::uint8_t> image = Assemble(source);
  ASSERT_FALSE(image.empty()) << "nasm failed";
  Reference ref;
  std::memcpy(model.Mem(), image.data(), image.size());
  std::memcpy(ref.Mem, image.data(), image.size());
  ref.Set({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0002});
  unsigned steps = 0;
  for (; steps < maxSteps; ++steps) {
    const std::uint16_t ip = model.Get().IP;
    if (model.Mem()[ip] == 0xF4) break;  // HLT ends the program
    const std::uint8_t code[2] = {model.Mem()[ip], model.Mem()[(ip + 1) & 0xFFFF]};
    const std::uint16_t undefined = UndefinedFlags(code, static_cast<std::uint8_t>(model.Get().CX));
    ASSERT_TRUE(model.Step()) << "stopped at " << std::hex << ip;
    ref.Step();
    const Registers a = model.Get(), b = ref.Get();
    const std::uint16_t mask = 0x0FD5 & ~undefined;
    const bool same = a.AX == b.AX && a.BX == b.BX && a.CX == b.CX && a.DX == b.DX && a.SP == b.SP && a.BP == b.BP &&
                      a.SI == b.SI && a.DI == b.DI && a.IP == b.IP && ((a.Flags ^ b.Flags) & mask) == 0;
    ASSERT_TRUE(same) << "after the instruction at " << std::hex << ip << " (" << int(code[0]) << " " << int(code[1])
                      << ", step " << std::dec << steps << "):" << std::hex << "\n model AX=" << a.AX << " BX=" << a.BX
                      << " CX=" << a.CX << " DX=" << a.DX << " SP=" << a.SP << " BP=" << a.BP << " SI=" << a.SI
                      << " DI=" << a.DI << " IP=" << a.IP << " F=" << a.Flags << "\n   ref AX=" << b.AX << " BX=" << b.BX
                      << " CX=" << b.CX << " DX=" << b.DX << " SP=" << b.SP << " BP=" << b.BP << " SI=" << b.SI
                      << " DI=" << b.DI << " IP=" << b.IP << " F=" << b.Flags;
    // The undefined flags are taken over so that later instructions start alike.
    ref.Emu->x86.R_EFLG = (ref.Emu->x86.R_EFLG & ~0x0FD5u) | (a.Flags & 0x0FD5u);
    ASSERT_EQ(std::memcmp(model.Mem(), ref.Mem, sizeof ref.Mem), 0) << "memory after " << std::hex << ip;
    ASSERT_EQ(std::memcmp(model.Io(), ref.Io, sizeof ref.Io), 0) << "ports after " << std::hex << ip;
  }
  EXPECT_GT(steps, 1000u);
  EXPECT_LT(steps, maxSteps) << "the program did not reach its end";
}

}  // namespace x86test
