// The Cpu80x86 processor model: the 16-bit register set and encodings of the 8086 family
// (with PUSH of an immediate), one flat 64 KB memory, a 64 KB I/O space and the pins of
// the 80386 bus interface as plain resources. One clock per instruction, no interrupts;
// segment registers are set to 0 before every instruction, so every address is a 16-bit
// offset into the one memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "simulators/framework/framework.h"

namespace x86sim {

class Cpu80x86 final : public sim::CProcessorImp {
 public:
  explicit Cpu80x86(const char* name);

  static constexpr const char* TypeName = "Cpu80x86";

  // Register file indexes (the order of the register file in the state block).
  enum Reg : unsigned { AX, BX, CX, DX, XX, SP, BP, SI, DI, IP, CS, SS, DS, ES, RegCount };

  void InitCore() override;
  void Step();

  // Direct access for tests and the benchmark (the host reaches them through resources).
  std::uint8_t* Memory() { return State.Mem; }
  std::uint8_t* Ports() { return State.Io; }
  std::uint16_t& Register(Reg r) { return State.R[r]; }
  std::uint16_t& Flags() { return State.Flags; }

 protected:
  void ResetCore() override;
  void RunCore() override { RunInstructions<Cpu80x86>(); }

 private:
  friend class sim::CProcessorImp;

  // Where an operand lives: a register (Ptr set) or a memory offset.
  struct Operand {
    std::uint8_t* Ptr;
    std::uint16_t Addr;
  };

  template <unsigned W>
  std::uint32_t Get(const Operand& o) const;
  template <unsigned W>
  void Put(const Operand& o, std::uint32_t v);
  std::uint16_t ReadWord(std::uint16_t a) const {
    return static_cast<std::uint16_t>(State.Mem[a] | (State.Mem[static_cast<std::uint16_t>(a + 1)] << 8));
  }
  void WriteWord(std::uint16_t a, std::uint16_t v) {
    State.Mem[a] = static_cast<std::uint8_t>(v);
    State.Mem[static_cast<std::uint16_t>(a + 1)] = static_cast<std::uint8_t>(v >> 8);
  }
  std::uint8_t* Reg8(unsigned n) { return reinterpret_cast<std::uint8_t*>(&State.R[Map16[n & 3]]) + (n >> 2); }
  std::uint16_t& Reg16(unsigned n) { return State.R[Map16[n & 7]]; }
  std::uint8_t Fetch8() { return State.Prefetch[Len++]; }
  std::uint16_t Fetch16() {
    const std::uint16_t v = static_cast<std::uint16_t>(State.Prefetch[Len] | (State.Prefetch[Len + 1] << 8));
    Len += 2;
    return v;
  }
  // Decodes the ModR/M byte at the current length: the r/m operand of width W (register
  // or memory), the reg field in reg; Mem reports whether r/m named memory.
  template <unsigned W>
  Operand ModRm(unsigned& reg, bool& mem);
  void Push(std::uint16_t v) {
    State.R[SP] = static_cast<std::uint16_t>(State.R[SP] - 2);
    WriteWord(State.R[SP], v);
  }
  std::uint16_t Pop() {
    const std::uint16_t v = ReadWord(State.R[SP]);
    State.R[SP] = static_cast<std::uint16_t>(State.R[SP] + 2);
    return v;
  }
  void Jump(std::uint16_t target) {
    Target = target;
    Jumped = true;
  }
  void Message(const char* text) {
    if (dev::ISendText* sink = Data.SendText) sink->SendText(dev::TextError, text);
  }

  template <unsigned Opcode>
  void AluOp();
  template <unsigned W>
  void Group1(unsigned opcode);
  template <unsigned W>
  void ShiftGroup(unsigned opcode);
  template <unsigned W>
  void Group3();
  template <unsigned W>
  bool StringOp(unsigned opcode);
  void Rep(bool repne);
  void Unknown() { UnknownInstruction(); }

  static constexpr unsigned Map16[8] = {AX, CX, DX, BX, SP, BP, SI, DI};

  // The state block, in the order the memories and registers show it.
  struct StateBlock {
    std::uint8_t DB[4];
    std::uint8_t Io[65536];
    std::uint8_t Prefetch[8];
    std::uint16_t DW[4];
    std::uint8_t Mem[65536];
    // "Hidden memory" (16 bytes): the segment prefix, RIP (at byte 1, so it is read and
    // written through memcpy), the bit register and spare bytes.
    std::uint8_t Hidden[16];
    std::uint16_t R[RegCount];
    std::uint16_t Flags;
    std::uint16_t FlagsSpare;
    // Contact words of the pins: one per group of up to eight pins, so the 16-pin groups
    // A and D have two. Input: D (2 words), NA, NMI, RST, BUSY, HOLD, CLK2, INTR, READY,
    // ERROR, PEREQ. Output: each group behind its size word.
    std::uint32_t InD[2];
    std::uint32_t In[10];
    struct Wide {
      std::uint32_t Size;
      std::uint32_t Contact[2];
    } OutA, OutD;
    sim::OutputWord Out[8];
  };
  static constexpr unsigned SegPrefAt = 0, RipAt = 1, BitRegAt = 3;
  std::uint16_t Rip() const {
    std::uint16_t v;
    std::memcpy(&v, State.Hidden + RipAt, 2);
    return v;
  }
  void SetRip(std::uint16_t v) { std::memcpy(State.Hidden + RipAt, &v, 2); }
  StateBlock State{};

  // Decoder scratch of the current instruction.
  unsigned Len = 0;
  bool Jumped = false;
  std::uint16_t Start = 0;   // RIP of the instruction being executed
  std::uint16_t Target = 0;  // where a jump goes
};

}  // namespace x86sim
