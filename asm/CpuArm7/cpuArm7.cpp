// AsmCpuArm7: the assembler engine with the CpuArm7 back end. The grammar hands over the
// base code of each mnemonic (condition, class and opcode bits), the register numbers,
// the shift type and the register list through the int stack, and fires the action of
// the instruction's layout; this file builds the operand word (immediates, shifts,
// transfer offsets, PC-relative addresses) and places the 32-bit word.
//
// Two rules of this system differ from the published ARM architecture and are shared
// with the simulator and the disassembler: an immediate is its 8-bit value shifted left
// by twice its rotate field, and a PC-relative offset counts from the instruction's
// address + 4.
#include <cstdint>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpuArm7_grammar.h"

namespace {

using namespace Tolm;

CMemorySpace* g_code = nullptr;
// The register items by number, marked by the reference actions.
CProcessorName* g_registers[16];

void SetUpCpuArm7Memories(CMemoryTable* table) {
  g_code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0xFFFFFFFF, 0, 8, true);
  table->Add(g_code);
}

void PredefineCpuArm7Symbols(CSymbolList*) {}

void PredefineCpuArm7Names(CProcessorNames* names) {
  static const char* const kRegisters[] = {"R0",  "R1",  "R2",  "R3",  "R4",  "R5",  "R6", "R7", "R8", "R9",
                                           "R10", "R11", "R12", "R13", "R14", "R15", "sp", "lr", "pc", "cpsr"};
  for (int i = 0; i < 20; ++i) {
    CProcessorName* item = names->AddRegister(kRegisters[i], 4, 8);
    if (i < 16) g_registers[i] = item;
  }
  for (const char* f : {"n", "z", "c", "v", "i", "f", "t", "m4", "m3", "m2", "m1", "m0"}) names->AddFlag(f);
}

// The engine's range-checked field kind, with the bounds of a signed 24-bit word offset.
CRangeField* BranchOffset() { return new CRangeField(kRelocationRange, -8388608, 8388607, 4, 24, 0); }

// The same field for an offset still in bytes (a target outside the module, which the
// expression's shift cannot take): the linker drops the two low bits when it places it.
class CBranchByteOffset : public CRangeField {
 public:
  CBranchByteOffset() : CRangeField(kRelocationRange, -33554432, 33554428, 4, 24, 0) { part_[0].Shift = 2; }
  COperandField* Clone() const override { return new CBranchByteOffset(*this); }
};

class CCpuArm7Assembler : public CAssembler {
 public:
  explicit CCpuArm7Assembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_code); }

  void ResetStatement() override {
    CAssembler::ResetStatement();
    sFlag_ = 0;
    writeBack_ = 0;
  }

  void Action(int action) override {
    using namespace cpuArm7_grammar;
    switch (action) {
      // clang-format off
      case R_0: case R_1: case R_2: case R_3: case R_4: case R_5: case R_6: case R_7:
      case R_8: case R_9: case R_10: case R_11: case R_12: case R_13: case R_14: case R_15:
        ActUseName(g_registers[Ints().Top() & 15]);
        break;
      // clang-format on
      case D_CSEG: SetSegmentAddress(g_code); break;
      case D_BYTES: DefineData(1, new CRangeField(kRelocationRange, -128, 255, 1, 8, 0)); break;
      case D_WORDS: DefineData(2, new CRangeField(kRelocationRange, -32768, 65535, 2, 16, 0)); break;
      case D_DWORD: DefineData(4, new COperandField(4, 32, 0)); break;
      case S_FLAG: sFlag_ = 0x100000; break;
      case BASE: base_ = Top(); break;
      case SHIFT_TYPE: shiftType_ = Top(); break;
      case REG_D: rd_ = Top(); break;
      case REG_N: rn_ = Top(); break;
      case REG_M: rm_ = Top(); break;
      case REG_S: rs_ = Top(); break;
      case O_REGISTER: operand_ = rm_; break;
      case O_IMMEDIATE: Immediate(); break;
      case O_SHIFT_REGISTER: operand_ |= rs_ << 8 | shiftType_ << 5 | 0x10; break;
      case O_SHIFT_AMOUNT: ShiftAmount(); break;
      case O_RRX: operand_ |= 0x60; break;
      case WRITE_BACK: writeBack_ = 1; break;
      case LIST_FIRST: list_ = 1u << (Top() & 15); break;
      case LIST_NEXT: list_ |= 1u << (Top() & 15); break;
      case T_PC_RELATIVE: PcRelative(); break;
      case T_ZERO_OFFSET:
        operand_ = 0;
        base_ |= 0x18;  // pre-indexed, up
        break;
      case T_OFFSET: Offset(true); break;
      case T_POST_OFFSET: Offset(false); break;
      case T_REGISTER_OFFSET:
        operand_ = rm_;
        base_ |= 0x38;  // register offset, pre-indexed, up
        break;
      case I_WORD: Emit(static_cast<std::uint32_t>(Top())); break;
      case I_MOVE: Emit(base_ << 21 | rd_ << 12 | sFlag_ | operand_); break;
      case I_COMPARE: Emit(base_ << 21 | 0x100000 | rn_ << 16 | operand_); break;
      case I_DP: Emit(base_ << 21 | rn_ << 16 | rd_ << 12 | sFlag_ | operand_); break;
      case I_BLOCK: Emit(base_ << 20 | writeBack_ << 21 | rn_ << 16 | list_); break;
      case I_TRANSFER: Emit(base_ << 20 | writeBack_ << 21 | rn_ << 16 | rd_ << 12 | operand_); break;
      case I_BRANCH: Branch(); break;
      default: break;
    }
  }

 private:
  std::uint32_t Top() { return static_cast<std::uint32_t>(Ints().Top()); }

  void Emit(std::uint32_t word) { EmitFixed(word, 4); }

  // The value as an 8-bit number shifted left by an even amount: the smallest shift that
  // leaves the low two bits set, so no value wraps round from bit 31 to bit 0.
  void Immediate() {
    std::uint32_t v = static_cast<std::uint32_t>(TakeConstant("Unknown operand type"));
    std::uint32_t r = 0;
    while (v != 0 && (v & 3) == 0) {
      v >>= 2;
      ++r;
    }
    if (v >= 256) throw CPosException("Incorrect immediate", GetLine(), GetColumn());
    operand_ = v | r << 8 | 0x2000000;
  }

  void ShiftAmount() {
    std::int32_t n = TakeConstant("Unknown shift counter");
    if (n == 0) shiftType_ = 0;                                  // a shift by 0 encodes no shift
    if (n == 32 && (shiftType_ == 1 || shiftType_ == 2)) n = 0;  // LSR and ASR by 32 encode 0
    if (n < 0 || n > 31) throw CPosException("Incorrect shift counter", GetLine(), GetColumn());
    operand_ |= (shiftType_ | static_cast<std::uint32_t>(n) << 2) << 5;
  }

  // A label or number reached from R15, which reads as the instruction's address + 4.
  void PcRelative() {
    const std::int32_t value = TakeConstant("Unknown address");
    CSegment* seg = GetCodeSegment();
    if (seg->Relocatable()) throw CPosException("Incorrect address", GetLine(), GetColumn());
    std::int64_t offset = std::int64_t(value) - (std::int64_t(seg->GetLocation()) + 4);
    if (offset < 0)
      offset = -offset;
    else
      base_ |= 8;
    base_ |= 0x10;
    rn_ = 15;
    if (offset >= 4096) throw CPosException("Incorrect address", GetLine(), GetColumn());
    operand_ = static_cast<std::uint32_t>(offset);
  }

  // An immediate offset of a byte transfer, its sign giving the up bit: before the access
  // (pre-indexed) or after it (post-indexed, replacing the zero offset of "[Rn]").
  void Offset(bool pre) {
    const std::int64_t value = TakeConstant("Unknown address");
    const std::int64_t magnitude = value < 0 ? -value : value;
    if (magnitude >= 4096) throw CPosException("Incorrect address", GetLine(), GetColumn());
    base_ &= ~0x18u;
    base_ |= (pre ? 0x10 : 0) | (value < 0 ? 0 : 8);
    operand_ = static_cast<std::uint32_t>(magnitude);
  }

  // The word offset of target - (address + 4), resolved now or by a later label or the
  // linker.
  void Branch() {
    CSegment* seg = GetCodeSegment();
    CExpression* e = NeedExpression(TakeExpression());
    auto kindOf = [](CExpression* x) { return x->Root() ? x->Root()->Kind() : x->GetResult().kind; };
    if (e->IsFolded() && kindOf(e) == kKindNumber && !seg->Relocatable()) {
      // A target given as a number is an address of this absolute segment.
      e->ApplyConstantRight(&OpSubtract, static_cast<std::int32_t>(seg->GetLocation()) + 4);
    } else {
      e->MakeRelative(seg, 4);
    }
    COperandField* field;
    if (kindOf(e) == kKindAddress) {
      field = new CBranchByteOffset();  // an external target: placed by the linker
    } else {
      e->ApplyConstantRight(&OpShiftRight, 2);
      field = BranchOffset();
    }
    seg->ReserveLine(GetLine(), 4);
    seg->CurrentBlock()->AppendField(e, field, base_ << 24, 4);
  }

  std::uint32_t base_ = 0, rd_ = 0, rn_ = 0, rm_ = 0, rs_ = 0, shiftType_ = 0;
  std::uint32_t operand_ = 0, list_ = 0, sFlag_ = 0, writeBack_ = 0;
};

CAsmParser* CreateCpuArm7Assembler(CSourceJob* job) { return new CCpuArm7Assembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpuArm7_grammar::kConstantNames, cpuArm7_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateCpuArm7Assembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpCpuArm7Memories;
  b.PredefineSymbols = PredefineCpuArm7Symbols;
  b.PredefineNames = PredefineCpuArm7Names;
  b.Revision = EngineRevision::kStandard;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
