// The PIC17 instruction set as data: one row per instruction with the high bytes of its
// words, its operation, its operand layout and the kind the core reports to the host.
// The simulator dispatches through the 256-entry tables made from it, the disassembler
// reads the mnemonic and layout of a word from them, and the assembler's grammar is
// written from the rows (base code and layout action), so each encoding is written once;
// each mnemonic is written once, with its operation.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/interfaces.h"
#include "simulators/framework/forms.h"

namespace cpu17c4x {

// What an instruction does.
enum class Op : uint8_t {
  // clang-format off
  Undefined, Nop, Return, Sleep, Clrwdt, Retfie,
  Movwf, Subwfb, Subwf, Decf, Iorwf, Andwf, Xorwf, Addwf, Addwfc, Comf, Incf, Decfsz, Rrcf, Rlcf,
  Swapf, Incfsz, Rrncf, Rlncf, Infsnz, Dcfsnz, Clrf, Setf, Negw, Daw,
  Cpfslt, Cpfseq, Cpfsgt, Tstfsz, Mulwf, Btg, Movpf, Movfp, Bsf, Bcf, Btfss, Btfsc,
  Tlrd, Tlwt, Tablrd, Tablwt, Movlw, Addlw, Sublw, Iorlw, Xorlw, Andlw, Retlw, Lcall, Movlb, Movlr,
  Mullw, Goto, Call,
  // clang-format on
};

// Operand layouts of a word (f = bits 0-7, d and s = bit 8, b = bits 8-10, p = bits 8-12,
// t = bit 9, i = bit 8, k = bits 0-7 or 0-12).
enum class Fmt : uint8_t {
  None,  // no operand
  F,     // f
  FD,    // f, d
  FS,    // f, s (CLRF, SETF, NEGW, DAW)
  FB,    // f, b
  PF,    // MOVPF p, f
  FP,    // MOVFP f, p (the same bits as PF)
  TF,    // t, f (bit 8 unused)
  TIF,   // t, i, f
  K8,    // 8-bit literal
  L8,    // LCALL's low byte of the target
  K4L,   // MOVLB: bank in bits 0-3
  K4H,   // MOVLR: bank in bits 4-7
  A13,   // GOTO and CALL target
  Data,  // no instruction
};

// The mnemonic of each operation; row i is Op(i).
struct Operation {
  Op op;
  const char* mnemonic;
};

// clang-format off
inline constexpr Operation kOperations[] = {
  {Op::Undefined, "DB"}, {Op::Nop, "NOP"}, {Op::Return, "RETURN"}, {Op::Sleep, "SLEEP"},
  {Op::Clrwdt, "CLRWDT"}, {Op::Retfie, "RETFIE"}, {Op::Movwf, "MOVWF"}, {Op::Subwfb, "SUBWFB"},
  {Op::Subwf, "SUBWF"}, {Op::Decf, "DECF"}, {Op::Iorwf, "IORWF"}, {Op::Andwf, "ANDWF"}, {Op::Xorwf, "XORWF"},
  {Op::Addwf, "ADDWF"}, {Op::Addwfc, "ADDWFC"}, {Op::Comf, "COMF"}, {Op::Incf, "INCF"},
  {Op::Decfsz, "DECFSZ"}, {Op::Rrcf, "RRCF"}, {Op::Rlcf, "RLCF"}, {Op::Swapf, "SWAPF"},
  {Op::Incfsz, "INCFSZ"}, {Op::Rrncf, "RRNCF"}, {Op::Rlncf, "RLNCF"}, {Op::Infsnz, "INFSNZ"},
  {Op::Dcfsnz, "DCFSNZ"}, {Op::Clrf, "CLRF"}, {Op::Setf, "SETF"}, {Op::Negw, "NEGW"}, {Op::Daw, "DAW"},
  {Op::Cpfslt, "CPFSLT"}, {Op::Cpfseq, "CPFSEQ"}, {Op::Cpfsgt, "CPFSGT"}, {Op::Tstfsz, "TSTFSZ"},
  {Op::Mulwf, "MULWF"}, {Op::Btg, "BTG"}, {Op::Movpf, "MOVPF"}, {Op::Movfp, "MOVFP"}, {Op::Bsf, "BSF"},
  {Op::Bcf, "BCF"}, {Op::Btfss, "BTFSS"}, {Op::Btfsc, "BTFSC"}, {Op::Tlrd, "TLRD"}, {Op::Tlwt, "TLWT"},
  {Op::Tablrd, "TABLRD"}, {Op::Tablwt, "TABLWT"}, {Op::Movlw, "MOVLW"}, {Op::Addlw, "ADDLW"},
  {Op::Sublw, "SUBLW"}, {Op::Iorlw, "IORLW"}, {Op::Xorlw, "XORLW"}, {Op::Andlw, "ANDLW"},
  {Op::Retlw, "RETLW"}, {Op::Lcall, "LCALL"}, {Op::Movlb, "MOVLB"}, {Op::Movlr, "MOVLR"},
  {Op::Mullw, "MULLW"}, {Op::Goto, "GOTO"}, {Op::Call, "CALL"},
};
// clang-format on

static_assert(sim::OperationsInOrder(kOperations, Op::Call), "one row per operation, in the order of Op");

constexpr const char* Mnemonic(Op op) { return kOperations[unsigned(op)].mnemonic; }

struct Form {
  Op op = Op::Undefined;
  Fmt fmt = Fmt::Data;
  uint8_t kind = cpu::KindPlain;
  uint16_t base = 0;        // the word with every operand bit clear
  const char* name = "DB";  // the operation's mnemonic
};

namespace detail {

struct Row {
  uint8_t high;   // first high byte
  uint8_t count;  // high bytes served (operand bits above bit 7)
  Op op;
  Fmt fmt;
};

// Words of the 0x00 page, by low byte.
struct PageRow {
  uint8_t low;
  Op op;
};

constexpr uint8_t KindOf(Op op) {
  switch (op) {
    // LCALL enters a subroutine like CALL: both report a call, so that stepping over it and
    // stepping out of it stop where RETURN brings the program back.
    case Op::Call:
    case Op::Lcall: return cpu::KindCall;
    case Op::Return:
    case Op::Retlw: return cpu::KindReturn;
    case Op::Retfie: return cpu::KindReturnInterrupt;
    case Op::Tstfsz: return cpu::KindJump;
    default: return cpu::KindPlain;
  }
}

using F = Fmt;
// clang-format off
inline constexpr Row kRows[] = {
  {0x01, 1, Op::Movwf,  F::F},
  {0x02, 2, Op::Subwfb, F::FD},
  {0x04, 2, Op::Subwf,  F::FD},
  {0x06, 2, Op::Decf,   F::FD},
  {0x08, 2, Op::Iorwf,  F::FD},
  {0x0A, 2, Op::Andwf,  F::FD},
  {0x0C, 2, Op::Xorwf,  F::FD},
  {0x0E, 2, Op::Addwf,  F::FD},
  {0x10, 2, Op::Addwfc, F::FD},
  {0x12, 2, Op::Comf,   F::FD},
  {0x14, 2, Op::Incf,   F::FD},
  {0x16, 2, Op::Decfsz, F::FD},
  {0x18, 2, Op::Rrcf,   F::FD},
  {0x1A, 2, Op::Rlcf,   F::FD},
  {0x1C, 2, Op::Swapf,  F::FD},
  {0x1E, 2, Op::Incfsz, F::FD},
  {0x20, 2, Op::Rrncf,  F::FD},
  {0x22, 2, Op::Rlncf,  F::FD},
  {0x24, 2, Op::Infsnz, F::FD},
  {0x26, 2, Op::Dcfsnz, F::FD},
  {0x28, 2, Op::Clrf,   F::FS},
  {0x2A, 2, Op::Setf,   F::FS},
  {0x2C, 2, Op::Negw,   F::FS},
  {0x2E, 2, Op::Daw,    F::FS},
  {0x30, 1, Op::Cpfslt, F::F},
  {0x31, 1, Op::Cpfseq, F::F},
  {0x32, 1, Op::Cpfsgt, F::F},
  {0x33, 1, Op::Tstfsz, F::F},
  {0x34, 1, Op::Mulwf,  F::F},
  {0x38, 8, Op::Btg,    F::FB},
  {0x40, 32, Op::Movpf, F::PF},
  {0x60, 32, Op::Movfp, F::FP},
  {0x80, 8, Op::Bsf,    F::FB},
  {0x88, 8, Op::Bcf,    F::FB},
  {0x90, 8, Op::Btfss,  F::FB},
  {0x98, 8, Op::Btfsc,  F::FB},
  {0xA0, 4, Op::Tlrd,   F::TF},
  {0xA4, 4, Op::Tlwt,   F::TF},
  {0xA8, 4, Op::Tablrd, F::TIF},
  {0xAC, 4, Op::Tablwt, F::TIF},
  {0xB0, 1, Op::Movlw,  F::K8},
  {0xB1, 1, Op::Addlw,  F::K8},
  {0xB2, 1, Op::Sublw,  F::K8},
  {0xB3, 1, Op::Iorlw,  F::K8},
  {0xB4, 1, Op::Xorlw,  F::K8},
  {0xB5, 1, Op::Andlw,  F::K8},
  {0xB6, 1, Op::Retlw,  F::K8},
  {0xB7, 1, Op::Lcall,  F::L8},
  {0xB8, 1, Op::Movlb,  F::K4L},
  {0xBA, 2, Op::Movlr,  F::K4H},
  {0xBC, 1, Op::Mullw,  F::K8},
  {0xC0, 32, Op::Goto,  F::A13},
  {0xE0, 32, Op::Call,  F::A13},
};

inline constexpr PageRow kPageRows[] = {
  {0x00, Op::Nop},
  {0x02, Op::Return},
  {0x03, Op::Sleep},
  {0x04, Op::Clrwdt},
  {0x05, Op::Retfie},
};
// clang-format on

constexpr std::array<Form, 256> BuildHigh() {
  std::array<Form, 256> t{};
  for (const Row& r : kRows) {
    for (int i = 0; i < r.count; ++i) {
      Form& f = t[r.high + i];
      f.op = r.op;
      f.fmt = r.fmt;
      f.kind = KindOf(r.op);
      f.base = uint16_t(r.high << 8);
      f.name = Mnemonic(r.op);
    }
  }
  return t;
}

constexpr std::array<Form, 256> BuildPage() {
  std::array<Form, 256> t{};
  for (const PageRow& r : kPageRows) {
    Form& f = t[r.low];
    f.op = r.op;
    f.fmt = Fmt::None;
    f.kind = KindOf(r.op);
    f.base = r.low;
    f.name = Mnemonic(r.op);
  }
  return t;
}

}  // namespace detail

// The form of every high byte; high byte 0x00 is decoded by kPageForms.
inline constexpr std::array<Form, 256> kForms = detail::BuildHigh();
// The form of every word of the 0x00 page, by its low byte.
inline constexpr std::array<Form, 256> kPageForms = detail::BuildPage();

// The form of a whole word.
constexpr const Form& FormOf(uint16_t word) { return (word >> 8) == 0 ? kPageForms[word & 0xFF] : kForms[word >> 8]; }

constexpr int CountMnemonics() { return int(std::size(detail::kRows) + std::size(detail::kPageRows)); }
static_assert(CountMnemonics() == 58, "58 mnemonics");
static_assert(kForms[0x35].op == Op::Undefined && kForms[0xB9].op == Op::Undefined && kForms[0xBF].op == Op::Undefined);

}  // namespace cpu17c4x
