/*
 * Expands the pattern rows into two flat look-ups over the first two instruction bytes and
 * measures instructions from them. BuildDispatchTables must come before InstructionLength: until
 * then every entry is zero, which is Decoder::Unknown, and every length comes out as 0.
 */
#include "simulators/Cpu8086/decoder.h"

#include <mutex>
#include <stdexcept>

namespace cpu8086 {

Entry DispatchTable[65536];
std::uint8_t HandlerTable[65536];

static_assert(HandlerCount <= 256, "a handler number is one byte");

namespace {

void Expand() {
  for (Entry& e : DispatchTable) e = EntryOf(0);
  for (std::uint8_t& h : HandlerTable) h = 0;
  for (std::size_t n = 0; n < PatternCount; ++n) {
    const PatternRow& row = PatternTable[n];
    // Rows without a W bit whose decoder takes a word (INC, DEC, XCHG, PUSH and POP of a
    // word register or operand, LEA) name the word operation.
    const bool wordOnly = row.Dec == Decoder::RegWord || row.Dec == Decoder::XchgAcc || row.Dec == Decoder::RmWord ||
                          row.Dec == Decoder::Lea;
    const bool ok = ForEachKey(row, [&](unsigned index, bool sizeBit, bool hasSizeBit) {
      const bool wide = hasSizeBit ? sizeBit : wordOnly;
      DispatchTable[index] = {row.Dec, row.Operation, static_cast<std::uint8_t>(wide), row.Shift};
      // The inverse of EntryOf: 8Bh matches row 1 with W set, giving 1 + 2 * 1 + 1 = 4, and
      // EntryOf(4) finds row (4 - 1) / 2 = 1 with width 1.
      HandlerTable[index] = static_cast<std::uint8_t>(1 + 2 * n + (wide ? 1 : 0));
    });
    if (!ok) throw std::logic_error("bad instruction pattern");
  }
}

std::once_flag Built;

}  // namespace

// If Expand throws, the flag stays unset and the next call expands again.
void BuildDispatchTables() { std::call_once(Built, Expand); }

unsigned InstructionLength(const std::uint8_t* b) {
  const Entry& e = DispatchTable[b[0] | (b[1] << 8)];
  auto disp = [&]() -> unsigned {
    const unsigned mod = b[1] >> 6, rm = b[1] & 7;
    if (mod == 3) return 0;
    // Mod 0 with rm 6 is a bare 16-bit address without a base register.
    if (mod == 0) return rm == 6 ? 2 : 0;
    return mod == 1 ? 1 : 2;
  };
  const unsigned w = e.Wide ? 2 : 1;
  switch (e.Dec) {
    case Decoder::Unknown: return 0;
    case Decoder::RmRegDir:
    case Decoder::RmReg:
    case Decoder::RmWord:
    case Decoder::Rm:
    case Decoder::Lea: return 2 + disp();
    // 83h 06h has both s and W set: 2 + 2 + 1 = 5 bytes; 81h 06h takes the full word, 6 bytes.
    case Decoder::RmImmSigned: return 2 + disp() + ((e.Wide && (b[0] & 2) != 0) ? 1 : w);
    case Decoder::RmImm: return 2 + disp() + w;
    case Decoder::RegImm:
    case Decoder::AccImm: return 1 + w;
    case Decoder::AccMem: return 3;
    case Decoder::XchgAcc:
    case Decoder::RegWord:
    case Decoder::PortDx:
    case Decoder::None: return 1;
    case Decoder::Rel8:
    case Decoder::Imm8: return 2;
    case Decoder::Rel16:
    case Decoder::Imm16: return 3;
  }
  return 0;
}

}  // namespace cpu8086
