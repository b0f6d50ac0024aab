// The CpuC54x instruction forms as data: the fixed bits of the first word with their mask,
// the number of words, the kind the core reports, the operation and the operand layout the
// disassembler shows (the mnemonic is the operation's). The core and the disassembler look
// the form of a first word up in one table built from this list at compile time; the
// assembler's grammar names each form by its operation (or its syntax) and the build takes
// the bits from here, stopping when a form has no way to be written, so each encoding is
// written down once.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/interfaces.h"
#include "simulators/framework/forms.h"

namespace cpuc54x {

enum class Op : uint8_t {
  // clang-format off
  Unknown, Nop, Mvmm, LdT, StT, StLk, Andm, Cmpm, Portr, Portw, AndShift, And16, Call, Ret, Branch, BranchTc,
  // clang-format on
  BranchNtc
};

// How the disassembler shows the operands (dma: the 7-bit data address; lk: the second word).
// clang-format off
enum class Show : uint8_t { None, DmaT, DmaLk, LkDma, PortDma, DmaPort, TDma, Mmr, LkShiftAcc, Lk16Acc, Address,
                            AddressTc, AddressNtc };
// clang-format on

// Each operation with the name the assembler's grammar knows it by and the mnemonic the
// disassembler shows; row i is Op(i).
struct Operation {
  Op op;
  const char* name;
  const char* mnemonic;
};

// clang-format off
inline constexpr Operation kOperations[] = {
  {Op::Unknown,  "Unknown",  nullptr}, {Op::Nop,      "Nop",      "NOP"},   {Op::Mvmm,      "Mvmm",      "MMVM"},
  {Op::LdT,      "LdT",      "LD"},    {Op::StT,      "StT",      "ST"},    {Op::StLk,      "StLk",      "ST"},
  {Op::Andm,     "Andm",     "AND"},   {Op::Cmpm,     "Cmpm",     "CMPM"},  {Op::Portr,     "Portr",     "PORTR"},
  {Op::Portw,    "Portw",    "PORTW"}, {Op::AndShift, "AndShift", "AND"},   {Op::And16,     "And16",     "AND"},
  {Op::Call,     "Call",     "CALL"},  {Op::Ret,      "Ret",      "RET"},   {Op::Branch,    "Branch",    "FB"},
  {Op::BranchTc, "BranchTc", "BC"},    {Op::BranchNtc, "BranchNtc", "BC"},
};
// clang-format on

static_assert(sim::OperationsInOrder(kOperations, Op::BranchNtc), "one row per operation, in the order of Op");

// The mnemonic of an operation as the disassembler shows it.
constexpr const char* Mnemonic(Op op) { return kOperations[unsigned(op)].mnemonic; }

struct Form {
  uint16_t bits, mask;
  uint8_t words;
  uint8_t kind;
  Op op;
  Show show;
};

// clang-format off
inline constexpr Form kForms[] = {
  {0xF495, 0xFFFF, 1, cpu::KindPlain,   Op::Nop,       Show::None},
  {0xE700, 0xFF00, 1, cpu::KindPlain,   Op::Mvmm,      Show::Mmr},
  {0x3000, 0xFF00, 1, cpu::KindPlain,   Op::LdT,       Show::DmaT},
  {0x8C00, 0xFF00, 1, cpu::KindPlain,   Op::StT,       Show::TDma},
  {0x7600, 0xFF00, 2, cpu::KindPlain,   Op::StLk,      Show::LkDma},
  {0x6800, 0xFF00, 2, cpu::KindPlain,   Op::Andm,      Show::LkDma},
  {0x6000, 0xFF00, 2, cpu::KindPlain,   Op::Cmpm,      Show::DmaLk},
  {0x7400, 0xFF00, 2, cpu::KindPlain,   Op::Portr,     Show::PortDma},
  {0x7500, 0xFF00, 2, cpu::KindPlain,   Op::Portw,     Show::DmaPort},
  {0xF030, 0xFCF0, 2, cpu::KindPlain,   Op::AndShift,  Show::LkShiftAcc},
  {0xF063, 0xFCFF, 2, cpu::KindPlain,   Op::And16,     Show::Lk16Acc},
  {0xF074, 0xFFFF, 2, cpu::KindCall,    Op::Call,      Show::Address},
  {0xFC00, 0xFFFF, 1, cpu::KindReturn,  Op::Ret,       Show::None},
  {0xF880, 0xFFFF, 2, cpu::KindJump,    Op::Branch,    Show::Address},
  {0xF834, 0xFFFF, 2, cpu::KindJump,    Op::BranchTc,  Show::AddressTc},
  {0xF820, 0xFFFF, 2, cpu::KindJump,    Op::BranchNtc, Show::AddressNtc},
};
// clang-format on

inline constexpr uint8_t kNoForm = 0xFF;

namespace detail {

constexpr uint8_t Match(unsigned w) {
  for (unsigned i = 0; i < std::size(kForms); ++i)
    if ((w & kForms[i].mask) == kForms[i].bits) return uint8_t(i);
  return kNoForm;
}

// The first level by high byte; the high bytes F0h to FCh, which hold several forms, have a
// second level by low byte.
struct Dispatch {
  std::array<uint8_t, 256> high{};
  std::array<std::array<uint8_t, 256>, 13> low{};
};

constexpr Dispatch Build() {
  Dispatch d{};
  for (unsigned h = 0; h < 256; ++h) d.high[h] = h >= 0xF0 && h <= 0xFC ? kNoForm : Match(h << 8);
  for (unsigned h = 0; h < 13; ++h)
    for (unsigned l = 0; l < 256; ++l) d.low[h][l] = Match((0xF0 + h) << 8 | l);
  return d;
}

inline constexpr Dispatch kDispatch = Build();

}  // namespace detail

// The form index of a first word, kNoForm for a word outside the model.
constexpr uint8_t FormOf(uint16_t w) {
  const unsigned h = w >> 8;
  return h >= 0xF0 && h <= 0xFC ? detail::kDispatch.low[h - 0xF0][w & 0xFF] : detail::kDispatch.high[h];
}

static_assert(FormOf(0xF073) == kNoForm && FormOf(0xF33F) != kNoForm && FormOf(0xF363) != kNoForm &&
                  FormOf(0xF040) == kNoForm && FormOf(0xE7FF) != kNoForm && FormOf(0x30FF) != kNoForm,
              "the encodings of the table");

// Words the assembler also builds, in layouts the model does not execute: the simulator stops
// on them as unknown instructions and the disassembler shows them as data words. The
// assembler tests build every one of them from its syntax.
struct AssemblerForm {
  uint16_t bits, mask;  // of the first word
  uint8_t words;
  uint16_t bits2, mask2;  // of the second word (mask2 0: any second word)
  const char* syntax;     // k9, k5, k4: constants; shift5: -16..15; src, dst: A or B
};

// clang-format off
inline constexpr AssemblerForm kAssemblerForms[] = {
  {0x8800, 0xFE00, 1, 0,      0,      "STL src, Smem"},
  {0x8A00, 0xFE00, 1, 0,      0,      "STH src, Smem"},
  {0xEA00, 0xFE00, 1, 0,      0,      "LD #k9, DP"},
  {0xED00, 0xFFE0, 1, 0,      0,      "LD #shift5, ASM"},
  {0xF7C0, 0xFFE0, 1, 0,      0,      "INTR k5"},
  {0xF4C0, 0xFFE0, 1, 0,      0,      "TRAP k5"},
  {0xF460, 0xFCE0, 1, 0,      0,      "SFTA src, shift5[, dst]"},
  {0xF020, 0xFEF0, 2, 0,      0,      "LD #lk[, k4], dst"},
  {0x6F00, 0xFF00, 2, 0x0C40, 0xFEE0, "LD Smem, shift5, dst"},
  {0x6F00, 0xFF00, 2, 0x0C00, 0xFCE0, "ADD Smem, shift5, src[, dst]"},
};
// clang-format on

static_assert(FormOf(0xEA00) == kNoForm && FormOf(0xEDFF) == kNoForm && FormOf(0xF7DF) == kNoForm &&
                  FormOf(0xF4C0) == kNoForm && FormOf(0xF77F) == kNoForm && FormOf(0xF12F) == kNoForm &&
                  FormOf(0x6FFF) == kNoForm && FormOf(0x89FF) == kNoForm && FormOf(0x8A00) == kNoForm,
              "the assembler's further layouts lie outside the model");

}  // namespace cpuc54x
