// AVR instruction text: registers as "r" and a decimal number, constants, I/O addresses,
// bit numbers and displacements as two upper-case hexadecimal digits, data addresses as
// "$" and four digits, relative jumps as the signed offset in words (not the target).
// No alias mnemonics: a word shows as the instruction that it encodes in the table.
#include "disasm/avr/avr_da.h"

#include "disasm/framework/framework.h"

namespace disasm::avr {

namespace {

constexpr const char* SetNames[8] = {"SEC", "SEZ", "SEN", "SEV", "SES", "SEH", "SET", "SEI"};
constexpr const char* ClearNames[8] = {"CLC", "CLZ", "CLN", "CLV", "CLS", "CLH", "CLT", "CLI"};
constexpr const char* SetBranchNames[8] = {"BRCS", "BREQ", "BRMI", "BRVS", "BRLT", "BRHS", "BRTS", "BRIE"};
constexpr const char* ClearBranchNames[8] = {"BRCC", "BRNE", "BRPL", "BRVC", "BRGE", "BRHC", "BRTC", "BRID"};

inline void PutReg(unsigned r) {
  Put('r');
  PutDecimal(r);
}

inline unsigned D5(unsigned w) { return (w >> 4) & 31; }
inline unsigned R5(unsigned w) { return ((w >> 5) & 16) | (w & 15); }
inline unsigned K8(unsigned w) { return ((w >> 4) & 0xF0) | (w & 15); }
inline unsigned Q6(unsigned w) { return ((w >> 8) & 0x20) | ((w >> 7) & 0x18) | (w & 7); }

inline void PutTwoRegs(unsigned w) {
  PutReg(D5(w));
  Put(", ");
  PutReg(R5(w));
}

inline void PutRegHex(unsigned r, unsigned v) {
  PutReg(r);
  Put(", ");
  PutHex2(v);
}

inline void PutLoad(unsigned w, const char* pointer) {
  PutReg(D5(w));
  Put(", ");
  Put(pointer);
}

inline void PutStore(unsigned w, const char* pointer) {
  Put(pointer);
  Put(", ");
  PutReg(D5(w));
}

inline void PutIo(unsigned a) {
  Put('$');
  PutHex2(a);
}

}  // namespace

const char* Decode() {
  const unsigned char* c = State.Code;
  const unsigned w = unsigned(c[0]) | unsigned(c[1]) << 8;
  const Op op = Table.Ops[w];
  if (op == Op::Lds || op == Op::Sts) {
    const unsigned k = unsigned(c[2]) | unsigned(c[3]) << 8;
    Advance(2, 2);
    if (op == Op::Lds) {
      PutReg(D5(w));
      Put(", $");
      PutHex4(k);
      return "LDS";
    }
    Put('$');
    PutHex4(k);
    Put(", ");
    PutReg(D5(w));
    return "STS";
  }
  Advance(1, 2);
  switch (op) {
    case Op::Nop: return "NOP";
    case Op::Sleep: return "SLEEP";
    case Op::Wdr: return "WDR";
    case Op::Ijmp: return "IJMP";
    case Op::Icall: return "ICALL";
    case Op::Ret: return "RET";
    case Op::Reti: return "RETI";
    case Op::Lpm: return "LPM";
    case Op::Bset: return SetNames[(w >> 4) & 7];
    case Op::Bclr: return ClearNames[(w >> 4) & 7];

    case Op::Add: PutTwoRegs(w); return "ADD";
    case Op::Adc: PutTwoRegs(w); return "ADC";
    case Op::Sub: PutTwoRegs(w); return "SUB";
    case Op::Sbc: PutTwoRegs(w); return "SBC";
    case Op::Cp: PutTwoRegs(w); return "CP";
    case Op::Cpc: PutTwoRegs(w); return "CPC";
    case Op::Cpse: PutTwoRegs(w); return "CPSE";
    case Op::And: PutTwoRegs(w); return "AND";
    case Op::Eor: PutTwoRegs(w); return "EOR";
    case Op::Or: PutTwoRegs(w); return "OR";
    case Op::Mov: PutTwoRegs(w); return "MOV";
    case Op::Mul: PutTwoRegs(w); return "MUL";

    case Op::Subi: PutRegHex(16 + ((w >> 4) & 15), K8(w)); return "SUBI";
    case Op::Sbci: PutRegHex(16 + ((w >> 4) & 15), K8(w)); return "SBCI";
    case Op::Cpi: PutRegHex(16 + ((w >> 4) & 15), K8(w)); return "CPI";
    case Op::Andi: PutRegHex(16 + ((w >> 4) & 15), K8(w)); return "ANDI";
    case Op::Ori: PutRegHex(16 + ((w >> 4) & 15), K8(w)); return "ORI";
    case Op::Ldi: PutRegHex(16 + ((w >> 4) & 15), K8(w)); return "LDI";
    case Op::Adiw: PutRegHex(24 + 2 * ((w >> 4) & 3), ((w >> 2) & 0x30) | (w & 15)); return "ADIW";
    case Op::Sbiw: PutRegHex(24 + 2 * ((w >> 4) & 3), ((w >> 2) & 0x30) | (w & 15)); return "SBIW";

    case Op::Com: PutReg(D5(w)); return "COM";
    case Op::Neg: PutReg(D5(w)); return "NEG";
    case Op::Swap: PutReg(D5(w)); return "SWAP";
    case Op::Inc: PutReg(D5(w)); return "INC";
    case Op::Dec: PutReg(D5(w)); return "DEC";
    case Op::Asr: PutReg(D5(w)); return "ASR";
    case Op::Lsr: PutReg(D5(w)); return "LSR";
    case Op::Ror: PutReg(D5(w)); return "ROR";
    case Op::Push: PutReg(D5(w)); return "PUSH";
    case Op::Pop: PutReg(D5(w)); return "POP";

    case Op::Bld: PutRegHex(D5(w), w & 7); return "BLD";
    case Op::Bst: PutRegHex(D5(w), w & 7); return "BST";
    case Op::Sbrc: PutRegHex(D5(w), w & 7); return "SBRC";
    case Op::Sbrs: PutRegHex(D5(w), w & 7); return "SBRS";

    case Op::Cbi: PutIo((w >> 3) & 31); Put(", "); PutHex2(w & 7); return "CBI";
    case Op::Sbi: PutIo((w >> 3) & 31); Put(", "); PutHex2(w & 7); return "SBI";
    case Op::Sbic: PutIo((w >> 3) & 31); Put(", "); PutHex2(w & 7); return "SBIC";
    case Op::Sbis: PutIo((w >> 3) & 31); Put(", "); PutHex2(w & 7); return "SBIS";
    case Op::In: PutReg(D5(w)); Put(", "); PutIo(((w >> 5) & 0x30) | (w & 15)); return "IN";
    case Op::Out: PutIo(((w >> 5) & 0x30) | (w & 15)); Put(", "); PutReg(D5(w)); return "OUT";

    case Op::Rjmp: PutSigned(int(w << 20) >> 20); return "RJMP";
    case Op::Rcall: PutSigned(int(w << 20) >> 20); return "RCALL";
    case Op::Brbs: PutSigned(int(w << 22) >> 25); return SetBranchNames[w & 7];
    case Op::Brbc: PutSigned(int(w << 22) >> 25); return ClearBranchNames[w & 7];

    case Op::LdX: PutLoad(w, "X"); return "LD";
    case Op::LdXInc: PutLoad(w, "X+"); return "LD";
    case Op::LdXDec: PutLoad(w, "-X"); return "LD";
    case Op::LdYInc: PutLoad(w, "Y+"); return "LD";
    case Op::LdYDec: PutLoad(w, "-Y"); return "LD";
    case Op::LdZInc: PutLoad(w, "Z+"); return "LD";
    case Op::LdZDec: PutLoad(w, "-Z"); return "LD";
    case Op::StX: PutStore(w, "X"); return "ST";
    case Op::StXInc: PutStore(w, "X+"); return "ST";
    case Op::StXDec: PutStore(w, "-X"); return "ST";
    case Op::StYInc: PutStore(w, "Y+"); return "ST";
    case Op::StYDec: PutStore(w, "-Y"); return "ST";
    case Op::StZInc: PutStore(w, "Z+"); return "ST";
    case Op::StZDec: PutStore(w, "-Z"); return "ST";
    // Through Y or Z without a displacement: LDD and STD with "00".
    case Op::LddY: PutLoad(w, "Y+"); PutHex2(Q6(w)); return "LDD";
    case Op::LddZ: PutLoad(w, "Z+"); PutHex2(Q6(w)); return "LDD";
    case Op::StdY: Put("Y+"); PutHex2(Q6(w)); Put(", "); PutReg(D5(w)); return "STD";
    case Op::StdZ: Put("Z+"); PutHex2(Q6(w)); Put(", "); PutReg(D5(w)); return "STD";

    default:
      // No instruction of this decoder (or one it does not show): the word as data.
      PutHex4(w);
      return "DB";
  }
}

}  // namespace disasm::avr
