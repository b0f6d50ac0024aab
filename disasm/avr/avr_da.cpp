// AVR instruction text: registers as "r" and a decimal number, constants, I/O addresses,
// bit numbers and displacements as two upper-case hexadecimal digits, data addresses as
// "$" and four digits, relative jumps as the signed offset in words (not the target).
// No alias mnemonics: a word shows as the instruction that it encodes in the table. The
// operands are read through the table's field layouts, in the order of the form.
#include "disasm/avr/avr_da.h"

#include <utility>

#include "disasm/framework/framework.h"
#include "simulators/avr/names.h"

namespace disasm::avr {

namespace {

using ::avr::Field;
using ::avr::Get;

constexpr const char* SetNames[8] = {"SEC", "SEZ", "SEN", "SEV", "SES", "SEH", "SET", "SEI"};
constexpr const char* ClearNames[8] = {"CLC", "CLZ", "CLN", "CLV", "CLS", "CLH", "CLT", "CLI"};
constexpr const char* SetBranchNames[8] = {"BRCS", "BREQ", "BRMI", "BRVS", "BRLT", "BRHS", "BRTS", "BRIE"};
constexpr const char* ClearBranchNames[8] = {"BRCC", "BRNE", "BRPL", "BRVC", "BRGE", "BRHC", "BRTC", "BRID"};

// A form's name is its mnemonic, then for the pointer forms a space and the pointer ("LD X+").
struct Text {
  char Mnemonic[8] = {};
  const char* Pointer = "";
  const ::avr::Form* Form = nullptr;
};

constexpr std::array<Text, static_cast<unsigned>(Op::Count)> BuildTexts() {
  std::array<Text, static_cast<unsigned>(Op::Count)> t{};
  for (const ::avr::Form& f : ::avr::Forms) {
    Text& x = t[static_cast<unsigned>(f.Operation)];
    x.Form = &f;
    unsigned i = 0;
    for (; f.Name[i] != 0 && f.Name[i] != ' ' && i + 1 < sizeof x.Mnemonic; ++i) x.Mnemonic[i] = f.Name[i];
    x.Pointer = f.Name[i] == ' ' ? f.Name + i + 1 : f.Name + i;
  }
  return t;
}

constexpr auto Texts = BuildTexts();

constexpr bool MnemonicsFit() {
  for (const ::avr::Form& f : ::avr::Forms) {
    unsigned i = 0;
    while (f.Name[i] != 0 && f.Name[i] != ' ') ++i;
    if (i + 1 > sizeof Text{}.Mnemonic) return false;
  }
  return true;
}
static_assert(MnemonicsFit(), "a mnemonic is longer than the decoder's texts hold");

template <Field F>
inline void PutOperand(std::uint32_t insn, const char* pointer) {
  if constexpr (F == Field::Rd || F == Field::Rr || F == Field::RdHigh || F == Field::RdPair) {
    Put(::avr::GeneralRegisterNames[Get<F>(insn) & 31]);
  } else if constexpr (F == Field::Io5 || F == Field::Io6) {
    Put('$');
    PutHex2(Get<F>(insn));
  } else if constexpr (F == Field::Branch7 || F == Field::Jump12) {
    PutSigned(static_cast<int>(Get<F>(insn)));
  } else if constexpr (F == Field::Disp6) {
    Put(pointer);
    Put('+');
    PutHex2(Get<F>(insn));
  } else if constexpr (F == Field::Address16) {
    Put('$');
    PutHex4(Get<F>(insn));
  } else if constexpr (F == Field::Pointer) {
    Put(pointer);
  } else if constexpr (F != Field::None) {
    PutHex2(Get<F>(insn));  // constants, bit numbers
  }
}

// The decoder of form I, specialised at compile time from its row of the table.
template <unsigned I>
const char* DecodeForm(std::uint32_t insn) {
  constexpr const ::avr::Form& f = ::avr::Forms[I];
  constexpr const Text& text = Texts[static_cast<unsigned>(f.Operation)];
  constexpr Field a = f.Operands[0], b = f.Operands[1];
  // The status-bit instructions show the bit in their names (SEC, BRCS), not as an operand.
  if constexpr (f.Operation == Op::Bset) return SetNames[Get<Field::SregBit>(insn)];
  if constexpr (f.Operation == Op::Bclr) return ClearNames[Get<Field::SregBit>(insn)];
  if constexpr (f.Operation == Op::Brbs || f.Operation == Op::Brbc) {
    PutOperand<b>(insn, text.Pointer);
    return (f.Operation == Op::Brbs ? SetBranchNames : ClearBranchNames)[Get<Field::Bit>(insn)];
  }
  PutOperand<a>(insn, text.Pointer);
  if constexpr (b != Field::None) {
    Put(", ");
    PutOperand<b>(insn, text.Pointer);
  }
  return text.Mnemonic;
}

using Decoder = const char* (*)(std::uint32_t);

template <std::size_t... I>
constexpr std::array<Decoder, static_cast<unsigned>(Op::Count)> BuildDecoders(std::index_sequence<I...>) {
  std::array<Decoder, static_cast<unsigned>(Op::Count)> t{};
  ((t[static_cast<unsigned>(::avr::Forms[I].Operation)] = &DecodeForm<I>), ...);
  return t;
}

constexpr auto Decoders = BuildDecoders(std::make_index_sequence<std::size(::avr::Forms)>());

}  // namespace

const char* Decode() {
  const unsigned char* c = State.Code;
  const unsigned w = unsigned(c[0]) | unsigned(c[1]) << 8;
  const Op op = Table.Ops[w];
  const Decoder decode = Decoders[static_cast<unsigned>(op)];
  if (decode == nullptr) {
    // No instruction of this decoder: the word as data.
    Advance(1, 2);
    PutHex4(w);
    return "DB";
  }
  const unsigned words = Texts[static_cast<unsigned>(op)].Form->Words;
  std::uint32_t insn = w;
  if (words == 2) insn |= (unsigned(c[2]) | unsigned(c[3]) << 8) << 16;
  Advance(words, 2);
  return decode(insn);
}

}  // namespace disasm::avr
