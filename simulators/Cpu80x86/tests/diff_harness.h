// Runs a model beside libx86emu one instruction at a time on the same image and compares
// registers, defined flags, memory and I/O space after each instruction.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simulators/Cpu80x86/tests/tools.h"
#include "simulators/Cpu80x86/tests/x86_host.h"
#include "simulators/Cpu80x86/tests/x86emu_ref.h"

namespace x86test {

// A model for RunBeside over an x86 plug-in, stepped through its hook. Processor names its
// registers Processor::Reg; the flags are its Flags() where it keeps them apart, else its
// register FL. The caller creates the plug-in and powers it on.
template <class Processor>
struct PluginModel {
  using R = typename Processor::Reg;
  Processor* Cpu;
  Hook HookSink;

  explicit PluginModel(Processor* cpu) : Cpu(cpu) {}
  PluginModel(const PluginModel&) = delete;
  PluginModel& operator=(const PluginModel&) = delete;
  ~PluginModel() { Cpu->Release(); }

  std::uint16_t& Flags() {
    if constexpr (requires { Cpu->Flags(); })
      return Cpu->Flags();
    else
      return Cpu->Register(R::FL);
  }
  Registers Get() {
    return {
        Cpu->Register(R::AX), Cpu->Register(R::BX), Cpu->Register(R::CX), Cpu->Register(R::DX), Cpu->Register(R::SP),
        Cpu->Register(R::BP), Cpu->Register(R::SI), Cpu->Register(R::DI), Cpu->Register(R::IP), Flags()};
  }
  void Set(const Registers& r) {
    Cpu->Register(R::AX) = r.AX, Cpu->Register(R::BX) = r.BX, Cpu->Register(R::CX) = r.CX, Cpu->Register(R::DX) = r.DX;
    Cpu->Register(R::SP) = r.SP, Cpu->Register(R::BP) = r.BP, Cpu->Register(R::SI) = r.SI, Cpu->Register(R::DI) = r.DI;
    Cpu->Register(R::IP) = r.IP, Flags() = r.Flags;
  }
  bool Step() {
    HookSink.Budget = 1;
    return Cpu->Execute() == 1;
  }
  std::uint8_t* Mem() { return Cpu->Memory(); }
  std::uint8_t* Io() { return Cpu->Ports(); }
};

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
    ASSERT_TRUE(ref.Step()) << "the reference faulted at " << std::hex << ip;
    const Registers a = model.Get();
    Registers b = ref.Get();
    TakeOverKnownDifferences(ref, code, a, b);
    const std::uint16_t mask = 0x0FD5 & ~undefined;
    const bool same = a.AX == b.AX && a.BX == b.BX && a.CX == b.CX && a.DX == b.DX && a.SP == b.SP && a.BP == b.BP &&
                      a.SI == b.SI && a.DI == b.DI && a.IP == b.IP && ((a.Flags ^ b.Flags) & mask) == 0;
    ASSERT_TRUE(same) << "after the instruction at " << std::hex << ip << " (" << int(code[0]) << " " << int(code[1])
                      << ", step " << std::dec << steps << "):" << std::hex << "\n model AX=" << a.AX << " BX=" << a.BX
                      << " CX=" << a.CX << " DX=" << a.DX << " SP=" << a.SP << " BP=" << a.BP << " SI=" << a.SI
                      << " DI=" << a.DI << " IP=" << a.IP << " F=" << a.Flags << "\n   ref AX=" << b.AX
                      << " BX=" << b.BX << " CX=" << b.CX << " DX=" << b.DX << " SP=" << b.SP << " BP=" << b.BP
                      << " SI=" << b.SI << " DI=" << b.DI << " IP=" << b.IP << " F=" << b.Flags;
    // The undefined flags are taken over so that later instructions start alike.
    ref.Emu->x86.R_EFLG = (ref.Emu->x86.R_EFLG & ~0x0FD5u) | (a.Flags & 0x0FD5u);
    ASSERT_EQ(std::memcmp(model.Mem(), ref.Mem, sizeof ref.Mem), 0) << "memory after " << std::hex << ip;
    ASSERT_EQ(std::memcmp(model.Io(), ref.Io, sizeof ref.Io), 0) << "ports after " << std::hex << ip;
  }
  EXPECT_GT(steps, 1000u);
  EXPECT_LT(steps, maxSteps) << "the program did not reach its end";
}

}  // namespace x86test

namespace x86test {

// Random instructions, one at a time, each written at a fixed address in both memories
// and run from there. Forms the model does not have are skipped (the model stops on
// them); forms that differ on purpose or would trap in the reference are never made:
// segment loads and far transfers, PUSH SP, POPF (it could set the trap flag), HLT,
// interrupts, divisions (a quotient fault enters an interrupt there), LEA of a register,
// SALC. An instruction the reference faults on (a word at offset FFFFh, beyond its
// segment limit, where the models wrap) is not compared. Counts in CL stay below the operand width; repeated string
// instructions get a small CX.
template <class Model>
void RunRandom(Model& model, unsigned seed, unsigned count) {
  Reference ref;
  std::uint32_t state = seed;
  auto next = [&]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (unsigned i = 0; i < 65536; ++i) model.Mem()[i] = ref.Mem[i] = static_cast<std::uint8_t>(next());
  Registers regs{};
  for (std::uint16_t* r : {&regs.AX, &regs.BX, &regs.CX, &regs.DX, &regs.SP, &regs.BP, &regs.SI, &regs.DI})
    *r = static_cast<std::uint16_t>(next());
  regs.Flags = 0x0002;
  constexpr std::uint16_t At = 0xE000;
  unsigned ran = 0, skipped = 0, faults = 0;
  for (unsigned n = 0; n < count; ++n) {
    std::uint8_t code[8];
    for (std::uint8_t& b : code) b = static_cast<std::uint8_t>(next());
    const std::uint8_t op = code[0];
    const unsigned reg = (code[1] >> 3) & 7;
    bool excluded = false;
    switch (op) {
      // clang-format off
      case 0x06: case 0x07: case 0x0E: case 0x0F: case 0x16: case 0x17: case 0x1E: case 0x1F:
      case 0x54: case 0x8C: case 0x8E: case 0x9A: case 0x9D: case 0xC4: case 0xC5: case 0xCA: case 0xCB:
      case 0xCC: case 0xCD: case 0xCE: case 0xCF: case 0xD6: case 0xEA: case 0xF4:
        excluded = true;
        break;
      case 0xF6: case 0xF7: excluded = reg >= 6; break;
      // clang-format on
      case 0x8D: excluded = (code[1] >> 6) == 3; break;
      // PUSH SP and CALL SP: the pushed value and the target differ on purpose (the models
      // push the decremented SP, and a call reads its target before pushing).
      case 0xFF: excluded = reg == 3 || reg == 5 || code[1] == 0xF4 || code[1] == 0xD4; break;
      default: break;
    }
    if (excluded) continue;
    if (op >= 0xD0 && op <= 0xD3)
      regs.CX = static_cast<std::uint16_t>((regs.CX & 0xFF00) | (next() % ((op & 1) ? 16 : 8)));
    if (op == 0xF2 || op == 0xF3) regs.CX &= 0x3F;
    regs.IP = At;
    for (unsigned k = 0; k < sizeof code; ++k) model.Mem()[At + k] = ref.Mem[At + k] = code[k];
    model.Set(regs);
    if (!model.Step()) {
      ++skipped;
      continue;
    }
    ref.Set(regs);
    if (!ref.Step()) {
      // The reference faulted where the model goes on by design: take the model's state.
      std::memcpy(ref.Mem, model.Mem(), sizeof ref.Mem);
      std::memcpy(ref.Io, model.Io(), sizeof ref.Io);
      regs = model.Get();
      ++faults;
      continue;
    }
    ++ran;
    const std::uint16_t undefined = UndefinedFlags(code, static_cast<std::uint8_t>(regs.CX));
    const Registers a = model.Get();
    Registers b = ref.Get();
    TakeOverKnownDifferences(ref, code, a, b);
    const std::uint16_t mask = 0x0FD5 & ~undefined;
    const bool same = a.AX == b.AX && a.BX == b.BX && a.CX == b.CX && a.DX == b.DX && a.SP == b.SP && a.BP == b.BP &&
                      a.SI == b.SI && a.DI == b.DI && a.IP == b.IP && ((a.Flags ^ b.Flags) & mask) == 0;
    ASSERT_TRUE(same) << "instruction " << std::hex << int(code[0]) << " " << int(code[1]) << " " << int(code[2]) << " "
                      << int(code[3]) << " " << int(code[4]) << " " << int(code[5]) << "\n before AX=" << regs.AX
                      << " BX=" << regs.BX << " CX=" << regs.CX << " DX=" << regs.DX << " SP=" << regs.SP
                      << " BP=" << regs.BP << " SI=" << regs.SI << " DI=" << regs.DI << " F=" << regs.Flags
                      << "\n model AX=" << a.AX << " BX=" << a.BX << " CX=" << a.CX << " DX=" << a.DX << " SP=" << a.SP
                      << " BP=" << a.BP << " SI=" << a.SI << " DI=" << a.DI << " IP=" << a.IP << " F=" << a.Flags
                      << "\n   ref AX=" << b.AX << " BX=" << b.BX << " CX=" << b.CX << " DX=" << b.DX << " SP=" << b.SP
                      << " BP=" << b.BP << " SI=" << b.SI << " DI=" << b.DI << " IP=" << b.IP << " F=" << b.Flags;
    ASSERT_EQ(std::memcmp(model.Mem(), ref.Mem, sizeof ref.Mem), 0)
        << "memory after " << std::hex << int(code[0]) << " " << int(code[1]);
    ASSERT_EQ(std::memcmp(model.Io(), ref.Io, sizeof ref.Io), 0) << "ports after " << std::hex << int(code[0]);
    regs = a;
    regs.Flags = static_cast<std::uint16_t>((a.Flags & 0x0FD5) | 0x0002);
  }
  EXPECT_GT(ran, count / 4) << skipped << " skipped, " << faults << " faults of the reference";
  EXPECT_LT(faults, count / 50);
}

}  // namespace x86test
