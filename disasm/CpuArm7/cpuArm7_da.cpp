// CpuArm7(da): one line for the ARM word at an address. The decode table and the
// mnemonics are the simulator's table of forms; this file only says how each form's
// operands are shown. Registers are R0..R15, immediates eight hexadecimal digits, shift
// amounts and transfer offsets decimal, and a branch shows its offset in bytes, not its
// target. Words that no form executes are shown as one data byte.
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/CpuArm7/formsArm7.h"

namespace {

using namespace disasm;
using arm7::Cls;

inline void PutRegister(unsigned n) {
  Put('R');
  PutDecimal(n & 15);
}

// The second operand of a data-processing word.
void PutOperand2(std::uint32_t w) {
  if (w & (1u << 25)) {
    // This system's immediates are shifted left, never rotated.
    const std::uint32_t v = std::uint32_t(std::uint64_t(w & 0xFF) << (((w >> 8) & 15) * 2));
    Put('#');
    PutHex4(v >> 16);
    PutHex4(v);
    return;
  }
  PutRegister(w);
  static const char* const kShifts[] = {"LSL ", "LSR ", "ASR "};
  const unsigned type = (w >> 5) & 3;
  if (type == 3) return;  // the rotates execute unshifted and show as the bare register
  if (w & 0x10) {
    Put(", ");
    Put(kShifts[type]);
    PutRegister(w >> 8);
    return;
  }
  unsigned amount = (w >> 7) & 31;
  if (amount == 0 && type == 0) return;
  if (amount == 0) amount = 32;
  Put(", ");
  Put(kShifts[type]);
  Put('#');
  PutDecimal(amount);
}

const char* Decode() {
  const unsigned char* c = State.Code;
  const std::uint32_t w =
      std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
  const arm7::Form& f = arm7::kForms[arm7::FormOf(w)];
  if (f.cls == Cls::Unknown) {
    Advance(1);
    PutHex2(w);
    return "DB";
  }
  Advance(4);
  switch (f.cls) {
    case Cls::Dp:
      switch (arm7::ShapeOf(f.op)) {
        case arm7::DpShape::Compare: PutRegister(w >> 16); break;
        case arm7::DpShape::Move: PutRegister(w >> 12); break;
        case arm7::DpShape::Three:
          PutRegister(w >> 12);
          Put(", ");
          PutRegister(w >> 16);
          break;
      }
      Put(", ");
      PutOperand2(w);
      break;
    case Cls::Byte:
      PutRegister(w >> 12);
      Put(", [");
      PutRegister(w >> 16);
      // Only an immediate, pre-indexed, non-zero offset takes part in the address.
      if ((w & (1u << 25)) == 0 && (w & (1u << 24)) && (w & 0xFFF) != 0) {
        Put(", #");
        Put(w & (1u << 23) ? '+' : '-');
        PutDecimal(w & 0xFFF);
      }
      Put(']');
      break;
    case Cls::Block: {
      PutRegister(w >> 16);
      if (w & (1u << 21)) Put('!');
      Put(", {");
      bool first = true;
      // A long list is cut at the end of the operand text by the writers, never past it.
      for (unsigned r = 0; r < 16; ++r) {
        if ((w & (1u << r)) == 0) continue;
        if (!first) Put(", ");
        PutRegister(r);
        first = false;
      }
      Put('}');
      break;
    }
    default:  // branches: the offset field in bytes
      PutSigned(std::int32_t(w << 8) >> 6);
      break;
  }
  return f.mnemonic;
}

const PluginInfo Info = {"CpuArm7", 4, 6, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
