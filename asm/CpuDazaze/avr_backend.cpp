#include "asm/CpuDazaze/avr_backend.h"

#include <cstring>
#include <iterator>

#include "asm/engine/engine_messages.h"
#include "asm/engine/literals.h"
#include "asm/engine/tolm_exception.h"
#include "cpudazaze_grammar.h"
#include "simulators/avr/forms.h"
#include "simulators/avr/names.h"

namespace avrasm {

using namespace Tolm;

// Where an instruction action takes each operand from.
enum class Source : std::uint8_t {
  Register,      // the next number on the int stack
  SameRegister,  // the number the operand before took (LSL r is ADD r, r)
  BitNumber,     // a number 0..7 on the name stack
  Value,         // the oldest expression
  Target,        // the newest expression, relative to the next word
};

struct Operand {
  avr::Field Field = avr::Field::None;
  Source From = Source::Register;
};

// An instruction action: the opcode comes first on the int stack (after the register in
// the pointer forms), then the operands in the order the grammar hands them over.
struct Encoder {
  int Action;
  Operand Operands[2];
  bool OpcodeLast = false;
  bool Complement = false;  // CBR: the constant's complement
};

namespace {

struct Spaces {
  CMemorySpace* code = nullptr;
  CMemorySpace* data = nullptr;
  CMemorySpace* eeprom = nullptr;
};
Spaces g_spaces;

// The register each reference action REF_X .. REF_SREG marks, by action - REF_X.
CProcessorName* g_refs[cpudazaze_grammar::REF_SREG - cpudazaze_grammar::REF_X + 1];

// An operand field made from the layout of the instruction table: a displacement is signed
// and a target out of reach is an error; any other field accepts both readings of its w
// bits, -2^(w-1) .. 2^w - 1, and a value outside is a warning. size: bytes of the item.
class CLayoutField : public COperandField {
 public:
  CLayoutField(avr::Field field, int size) {
    const avr::Layout& l = avr::LayoutOf(field);
    size_ = size;
    for (unsigned i = 0; i < l.RunCount(); ++i) AddPart(l.Runs[i].Width, l.Runs[i].Position);
    const int w = static_cast<int>(l.Width());
    SetRange(kRelocationRange, -(1 << (w - 1)), l.Signed ? (1 << (w - 1)) - 1 : (1 << w) - 1);
    strict_ = l.Signed;
  }
  COperandField* Clone() const override { return new CLayoutField(*this); }
};

using F = avr::Field;
using S = Source;
using namespace cpudazaze_grammar;
// clang-format off
const Encoder kEncoders[] = {
  {I_PLAIN,              {}},
  {I_REG,                {{F::Rd, S::Register}}},
  {I_REG_TWICE,          {{F::Rd, S::Register}, {F::Rr, S::SameRegister}}},
  {I_REG_HIGH,           {{F::RdHigh, S::Register}}},
  {I_TWO_REGS,           {{F::Rd, S::Register}, {F::Rr, S::Register}}},
  {I_REG_IMM,            {{F::RdHigh, S::Register}, {F::Imm8, S::Value}}},
  {I_REG_IMM_COMPLEMENT, {{F::RdHigh, S::Register}, {F::Imm8, S::Value}}, false, true},
  {I_PAIR_IMM,           {{F::RdPair, S::Register}, {F::Imm6, S::Value}}},
  {I_SREG_BIT,           {{F::SregBit, S::BitNumber}}},
  {I_REG_BIT,            {{F::Rd, S::Register}, {F::Bit, S::BitNumber}}},
  {I_IO_BIT,             {{F::Io5, S::Value}, {F::Bit, S::BitNumber}}},
  {I_REG_IO,             {{F::Rd, S::Register}, {F::Io6, S::Value}}},
  {I_IO_REG,             {{F::Io6, S::Value}, {F::Rd, S::Register}}},
  {I_BRANCH,             {{F::Branch7, S::Target}}},
  {I_BIT_BRANCH,         {{F::Bit, S::BitNumber}, {F::Branch7, S::Target}}},
  {I_JUMP,               {{F::Jump12, S::Target}}},
  {I_REG_ADDRESS,        {{F::Rd, S::Register}, {F::Address16, S::Value}}},
  {I_ADDRESS_REG,        {{F::Address16, S::Value}, {F::Rd, S::Register}}},
  {I_LOAD,               {{F::Rd, S::Register}}, true},
  {I_STORE,              {{F::Rd, S::Register}}, true},
  {I_LOAD_DISP,          {{F::Rd, S::Register}, {F::Disp6, S::Value}}, true},
  {I_STORE_DISP,         {{F::Rd, S::Register}, {F::Disp6, S::Value}}, true},
};
// clang-format on

const Encoder* FindEncoder(int action) {
  for (const Encoder& e : kEncoders)
    if (e.Action == action) return &e;
  return nullptr;
}

}  // namespace

namespace {

void SetUpAvrMemories(CMemoryTable* table) {
  g_spaces.code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 1023, 0, 16, true);
  g_spaces.eeprom = new CMemorySpace("EEPROM", "EEPROM", 0, 0xFFFF, 0, 8, true);
  g_spaces.data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 0xDF, 0x60, 8, false);
  // Data addresses below 60h are the 32 registers and the I/O space.
  g_spaces.data->SetRelocatableFrom(0x60);
  table->Add(g_spaces.code);
  table->Add(g_spaces.data);
  table->Add(g_spaces.eeprom);
}

void PredefineNoSymbols(CSymbolList*) {}

void PredefineAvrNames(CProcessorNames* names) {
  names->AddRegister("pc", 1, 10);
  for (const char* r : avr::GeneralRegisterNames) names->AddRegister(r, 1, 8);
  for (const char* p : avr::PointerRegisterNames) names->AddRegister(p, 2, 8);
  for (const avr::IoName& io : avr::AssemblerIoNames) names->AddRegister(io.Name, 1, 8);
  // Each reference action REF_<name> marks the register of that name.
  for (auto& r : g_refs) r = nullptr;
  namespace dz = cpudazaze_grammar;
  for (std::size_t i = 0; i < std::size(dz::kConstantNames); ++i) {
    const int n = dz::kConstantValues[i] - dz::REF_X;
    if (std::strncmp(dz::kConstantNames[i], "REF_", 4) == 0 && n >= 0 && n < static_cast<int>(std::size(g_refs)))
      g_refs[n] = names->FindRegister(dz::kConstantNames[i] + 4);
  }
  for (int bit = 7; bit >= 0; --bit) names->AddFlag(avr::StatusFlagSymbols[static_cast<unsigned>(bit)].Text);
  names->AddPin("RST", 1);
  names->AddPin("XTAL1", 1);
  names->AddPin("XTAL2", 1);
  names->AddPin("PB", 3);
  names->AddPin("INT0", 1);
  names->AddPin("T0", 1);
}

}  // namespace

void SetAvrBackEnd(CBackEndInfo& info) {
  info.SetUpMemories = SetUpAvrMemories;
  info.PredefineSymbols = PredefineNoSymbols;
  info.PredefineNames = PredefineAvrNames;
  info.Revision = EngineRevision::kStandard;
}

int ParseCpuDazazeNumber(const char* text) {
  const std::size_t n = std::strlen(text);
  if (n == 0) return 0;
  if (text[0] == '$') return static_cast<int>(ParseHex(text + 1, n - 1));
  if (n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return static_cast<int>(ParseHex(text + 2, n - 2));
  return static_cast<int>(ParseDecimal(text, n));
}

CAvrAssembler::CAvrAssembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_spaces.code); }

int CAvrAssembler::Int(std::size_t i) const {
  auto& ints = const_cast<CAvrAssembler*>(this)->Ints();
  return i < ints.Count() ? ints.At(i) : 0;
}

int CAvrAssembler::BitIndex() {
  if (Names().Empty()) throw CPosException(GetMessageText(Msg::InvalidRange), GetLine(), GetColumn());
  const int b = Names().TopIndex(7);
  Names().Pop();
  return b;
}

void CAvrAssembler::Encode(const Encoder& encoder) {
  std::size_t next = 0;
  std::uint32_t opcode = encoder.OpcodeLast ? 0 : static_cast<std::uint32_t>(Int(next++));
  std::uint32_t bits = 0;
  unsigned reg = 0;
  const Operand* value = nullptr;
  for (const Operand& o : encoder.Operands) {
    if (o.Field == avr::Field::None) continue;
    switch (o.From) {
      // clang-format off
      case Source::Register: reg = static_cast<unsigned>(Int(next++)); bits |= avr::Put(o.Field, reg); break;
      // clang-format on
      case Source::SameRegister: bits |= avr::Put(o.Field, reg); break;
      case Source::BitNumber: bits |= avr::Put(o.Field, static_cast<unsigned>(BitIndex())); break;
      case Source::Value:
      case Source::Target: value = &o; break;
    }
  }
  if (encoder.OpcodeLast) opcode = static_cast<std::uint32_t>(Int(next++));
  opcode |= bits;
  if (value == nullptr) {
    EmitFixed(opcode & 0xFFFF, 1);
    return;
  }
  if (encoder.Complement) {
    if (Expressions().empty()) NeedExpression(nullptr);
    Expressions().back()->ApplyConstant(255, &OpSubtract);
  }
  const bool relative = value->From == Source::Target;
  const int words = value->Field == avr::Field::Address16 ? 2 : 1;
  EmitWithOperand(opcode & 0xFFFF, new CLayoutField(value->Field, 2 * words), static_cast<std::uint32_t>(words),
                  relative ? 1 : 0);
}

void CAvrAssembler::Bytes() {
  CSegment* seg = CurrentSegment();
  CMemorySpace* m = seg ? seg->Space() : nullptr;
  if (m != g_spaces.code && m != g_spaces.eeprom)
    throw CPosException(CString("CODE, EEPROM ") + GetMessageText(Msg::SegmentExpected), GetLine(), GetColumn());
  if (m == g_spaces.eeprom) {
    DefineData(1, new CRangeField(kRelocationRange, -128, 255, 1, 8, 0));
    return;
  }
  // Code words hold two bytes each, the first in the low half.
  DefinePackedBytes(seg);
}

void CAvrAssembler::Words() {
  CSegment* seg = CurrentSegment();
  CMemorySpace* m = seg ? seg->Space() : nullptr;
  if (m != g_spaces.code && m != g_spaces.eeprom)
    throw CPosException(CString("CODE, EEPROM ") + GetMessageText(Msg::SegmentExpected), GetLine(), GetColumn());
  DefineData(m == g_spaces.code ? 1 : 2, new CRangeField(kRelocationRange, -32768, 65535, 2, 16, 0));
}

void CAvrAssembler::Action(int action) {
  using namespace cpudazaze_grammar;
  if (action >= REF_X && action <= REF_SREG) {
    if (CProcessorName* r = g_refs[action - REF_X]) ActUseName(r);
    return;
  }
  switch (action) {
    case D_BYTES: Bytes(); break;
    case D_WORDS: Words(); break;
    case D_RESERVE: ReserveUnits({g_spaces.data, g_spaces.eeprom}, "byte"); break;
    default:
      if (const Encoder* e = FindEncoder(action)) Encode(*e);
      break;
  }
}

}  // namespace avrasm
