// AsmCpu17C4x: the assembler engine with the PIC17 back end. The grammar hands over the
// base code of each instruction word and fires the action of its operand layout; this file
// places the small numbers (destination, bit, table selectors) and the operand expressions
// into the word through range-checked fields, and supplies the memories, the predefined
// names; its low and high are the engine's whole-value forms.
#include <cstdint>
#include <string>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpu17c4x_grammar.h"

namespace {

using namespace Tolm;

// ---------------------------------------------------------------- fields

// Every field sits in one 16-bit word; a checked n-bit field takes signed and unsigned
// n-bit values.
CRangeField* Checked(int width, int position) {
  return new CRangeField(kRelocationRange, -(1 << (width - 1)), (1 << width) - 1, 2, width, position);
}
CRangeField* F8() { return Checked(8, 0); }
CRangeField* P5() { return Checked(5, 8); }
CRangeField* K4L() { return Checked(4, 0); }
CRangeField* K4H() { return Checked(4, 4); }
// The 13-bit target of GOTO and CALL: higher bits are dropped without a message.
COperandField* A13() { return new COperandField(2, 13, 0); }
CRangeField* W16() { return Checked(16, 0); }

// ---------------------------------------------------------------- memories and names

struct Spaces {
  CMemorySpace* code = nullptr;
  CMemorySpace* data = nullptr;
};
Spaces g_spaces;

// The register items the reference actions mark, by (action - R_FIRST) / 3.
constexpr int kReferenced = 50;
CProcessorName* g_registers[kReferenced];

void SetUpCpu17C4xMemories(CMemoryTable* table) {
  g_spaces.code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0xFFFF, 0, 16, true);
  g_spaces.data = new CMemorySpace("DATA", "%DefaultDataMemory", 0, 0xFF, 0x18, 8, false);
  // 00h..17h are the special registers, 18h and 19h PRODL and PRODH: the general-purpose
  // registers begin at 1Ah.
  g_spaces.data->SetRelocatableFrom(0x1A);
  table->Add(g_spaces.code);
  table->Add(g_spaces.data);
}

void PredefineCpu17C4xSymbols(CSymbolList*) {}

void PredefineCpu17C4xNames(CProcessorNames* names) {
  static const char* const kRegisters[] = {
      "pc",      "TBLAT",  "TBLATH", "TBLATL", "TOS",   "INDF0", "FSR0",  "PCL",   "PCLATH", "ALUSTA",
      "T0STA",   "CPUSTA", "INTSTA", "INDF1",  "FSR1",  "WREG",  "TMR0L", "TMR0H", "TBLPTR", "TBLPTRL",
      "TBLPTRH", "BSR",    "PORTA",  "DDRB",   "PORTB", "RCSTA", "RCREG", "TXSTA", "TXREG",  "SPBRG",
      "PROD",    "PRODL",  "PRODH",  "DDRC",   "PORTC", "DDRD",  "PORTD", "DDRE",  "PORTE",  "PIR",
      "PIE",     "TMR1",   "TMR2",   "TMR3L",  "TMR3H", "PR1",   "PR2",   "PR3L",  "PR3H",   "PW1DCL",
      "PW2DCL",  "PW1DCH", "PW2DCH", "CA2L",   "CA2H",  "TCON1", "TCON2"};
  static_assert(sizeof kRegisters / sizeof kRegisters[0] == 57);
  int referenced = 0;
  for (int i = 0; i < 57; ++i) {
    const std::string n = kRegisters[i];
    const bool pair = n == "TBLAT" || n == "TBLPTR" || n == "PROD";
    CProcessorName* item = names->AddRegister(kRegisters[i], pair ? 2 : 1, 8);
    // From INDF0 on, every register but the two pairs has a reference action.
    if (i >= 5 && n != "TBLPTR" && n != "PROD") g_registers[referenced++] = item;
  }
  for (const char* f : {"c", "dc", "z", "ov", "fs0", "fs1", "fs2", "fs3"}) names->AddFlag(f);
}

// ---------------------------------------------------------------- the assembler

class CCpu17C4xAssembler : public CAssembler {
 public:
  explicit CCpu17C4xAssembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_spaces.code); }

  void Action(int action) override {
    using namespace cpu17c4x_grammar;
    if (ActRegisterReference(action, R_FIRST, R_LAST, g_registers)) return;
    switch (action) {
      case D_CSEG: SetSegmentAddress(g_spaces.code); break;
      case D_DSEG: SetSegmentAddress(g_spaces.data); break;
      // Data words: one 16-bit unit per item, in the code memory only.
      case D_WORDS: DefineCodeData(1, W16()); break;
      // Storage in the data memory only: a constant number of bytes.
      case D_RESERVE: ReserveUnits({g_spaces.data}, "ds"); break;
      case O_LOW: ActUnary(OpWholeLow); break;
      case O_HIGH: ActUnary(OpSignedHigh); break;
      case I_NONE: EmitFixed(Base(), 1); break;
      case I_F:
      case I_K8: EmitOne(Base(), F8()); break;
      case I_DEFAULT_D: Names().Push(GetLine(), GetColumn(), "1"); break;
      case I_FD:
      case I_FS: {
        const std::uint32_t d = SmallNumber(1);
        EmitOne(Base() | d << 8, F8());
        break;
      }
      case I_FP: EmitTwo(Base(), F8(), P5()); break;
      case I_PF: EmitTwo(Base(), P5(), F8()); break;
      case I_TF: {
        const std::uint32_t t = SmallNumber(1);
        EmitOne(Base() | t << 9, F8());
        break;
      }
      case I_TIF: {
        const std::uint32_t i = SmallNumber(1);
        const std::uint32_t t = SmallNumber(1);
        EmitOne(Base() | t << 9 | i << 8, F8());
        break;
      }
      case I_FB: {
        const std::uint32_t b = SmallNumber(7);
        EmitOne(Base() | b << 8, F8());
        break;
      }
      case I_A13: EmitOne(Base(), A13()); break;
      case I_K4L: EmitOne(Base(), K4L()); break;
      case I_K4H: EmitOne(Base(), K4H()); break;
      default: break;
    }
  }

 private:
  // The base code the grammar pushed for the instruction.
  std::uint32_t Base() { return Ints().Count() ? static_cast<std::uint32_t>(Ints().At(0)) & 0xFFFF : 0; }

  // The plain number on top of the name stack (destination, bit, table selector), taken off.
  std::uint32_t SmallNumber(std::int32_t limit) {
    if (Names().Empty()) throw CPosException(GetMessageText(Msg::InvalidRange), GetLine(), GetColumn());
    return static_cast<std::uint32_t>(TakeIndex(limit));
  }

  void EmitOne(std::uint32_t word, COperandField* field) { EmitWithOperand(word, field, 1); }

  // Two operands in one word, each resolved on its own.
  void EmitTwo(std::uint32_t word, COperandField* first, COperandField* second) {
    std::unique_ptr<COperandField> f1(first), f2(second);
    CSegment* seg = GetCodeSegment();
    CExpression* e1 = NeedExpression(TakeExpression());
    CExpression* e2 = TakeExpression();
    if (!e2) {
      FreeExpression(e1);
      NeedExpression(nullptr);
    }
    seg->ReserveLine(GetLine(), 1);
    seg->CurrentBlock()->AppendFieldPair(e1, f1.release(), e2, f2.release(), word, 1);
  }
};

CAsmParser* CreateCpu17C4xAssembler(CSourceJob* job) { return new CCpu17C4xAssembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpu17c4x_grammar::kConstantNames, cpu17c4x_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateCpu17C4xAssembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpCpu17C4xMemories;
  b.PredefineSymbols = PredefineCpu17C4xSymbols;
  b.PredefineNames = PredefineCpu17C4xNames;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
