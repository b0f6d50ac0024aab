// AsmCpuC54x: the assembler engine with the CpuC54x back end. The grammar hands over the
// opcode word of each instruction and the numbers of its accumulators and registers; this
// file composes the one or two 16-bit words with the operand fields (a 7-bit direct data
// address, a 4-bit shift, a 16-bit constant or address in the second word), and supplies
// the memories and the predefined names.
#include <cstdint>
#include <memory>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpuC54x_grammar.h"

namespace {

using namespace Tolm;

// ---------------------------------------------------------------- fields

// Each field lies in one 16-bit word at bit 0.
CRangeField* Dma7() { return new CRangeField(kRelocationRange, -64, 127, 2, 7, 0); }
CRangeField* K4() { return new CRangeField(kRelocationRange, 0, 15, 2, 4, 0); }
CRangeField* Lk16() { return new CRangeField(kRelocationRange, -32768, 65535, 2, 16, 0); }

// ---------------------------------------------------------------- memories and names

struct Spaces {
  CMemorySpace* code = nullptr;
  CMemorySpace* data = nullptr;
};
Spaces g_spaces;

// The registers the operands mark as used: A, B, AR0 .. AR7, SP, T, by (action - R_FIRST) / 3.
constexpr int kReferenced = 12;
CProcessorName* g_registers[kReferenced];

void SetUpCpuC54xMemories(CMemoryTable* table) {
  g_spaces.code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0x7FFF, 0, 16, true);
  g_spaces.data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 0x7FFF, 128, 16, false);
  table->Add(g_spaces.code);
  table->Add(g_spaces.data);
}

void PredefineCpuC54xSymbols(CSymbolList*) {}

void PredefineCpuC54xNames(CProcessorNames* names) {
  names->AddRegister("PC", 1, 11);
  CProcessorName* a = names->AddRegister("A", 3, 16);
  CProcessorName* b = names->AddRegister("B", 3, 16);
  static const char* const kWords[] = {"IMR", "IFR", "ST0", "ST1", "AL",  "AH",  "AG",  "BL",  "BH",
                                       "BG",  "T",   "TRN", "AR0", "AR1", "AR2", "AR3", "AR4", "AR5",
                                       "AR6", "AR7", "SP",  "BK",  "BRC", "RSA", "REA", "PMST", "XPC"};
  g_registers[0] = a;
  g_registers[1] = b;
  for (const char* n : kWords) {
    CProcessorName* item = names->AddRegister(n, 1, 16);
    const std::string name = n;
    if (name.rfind("AR", 0) == 0) g_registers[2 + (name[2] - '0')] = item;
    if (name == "SP") g_registers[10] = item;
    if (name == "T") g_registers[11] = item;
  }
  names->AddFlag("c");
}

// ---------------------------------------------------------------- the assembler

class CCpuC54xAssembler : public CAssembler {
 public:
  explicit CCpuC54xAssembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_spaces.code); }

  void Action(int action) override {
    using namespace cpuC54x_grammar;
    if (action >= R_FIRST && action <= R_LAST) {
      if ((action - R_FIRST) % 3 == 0) ActUseName(g_registers[(action - R_FIRST) / 3]);
      return;
    }
    switch (action) {
      case D_MEM_CODE: SetCurrentMemory(g_spaces.code); break;
      case D_CSEG: SetSegmentAddress(g_spaces.code); break;
      case D_WORDS:
        if (!CurrentSegment() || CurrentSegment()->Space() != g_spaces.code)
          throw CPosException(CString("CODE ") + GetMessageText(21), GetLine(), GetColumn());
        DefineData(1, Lk16());
        break;
      case D_LINES: ActGroupLines(true); break;
      case S_ACC: s_ = TakeNumber(); break;
      case D_ACC: d_ = TakeNumber(); break;
      case F_OP: Emit(O(0)); break;
      case F_DMA: Emit(O(0), Dma7(), Need(TakeExpression())); break;
      case F_LK_DMA: {
        CExpression* lk = Need(TakeExpression());
        Emit(O(0), Dma7(), Need(TakeExpression()), lk);
        break;
      }
      case F_DMA_LK: {
        CExpression* dma = Need(TakeExpression());
        Emit(O(0), Dma7(), dma, Need(TakeExpression()));
        break;
      }
      case F_AND: {
        CExpression* lk = Need(TakeExpression());
        CExpression* shift = Need(TakeExpression());
        // A shift of 16 is its own encoding: the constant ANDs the high word.
        std::int32_t v = 0;
        if (shift->IsFolded() && shift->GetResult().value == 16 && shift->GetConstant(v)) {
          Emit(0xF063 | s_ << 9 | d_ << 8, nullptr, nullptr, lk);
        } else {
          Emit(O(0) | s_ << 9 | d_ << 8, K4(), shift, lk);
        }
        break;
      }
      case F_LK: Emit(O(0), nullptr, nullptr, Need(TakeExpression())); break;
      case F_MMR: Emit(O(0) | O(1) << 4 | O(2)); break;
      default: break;
    }
  }

 private:
  std::uint32_t s_ = 0, d_ = 0;

  void ResetStatement() override {
    s_ = d_ = 0;
    CAssembler::ResetStatement();
  }

  // The i-th number the grammar pushed for the statement, from the bottom.
  std::uint32_t O(std::size_t i) { return Ints().Count() > i ? static_cast<std::uint32_t>(Ints().At(i)) & 0xFFFF : 0; }

  // The newest number, taken off.
  std::uint32_t TakeNumber() {
    const std::uint32_t n = Ints().Count() ? static_cast<std::uint32_t>(Ints().At(Ints().Count() - 1)) & 1 : 0;
    Ints().Pop();
    return n;
  }

  CExpression* Need(CExpression* e) {
    if (!e) throw CPosException(GetMessageText(15), GetLine(), GetColumn());
    return e;
  }

  // The first word (with e1 through field when given), then a second word with lk16(e2).
  void Emit(std::uint32_t word, COperandField* field = nullptr, CExpression* e1 = nullptr, CExpression* e2 = nullptr) {
    std::unique_ptr<COperandField> f(field);
    CSegment* seg = GetCodeSegment();
    seg->ReserveLine(GetLine(), e2 ? 2 : 1);
    if (f) seg->CurrentBlock()->AppendField(e1, f.release(), word & 0xFFFF, 1);
    else seg->CurrentBlock()->AppendBits(word & 0xFFFF, 1);
    if (e2) seg->CurrentBlock()->AppendField(e2, Lk16(), 0, 1);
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
