// AsmCpuC54x: the assembler engine with the CpuC54x back end. The grammar hands over the
// opcode words of each instruction and the numbers of its accumulators, registers and
// addressing modes; this file keeps the statement's operand values (accumulator selects, the
// indirect bit), turns an indirect or memory-mapped operand into the address expression of
// the 7-bit field, composes the one or two 16-bit words with the operand fields (a 7-bit
// data address, short constants of 4, 5 and 9 bits, a 5-bit shift, a 16-bit constant or
// address in the second word), and supplies the memories and the predefined names.
#include <cstdint>
#include <cstring>
#include <memory>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpuC54x_grammar.h"

namespace {

using namespace Tolm;

// ---------------------------------------------------------------- fields

// Each field lies in one 16-bit word at bit 0. Short constants and shifts carry kinds of
// their own in relocation records; the linker range-checks them like the others.
constexpr int kKindConstant = 8;
constexpr int kKindShift = 4;
CRangeField* Dma7() { return new CRangeField(kRelocationRange, -64, 127, 2, 7, 0); }
CRangeField* K4() { return new CRangeField(kKindConstant, 0, 15, 2, 4, 0); }
CRangeField* K5() { return new CRangeField(kKindConstant, 0, 31, 2, 5, 0); }
CRangeField* Shift5() { return new CRangeField(kKindShift, -16, 15, 2, 5, 0); }
CRangeField* K9() { return new CRangeField(kKindConstant, 0, 511, 2, 9, 0); }
CRangeField* Lk16() { return new CRangeField(kRelocationRange, -32768, 65535, 2, 16, 0); }

// ---------------------------------------------------------------- memories and names

struct Spaces {
  CMemorySpace* code = nullptr;
  CMemorySpace* data = nullptr;
};
Spaces g_spaces;

// The predefined registers in the order they are defined, with the grammar's action that
// marks each as used (none for PC).
struct RegisterName {
  const char* name;
  std::uint16_t count, width;
  int action;
};
using namespace cpuC54x_grammar;
constexpr RegisterName kRegisterNames[] = {
    {"PC", 1, 11, -1},     {"A", 3, 16, R_A},     {"B", 3, 16, R_B},     {"IMR", 1, 16, R_IMR},   {"IFR", 1, 16, R_IFR},
    {"ST0", 1, 16, R_ST0}, {"ST1", 1, 16, R_ST1}, {"AL", 1, 16, R_AL},   {"AH", 1, 16, R_AH},     {"AG", 1, 16, R_AG},
    {"BL", 1, 16, R_BL},   {"BH", 1, 16, R_BH},   {"BG", 1, 16, R_BG},   {"T", 1, 16, R_T},       {"TRN", 1, 16, R_TRN},
    {"AR0", 1, 16, R_AR0}, {"AR1", 1, 16, R_AR1}, {"AR2", 1, 16, R_AR2}, {"AR3", 1, 16, R_AR3},   {"AR4", 1, 16, R_AR4},
    {"AR5", 1, 16, R_AR5}, {"AR6", 1, 16, R_AR6}, {"AR7", 1, 16, R_AR7}, {"SP", 1, 16, R_SP},     {"BK", 1, 16, R_BK},
    {"BRC", 1, 16, R_BRC}, {"RSA", 1, 16, R_RSA}, {"REA", 1, 16, R_REA}, {"PMST", 1, 16, R_PMST}, {"XPC", 1, 16, R_XPC},
};
constexpr std::size_t kRegisterCount = std::size(kRegisterNames);
CProcessorName* g_registers[kRegisterCount];

void SetUpCpuC54xMemories(CMemoryTable* table) {
  g_spaces.code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0x7FFF, 0, 16, true);
  g_spaces.data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 0x7FFF, 128, 16, false);
  table->Add(g_spaces.code);
  table->Add(g_spaces.data);
}

void PredefineCpuC54xSymbols(CSymbolList*) {}

void PredefineCpuC54xNames(CProcessorNames* names) {
  for (std::size_t i = 0; i < kRegisterCount; ++i)
    g_registers[i] = names->AddRegister(kRegisterNames[i].name, kRegisterNames[i].count, kRegisterNames[i].width);
  names->AddFlag("c");
}

// The register a reference action names, nullptr for another action.
CProcessorName* RegisterOf(int action) {
  for (std::size_t i = 0; i < kRegisterCount; ++i)
    if (kRegisterNames[i].action == action) return g_registers[i];
  return nullptr;
}

// ---------------------------------------------------------------- the assembler

class CCpuC54xAssembler : public CAssembler {
 public:
  explicit CCpuC54xAssembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_spaces.code); }

  void Action(int action) override {
    if (CProcessorName* r = RegisterOf(action)) {
      ActUseName(r);
      return;
    }
    switch (action) {
      case D_CSEG: SetSegmentAddress(g_spaces.code); break;
      case D_WORDS: DefineCodeData(1, Lk16()); break;
      // Operand values.
      case S_ACC: s_ = TakeNewest(); break;
      case D_ACC: d_ = TakeNewest(); break;
      case A_D_IS_S: d_ = s_; break;
      case A_INDIRECT_BIT: i_ = TakeNewest(); break;
      // An indirect operand: the auxiliary register in bits 0-2, the modification above it,
      // placed by the 7-bit address field like a direct address.
      case A_INDIRECT: PushOperand(TakeOldestPair(8)); break;
      case A_ZERO_STEP: CheckZeroStep(); break;
      case A_INDIRECT_LK:
        // The offset expression is the newest one; it goes into the word after the
        // instruction word, and the address field gets the mode as for the other forms.
        if (!Expressions().empty()) {
          FreeExpression(lk_);
          lk_ = Expressions().back();
          Expressions().pop_back();
        }
        PushOperand(TakeOldestPair(8));
        break;
      case A_NUMBER_OPERAND: PushOperand(TakeNewest()); break;
      case A_ZERO: PushOperand(0); break;
      case A_XMEM: x_ = TakeOldestPair(4); break;
      case A_YMEM: y_ = TakeOldestPair(4); break;
      // Word layouts.
      case F_OP: Emit(O()); break;
      case F_S: Emit(O() | s_ << 8); break;
      case F_SD: Emit(O() | s_ << 9 | d_ << 8); break;
      case F_DMA: Emit(O(), Dma7()); break;
      case F_S_DMA: Emit(O() | s_ << 8 | i_ << 7, Dma7()); break;
      case F_D_DMA: Emit(O() | d_ << 8 | i_ << 7, Dma7()); break;
      case F_DMA_D_SHIFT: Emit(O() | i_ << 7, Dma7(), O2() | d_ << 8, Shift5()); break;
      case F_DMA_SD_SHIFT: Emit(O() | i_ << 7, Dma7(), O2() | s_ << 9 | d_ << 8, Shift5()); break;
      case F_SD_SHIFT: Emit(O() | s_ << 9 | d_ << 8, Shift5()); break;
      case F_LK_DMA:
      case F_LK_DMA2: EmitSecondFirst(O() | i_ << 7, Dma7(), 0, Lk16()); break;
      case F_DMA_LK:
      case F_DMA_LK2: Emit(O() | i_ << 7, Dma7(), 0, Lk16()); break;
      case F_K9: Emit(O(), K9()); break;
      case F_SHIFT: Emit(O(), Shift5()); break;
      case F_K5: Emit(O(), K5()); break;
      case F_D_K4: EmitSecondFirst(O() | d_ << 8, K4(), 0, Lk16()); break;
      case F_AND: {
        // A shift of 16 is its own encoding: the constant ANDs the high word.
        CExpression* shift = Expressions().size() > 1 ? Expressions()[1] : nullptr;
        std::int32_t v = 0;
        if (shift && shift->IsFolded() && shift->GetConstant(v) && v == 16) {
          Expressions().erase(Expressions().begin() + 1);
          FreeExpression(shift);
          Emit(O2() | s_ << 9 | d_ << 8, nullptr, 0, Lk16());
        } else {
          EmitSecondFirst(O() | s_ << 9 | d_ << 8, K4(), 0, Lk16());
        }
        break;
      }
      case F_LK: Emit(O(), nullptr, 0, Lk16()); break;
      case F_MMR: Emit(O() | Number(1) << 4 | Number(2)); break;
      default: break;
    }
  }

 private:
  // The statement's operand values: the source and destination accumulator selects, the
  // indirect bit, and the dual-operand X and Y addresses (kept, placed by no layout).
  std::uint32_t s_ = 0, d_ = 0, i_ = 0, x_ = 0, y_ = 0;
  // The offset word of an indirect operand with a 16-bit offset (*arN(lk) and its kin).
  CExpression* lk_ = nullptr;

  void ResetStatement() override {
    s_ = d_ = i_ = x_ = y_ = 0;
    FreeExpression(lk_);
    lk_ = nullptr;
    CAssembler::ResetStatement();
  }

  // The step of *arN+0, *arN-0%, *arN-0b ...: the number read must be zero, anything else
  // is no modification the processor has.
  void CheckZeroStep() {
    if (Names().Count() == 0) return;
    const std::string text = Names().TopName();
    const int line = Names().TopLine(), column = Names().TopColumn();
    Names().Pop();
    std::size_t digits = text.find_first_not_of('0');
    const bool zero = digits != 0 && (digits == std::string::npos ||
                                      (digits + 1 == text.size() && (text[digits] == 'b' || text[digits] == 'B')));
    if (!zero) OnError(kOmnilexSyntaxError, line, column, "", text.c_str(), 0);
  }

  // The i-th number the grammar pushed for the statement, from the oldest; O and O2 the
  // first two, the opcode words.
  std::uint32_t Number(std::size_t i) {
    return Ints().Count() > i ? static_cast<std::uint32_t>(Ints().At(i)) & 0xFFFF : 0;
  }
  std::uint32_t O() { return Number(0); }
  std::uint32_t O2() { return Number(1); }

  // The newest number, taken off.
  std::uint32_t TakeNewest() { return static_cast<std::uint32_t>(Ints().Pop()); }

  // The two oldest numbers, taken off, as first + second * scale.
  std::uint32_t TakeOldestPair(std::uint32_t scale) {
    const auto first = static_cast<std::uint32_t>(Ints().PopOldest());
    const auto second = static_cast<std::uint32_t>(Ints().PopOldest());
    return first + second * scale;
  }

  // A closed constant expression, the operand's next expression.
  void PushOperand(std::uint32_t value) {
    CurrentExpression()->PushConstant(static_cast<std::int32_t>(value));
    EndExpression();
  }

  // The first word (with its field placing the oldest expression when given), then the
  // second word when field2 is given (with the next expression); both words go into one
  // reservation.
  void Emit(std::uint32_t word, COperandField* field = nullptr, std::uint32_t word2 = 0,
            COperandField* field2 = nullptr) {
    std::unique_ptr<COperandField> f(field), f2(field2);
    CExpression* e1 = f ? NeedExpression(TakeExpression()) : nullptr;
    CExpression* e2 = f2 ? NeedExpression(TakeExpression()) : nullptr;
    Place(word, f.release(), e1, word2, f2.release(), e2);
  }

  // The same with the expressions the other way round: the one written first in the
  // source fills the second word.
  void EmitSecondFirst(std::uint32_t word, COperandField* field, std::uint32_t word2, COperandField* field2) {
    std::unique_ptr<COperandField> f(field), f2(field2);
    CExpression* e2 = NeedExpression(TakeExpression());
    CExpression* e1 = NeedExpression(TakeExpression());
    Place(word, f.release(), e1, word2, f2.release(), e2);
  }

  void Place(std::uint32_t word, COperandField* field, CExpression* e1, std::uint32_t word2, COperandField* field2,
             CExpression* e2) {
    std::unique_ptr<COperandField> f(field), f2(field2);
    CSegment* seg = GetCodeSegment();
    seg->ReserveLine(GetLine(), (f2 ? 2 : 1) + (lk_ ? 1 : 0));
    if (f)
      seg->CurrentBlock()->AppendField(e1, f.release(), word & 0xFFFF, 1);
    else
      seg->CurrentBlock()->AppendBits(word & 0xFFFF, 1);
    // An indirect operand's offset word follows the instruction word.
    if (lk_) {
      CExpression* lk = lk_;
      lk_ = nullptr;
      seg->CurrentBlock()->AppendField(lk, Lk16(), 0, 1);
    }
    if (f2) seg->CurrentBlock()->AppendField(e2, f2.release(), word2 & 0xFFFF, 1);
  }
};

CAsmParser* CreateCpuC54xAssembler(CSourceJob* job) { return new CCpuC54xAssembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpuC54x_grammar::kConstantNames, cpuC54x_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateCpuC54xAssembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpCpuC54xMemories;
  b.PredefineSymbols = PredefineCpuC54xSymbols;
  b.PredefineNames = PredefineCpuC54xNames;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
