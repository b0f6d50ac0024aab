// AsmCpu8086: the assembler engine (its Cpu8086 revision) with the 8086 back end. Each
// statement builds one instruction object: the class action makes it with the opcode
// constants the grammar pushed, the operand actions fill its operand descriptors, and the
// closing action has it check its operands and encode itself into the code segment.
#include <cstdint>
#include <memory>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpu8086_grammar.h"
#include "simulators/Cpu8086/forms8086.h"

namespace {

using namespace Tolm;

const char* const kRefused = "Инструкцию нельзя использовать с этими операндами";
const char* const kBadSize = "Неверная размерность операнда";
const char* const kMismatch = "Операнды должны иметь одинаковый размер";

// The encodings the encoders write, from the processor's table of forms (a form missing
// there stops the build).
using cpu8086::Decoder;
// Evaluated at compile time: a negative First reaches the throw, which a constant expression
// cannot contain, so the constexpr variable that asked for the form fails to compile.
constexpr cpu8086::Encoding FormOf(const char* mnemonic, Decoder dec) {
  const cpu8086::Encoding e = cpu8086::EncodingOf(mnemonic, dec);
  return e.First < 0 ? throw "no such form" : e;
}
// One entry serves the whole ALU group with an immediate: the operation goes into the reg field of
// ModRM, so the mnemonic here only picks the shared first byte.
constexpr cpu8086::Encoding kAluImm = FormOf("addb", Decoder::RmImmSigned);
constexpr cpu8086::Encoding kTest = FormOf("testb", Decoder::RmReg);
constexpr cpu8086::Encoding kTestImm = FormOf("testb", Decoder::RmImm);
constexpr cpu8086::Encoding kMov = FormOf("movb", Decoder::RmRegDir);
constexpr cpu8086::Encoding kMovRegImm = FormOf("movb", Decoder::RegImm);
constexpr cpu8086::Encoding kMovImm = FormOf("movb", Decoder::RmImm);
constexpr cpu8086::Encoding kXchg = FormOf("xchgb", Decoder::RmReg);
constexpr cpu8086::Encoding kInImm = FormOf("inb", Decoder::Imm8);
constexpr cpu8086::Encoding kOutImm = FormOf("outb", Decoder::Imm8);
constexpr cpu8086::Encoding kInDx = FormOf("inb", Decoder::PortDx);
constexpr cpu8086::Encoding kOutDx = FormOf("outb", Decoder::PortDx);
constexpr cpu8086::Encoding kIncReg = FormOf("incw", Decoder::RegWord);
constexpr cpu8086::Encoding kDecReg = FormOf("decw", Decoder::RegWord);
constexpr cpu8086::Encoding kPushReg = FormOf("push", Decoder::RegWord);
constexpr cpu8086::Encoding kPopReg = FormOf("pop", Decoder::RegWord);
constexpr cpu8086::Encoding kPushRm = FormOf("push", Decoder::RmWord);
constexpr cpu8086::Encoding kPopRm = FormOf("pop", Decoder::RmWord);
constexpr cpu8086::Encoding kJmpRel = FormOf("jmp", Decoder::Rel16);
constexpr cpu8086::Encoding kCallRel = FormOf("call", Decoder::Rel16);
constexpr cpu8086::Encoding kJmpRm = FormOf("jmp", Decoder::RmWord);
constexpr cpu8086::Encoding kCallRm = FormOf("call", Decoder::RmWord);
constexpr cpu8086::Encoding kRet = FormOf("ret", Decoder::None);
constexpr cpu8086::Encoding kRetN = FormOf("retn", Decoder::Imm16);
constexpr cpu8086::Encoding kInt = FormOf("int", Decoder::Imm8);

// The first byte of an encoding, as the byte lists take it.
constexpr unsigned B(const cpu8086::Encoding& e) { return unsigned(e.First); }

// The range takes signed and unsigned spellings of a byte, so -1 and 255 both give FF. For 300 a
// message is reported and the low byte 2C is still written.
CRangeField* ByteField() { return new CRangeField(kRelocationRange, -128, 255, 1, 8, 0); }
CRangeField* WordField() { return new CRangeField(kRelocationRange, -32768, 65535, 2, 16, 0); }
CRangeField* FieldOfSize(int size) { return size == 1 ? ByteField() : WordField(); }

// Set by SetUpCpu8086Memories and used by the assembler's constructor and its directives, so the
// memories must be set up before an assembler is created.
CMemorySpace* g_code = nullptr;

void SetUpCpu8086Memories(CMemoryTable* table) {
  g_code = new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0xFFFF, 0, 8, true);
  table->Add(g_code);
}

void PredefineCpu8086Symbols(CSymbolList*) {}

// Both tables are indexed by the register number that goes into the instruction. Register() reads
// them, so PredefineCpu8086Names has to fill them first.
CProcessorName* g_reg8[8];
CProcessorName* g_reg16[8];

void PredefineCpu8086Names(CProcessorNames* names) {
  names->AddRegister("pc", 1, 8);
  // The order is the processor's numbering and must not change: cl is 1 and bh is 7, in step with
  // cx as 1 and di as 7.
  const char* const r8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
  const char* const r16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  for (int i = 0; i < 8; ++i) g_reg8[i] = names->AddRegister(r8[i], 1, 8);
  for (int i = 0; i < 8; ++i) g_reg16[i] = names->AddRegister(r16[i], 1, 8);
  for (const char* r : {"es", "cs", "ss", "ds"}) names->AddRegister(r, 1, 8);
  for (const char* f : {"cf", "pf", "af", "zf", "sf", "tf", "if", "df", "of"}) names->AddFlag(f);
}

// ---------------------------------------------------------------- operands and instructions

enum Kind : int { kNone = -1, kRegister = 0, kImmediate = 2, kMemory = 3 };

// One operand as the encoders need it. Register(), Value() and Indirect() fill it by position in a
// braced list, so reordering the fields would silently mix up their values.
struct CCpu8086Operand {
  int Kind = kNone;
  int Size = 0;  // 0 not given, 1 byte, 2 word
  // Displacement bytes after ModRM: 0 for a register or plain indirect operand, 1 for [bp], 2 for
  // a direct address.
  int DispBytes = 0;
  int Reg = 0;
  int Mod = 0;
  int Rm = 0;
  // The immediate, or the address of a memory operand; null for registers and indirect operands.
  // The operand owns it until Put or the short jump hands it to a segment block and clears the
  // pointer.
  CExpression* Value = nullptr;
};

// Selects the branch of Close that checks the operands and encodes them.
enum class Class { Plain, Alu, Move, Xchg, LoadAddress, In, Out, Unary, MulDiv, IncDec, Stack, Jump, Ret, Int, Short };

struct CCpu8086Instruction {
  Class Kind = Class::Plain;
  int Line = 0;
  // Stack and Jump use this as a switch instead: zero means push or jmp, nonzero means pop or
  // call.
  unsigned Opcode = 0;     // first byte, or the reg field of a group
  // For IncDec, zero means inc and nonzero dec, which also chooses between the one-byte register
  // forms.
  unsigned AltOpcode = 0;  // the ALU's reg field, the second byte of AAM/AAD
  int ByteCount = 1;
  bool CountCl = false;
  int Operands = 0;
  CCpu8086Operand Op[2];
};

// Turns grammar actions into code. A class action calls Open, operand actions fill the operand
// current_ points to, I_SECOND moves that pointer on, and an end action calls Close. At most one
// instruction is pending at a time, and an operand action with no current operand is refused.
class CCpu8086Assembler : public CAssembler {
 public:
  explicit CCpu8086Assembler(CSourceJob* job) : CAssembler(job) { StartInCodeMemory(g_code); }
  ~CCpu8086Assembler() override {
    Drop();
    // The operand of "end" lies outside pending_, so Drop does not reach its expression.
    if (endOperand_.Value) FreeExpression(endOperand_.Value);
  }

  void Action(int action) override {
    using namespace cpu8086_grammar;
    switch (action) {
      case D_CSEG: SetSegmentAddress(g_code); break;
      case D_BYTES: DefineCodeData(1, ByteField()); break;
      case D_WORDS: DefineCodeData(2, WordField()); break;
      // A double word goes out low byte first: 12345678h becomes 78 56 34 12.
      case D_DWORDS: DefineCodeData(4, new COperandField2(2, 16, 0, 16, 16)); break;
      case D_END_OPEN:
        // The start address is an operand of its own, outside any instruction.
        Drop();
        endOperand_ = CCpu8086Operand{};
        // Has to follow Drop, which clears current_ when it discards an instruction. The ordinary
        // operand actions then fill endOperand_ until D_END_CLOSE.
        current_ = &endOperand_;
        break;
      case D_END_CLOSE: EndWithStart(); break;
      case D_STACK: {
        CExpression* e = TakeExpression();
        std::int32_t v = 0;
        if (!e || !e->GetConstant(v)) {
          if (e) FreeExpression(e);
          throw CPosException(CString("Undefined argument of") + " 'org'", GetLine(), GetColumn());
        }
        // Wraps the value to 16 bits, so -2 is stored as FFFEh.
        g_code->SetStackEntry(std::uint32_t(v) & 0xFFFF);
        break;
      }
      case C_PLAIN: Open(Class::Plain, 0); break;
      // clang-format off
      case C_PLAIN2: Open(Class::Plain, 0); pending_->AltOpcode = 0x0A; pending_->ByteCount = 2; break;
      // clang-format on
      case C_ALU: Open(Class::Alu, 2); break;
      case C_MOVE: Open(Class::Move, 1); break;
      case C_XCHG: Open(Class::Xchg, 1); break;
      case C_LOAD_ADDRESS: Open(Class::LoadAddress, 1); break;
      case C_IN: Open(Class::In, 0); break;
      case C_OUT: Open(Class::Out, 0); break;
      case C_UNARY: Open(Class::Unary, 2); break;
      case C_MULDIV: Open(Class::MulDiv, 2); break;
      case C_INCDEC: Open(Class::IncDec, 2); break;
      case C_STACK: Open(Class::Stack, 1); break;
      case C_JUMP: Open(Class::Jump, 1); break;
      case C_RET: Open(Class::Ret, 0); break;
      case C_INT: Open(Class::Int, 0); break;
      case C_SHORT: Open(Class::Short, 1); break;
      case O_REG8: Register(1); break;
      case O_REG16: Register(2); break;
      case O_VALUE: Value(false); break;
      case O_ADDRESS: Value(true); break;
      case O_INDIRECT: Indirect(); break;
      case I_SECOND:
        if (pending_) current_ = &pending_->Op[1];
        break;
      case I_COUNT_CL:
        if (pending_) pending_->CountCl = true;
        break;
      case I_COUNT_ONE:
        // The one-bit shift has no count byte, so a written count must be exactly 1; "shl ax,2" is
        // refused. The number is then popped, as nothing encodes it.
        if (Names().Empty() || Names().TopNumber() != 1) throw CException(kBadSize);
        Names().Pop();
        break;
      case I_END0:
      case I_END1:
      // The number of operands is not passed on: Close judges by the kinds found in Op, where an
      // operand that was not written is still kNone.
      case I_END2: Close(); break;
      default: break;
    }
  }

  // The program ends in an endless loop: a near jump to itself. A source that already
  // failed gets no object file, so nothing is added to it.
  void OnParsed() override {
    if (ErrorCount() > 0) return;
    CSegment* seg = GetCodeSegment();
    try {
      seg->ReserveLine(GetLine(), 3);
      // The bits go out low byte first as E9 FD FF. The displacement counts from the end of the
      // three bytes, so -3 leads back to the E9.
      seg->CurrentBlock()->AppendBits(0xFFFD00u | B(kJmpRel), 3);  // displacement -3
      ActOpenGroup(0);
      ActAddVariable(5);
      ActGroupLines(true);
    } catch (const CStrException&) {
      throw;
    } catch (const CException& e) {
      // Reported here: the caller only turns position and text exceptions into messages.
      ReportError(GetLine(), GetColumn(), e.Text());
    }
  }

 private:
  // Null between statements. Put reads the line number from it, so encoding is possible only while
  // an instruction is pending.
  std::unique_ptr<CCpu8086Instruction> pending_;
  // Not an owner: points into pending_->Op or at endOperand_, and is null when no operand is
  // expected.
  CCpu8086Operand* current_ = nullptr;
  CCpu8086Operand endOperand_;

  // "end [start]": a start address is stored as the code memory's program start.
  void EndWithStart() {
    current_ = nullptr;
    CExpression* e = endOperand_.Value;
    // Emptied before anything can throw, so the destructor does not free the expression a second
    // time after the error path below has freed it.
    endOperand_ = CCpu8086Operand{};
    if (e) {
      std::int32_t v = 0;
      if (!e->GetConstant(v)) {
        FreeExpression(e);
        throw CPosException(CString("Undefined argument of") + " 'end'", GetLine(), GetColumn());
      }
      g_code->SetCodeEntry(std::uint32_t(v) & 0xFFFF);
    }
    EndSource();
  }

  // Frees the expressions still held by the operands; those handed to a segment were set to null
  // and are skipped. With nothing pending it returns early and leaves current_ as it is.
  void Drop() {
    if (!pending_) return;
    for (CCpu8086Operand& o : pending_->Op)
      if (o.Value) FreeExpression(o.Value);
    pending_.reset();
    current_ = nullptr;
  }

  // A new pending instruction with `constants` opcode numbers taken from the int stack
  // after the first (oldest) one.
  void Open(Class kind, int constants) {
    // A statement whose Close threw leaves its instruction behind, and it is released here before
    // the next one starts.
    Drop();
    pending_ = std::make_unique<CCpu8086Instruction>();
    pending_->Kind = kind;
    pending_->Line = GetLine();
    // This number is taken whatever `constants` says, so 0 and 1 act alike and only 2 reads
    // another. Taking the oldest first keeps the order in which the grammar pushed them.
    pending_->Opcode = unsigned(Ints().PopOldest()) & 0xFF;
    if (constants > 1) pending_->AltOpcode = unsigned(Ints().PopOldest()) & 0xFF;
    current_ = &pending_->Op[0];
  }

  CCpu8086Operand& Current() {
    if (!current_) throw CException(kRefused);
    return *current_;
  }

  void Register(int size) {
    CCpu8086Operand& o = Current();
    const int n = Ints().Pop() & 7;
    ActUseName(size == 1 ? g_reg8[n] : g_reg16[n]);
    // The number is stored as both Reg and Rm, with Mod 3, so the operand fits either side of
    // ModRM. For bl that is size 1, Reg 3, Mod 3, Rm 3.
    o = {kRegister, size, 0, n, 3, n, nullptr};
  }

  // The unit size of an address value: the size of the symbol's data elements (0 without).
  static int UnitSize(CExpression* e) {
    CExprNode* root = e->Root();
    if (!root || !root->slot) return 0;
    const esi::CValueInfo* rec = root->slot->Rec();
    const esi::CTypeInfo* type = rec ? rec->TypeInfo : nullptr;
    if (type && type->Complex && type->Complex->Element) type = type->Complex->Element;
    if (!type) return 0;
    const unsigned bytes = type->Size / 8;
    return bytes == 1 || bytes == 2 ? int(bytes) : 0;
  }

  // An address expression counts as memory even without brackets, so with a byte variable b "mov
  // al,b" reads it, while a plain number becomes an immediate. Mod 0 with Rm 6 is the direct form,
  // followed by a 16-bit address.
  void Value(bool bracketed) {
    CCpu8086Operand& o = Current();
    CExpression* e = NeedExpression(TakeExpression());
    const bool address = e->Root() && e->Root()->Kind() == kKindAddress;
    if (bracketed || address)
      o = {kMemory, UnitSize(e), 2, 0, 0, 6, e};
    else
      o = {kImmediate, 0, 0, 0, 0, 0, e};
  }

  // Without an address the width is unknown, so it stays 0 and must come from a register or from
  // the operation. Rm 6 needs Mod 1 because with Mod 0 it would mean a direct address: "mov
  // [bp],ax" is 89 46 00.
  void Indirect() {
    CCpu8086Operand& o = Current();
    const int rm = Ints().Pop() & 7;
    // [BP] alone has no form of its own: it takes a zero byte displacement.
    if (rm == 6)
      o = {kMemory, 0, 1, 0, 1, 6, nullptr};
    else
      o = {kMemory, 0, 0, 0, 0, rm, nullptr};
  }

  // ------------------------------------------------------------ encoding

  struct Bytes {
    std::uint8_t b[3];
    int n = 0;
    // The bound is not tested, so an encoder may add at most three bytes; those below add one or
    // two.
    void Add(unsigned v) { b[n++] = std::uint8_t(v); }
  };

  // Mod fills bits 7-6, reg bits 5-3 and r/m bits 2-0. With bx as r/m and ax as reg this gives C3,
  // as in "mov ax,bx", 8B C3.
  static unsigned ModRm(const CCpu8086Operand& rm, unsigned reg) {
    return unsigned(rm.Mod) << 6 | (reg & 7) << 3 | unsigned(rm.Rm);
  }
  static bool IsRm(const CCpu8086Operand& o) { return o.Kind == kRegister || o.Kind == kMemory; }

  // Reserves the line, then the fixed bytes, the displacement of `rm` and the immediate.
  void Put(CSegment* seg, const Bytes& fixed, const CCpu8086Operand* rm, CExpression* imm, int immSize) {
    const int disp = rm ? rm->DispBytes : 0;
    // The full length is reserved before the first byte. "mov w,5" for a word variable w needs 2
    // fixed bytes, 2 of address and 2 of immediate, so 6.
    seg->ReserveLine(pending_->Line, unsigned(fixed.n + disp + (imm ? immSize : 0)));
    CSegmentBlock* block = seg->CurrentBlock();
    block->Append(fixed.b, unsigned(fixed.n));
    if (disp) {
      // A displacement without an expression comes from [bp] and is written as zero.
      if (rm->Value) {
        seg->CurrentBlock()->AppendField(rm->Value, FieldOfSize(disp), 0, unsigned(disp));
        const_cast<CCpu8086Operand*>(rm)->Value = nullptr;
      } else {
        seg->CurrentBlock()->AppendBits(0, unsigned(disp));
      }
    }
    if (imm) {
      seg->CurrentBlock()->AppendField(imm, FieldOfSize(immSize), 0, unsigned(immSize));
      // The immediate arrives as a bare pointer, so its operand is looked up and cleared;
      // otherwise Drop would free an expression the block now holds.
      for (CCpu8086Operand& o : pending_->Op)
        if (o.Value == imm) o.Value = nullptr;
    }
  }

  // A register and a register or memory operand: the opcode with the width of the register,
  // then ModRM of rm with the register in the reg field; a sized rm must have its width.
  void RegisterForm(CSegment* seg, unsigned opcode, const CCpu8086Operand& reg, CCpu8086Operand& rm) {
    // A memory operand of unknown size passes and takes the register's width; a byte register with
    // a word variable does not.
    if (rm.Size && rm.Size != reg.Size) throw CException(kMismatch);
    // The shift turns size 1 into 0 and size 2 into 1, which is the width bit of the opcode.
    GroupForm(seg, opcode | unsigned(reg.Size >> 1), rm, unsigned(reg.Reg));
  }

  // The opcode byte, then ModRM of rm with reg in the reg field (a register or a group's
  // operation).
  void GroupForm(CSegment* seg, unsigned opcode, CCpu8086Operand& rm, unsigned reg) {
    Bytes f;
    f.Add(opcode);
    f.Add(ModRm(rm, reg));
    Put(seg, f, &rm, nullptr, 0);
  }

  // An operand of one group whose width the operation needs: a byte or a word.
  static void NeedWidth(const CCpu8086Operand& o) {
    // Refuses "inc [bx]", where neither the operand nor the operation tells byte from word.
    if (o.Size != 1 && o.Size != 2) throw CException(kBadSize);
  }

  // The shared register/memory rule of MOV, the ALU and XCHG.
  void RegisterMemory(CSegment* seg, unsigned opcode, bool direction) {
    CCpu8086Operand& a = pending_->Op[0];
    CCpu8086Operand& b = pending_->Op[1];
    // Two registers also take this branch, so the first one goes into the reg field. With
    // `direction` set, bit 1 of the opcode marks the reg field as the destination; the
    // memory-first branch leaves it clear, giving 8B for a load and 89 for a store of a word.
    if (a.Kind == kRegister && IsRm(b))
      RegisterForm(seg, opcode | (direction ? 2u : 0u), a, b);
    else if (a.Kind == kMemory && b.Kind == kRegister)
      RegisterForm(seg, opcode, b, a);
    else
      throw CException(kRefused);
  }

  // Checks and encodes the pending instruction. A refused one throws before its bytes are written
  // and stays pending until the next Drop.
  void Close() {
    if (!pending_) return;
    CSegment* seg = GetCodeSegment();
    CCpu8086Instruction& in = *pending_;
    CCpu8086Operand& a = in.Op[0];
    CCpu8086Operand& b = in.Op[1];
    Bytes f;
    switch (in.Kind) {
      case Class::Plain:
        f.Add(in.Opcode);
        if (in.ByteCount == 2) f.Add(in.AltOpcode);
        Put(seg, f, nullptr, nullptr, 0);
        break;
      case Class::Alu:
        // The immediate takes the operand's full width, not a short sign-extended form: "add w,1"
        // ends in 01 00. TEST shares the branch but has its own first byte.
        if (IsRm(a) && b.Kind == kImmediate) {
          NeedWidth(a);
          const bool test = in.Opcode == B(kTest);
          f.Add((test ? B(kTestImm) : B(kAluImm)) | unsigned(a.Size >> 1));
          f.Add(ModRm(a, in.AltOpcode));
          Put(seg, f, &a, b.Value, a.Size);
        } else if (in.Opcode == B(kTest)) {
          // TEST has no direction bit: the register always goes into the reg field.
          if (a.Kind == kRegister && IsRm(b))
            RegisterForm(seg, B(kTest), a, b);
          else
            RegisterMemory(seg, B(kTest), false);
        } else {
          RegisterMemory(seg, in.Opcode, true);
        }
        break;
      case Class::Move:
        if (a.Kind == kRegister && b.Kind == kImmediate) {
          // The short form holds the register in the opcode and has no ModRM. Its width bit is not
          // bit 0, so it comes from the table: "mov ax,1234h" is B8 34 12.
          f.Add((B(kMovRegImm) | (a.Size == 1 ? 0u : kMovRegImm.SizeBit)) + unsigned(a.Reg));
          Put(seg, f, nullptr, b.Value, a.Size);
        } else if (a.Kind == kMemory && b.Kind == kImmediate) {
          NeedWidth(a);
          f.Add(B(kMovImm) | unsigned(a.Size >> 1));
          f.Add(ModRm(a, 0));
          Put(seg, f, &a, b.Value, a.Size);
        } else {
          RegisterMemory(seg, B(kMov), true);
        }
        break;
      case Class::Xchg:
        // Exchange has no direction either, so a register written first goes into the reg field
        // and a memory operand written first is swapped into r/m.
        if (a.Kind == kRegister && IsRm(b))
          RegisterForm(seg, B(kXchg), a, b);
        else
          RegisterMemory(seg, B(kXchg), false);
        break;
      case Class::LoadAddress:
        // The memory operand's size is not compared, since these instructions use its address or a
        // far pointer there. GroupForm is used because the opcode must not receive a width bit.
        if (a.Kind != kRegister || a.Size != 2 || b.Kind != kMemory) throw CException(kRefused);
        GroupForm(seg, in.Opcode, b, unsigned(a.Reg));
        break;
      case Class::In:
      case Class::Out: {
        const bool in_ = in.Kind == Class::In;
        // IN and OUT mirror each other, so the operands are renamed by role and checked once.
        CCpu8086Operand& acc = in_ ? a : b;
        CCpu8086Operand& port = in_ ? b : a;
        // Register 0 is al or ax, and its size sets the width bit; the size of the port operand
        // plays no part in that.
        if (acc.Kind != kRegister || acc.Reg != 0) throw CException(kRefused);
        const unsigned w = unsigned(acc.Size >> 1);
        if (port.Kind == kImmediate) {
          f.Add((in_ ? B(kInImm) : B(kOutImm)) | w);
          Put(seg, f, nullptr, port.Value, 1);
        } else if (port.Kind == kRegister && port.Size == 2 && port.Reg == 2) {
          f.Add((in_ ? B(kInDx) : B(kOutDx)) | w);
          Put(seg, f, nullptr, nullptr, 0);
        } else {
          throw CException(kRefused);
        }
        break;
      }
      case Class::Unary: {
        // For "shl ax,cl" the base D0 gains 2 for the CL count and 1 for the word, giving D3, and
        // ModRM is E0.
        if (!IsRm(a)) throw CException(kRefused);
        NeedWidth(a);
        // NEG and NOT are F6 with their reg field; shifts D0, or D2 when the count is CL.
        GroupForm(seg, in.Opcode | (in.CountCl ? 2u : 0u) | unsigned(a.Size >> 1), a, in.AltOpcode);
        break;
      }
      case Class::MulDiv:
        if (!IsRm(a)) throw CException(kRefused);
        // Registers arrive with size 1 or 2, so only memory can lack a width.
        if (a.Kind == kMemory) NeedWidth(a);
        GroupForm(seg, in.Opcode | unsigned(a.Size >> 1), a, in.AltOpcode);
        break;
      case Class::IncDec:
        // Word registers have a one-byte form with the number added to the opcode. Byte registers
        // and memory go through the group form, so "dec bh" is FE CF.
        if (a.Kind == kRegister && a.Size == 2) {
          f.Add((in.AltOpcode ? B(kDecReg) : B(kIncReg)) + unsigned(a.Reg));
          Put(seg, f, nullptr, nullptr, 0);
          break;
        }
        if (!IsRm(a)) throw CException(kRefused);
        NeedWidth(a);
        GroupForm(seg, in.Opcode | unsigned(a.Size >> 1), a, in.AltOpcode);
        break;
      case Class::Stack:
        if (a.Kind == kRegister && a.Size == 2) {
          f.Add((in.Opcode ? B(kPopReg) : B(kPushReg)) + unsigned(a.Reg));
          Put(seg, f, nullptr, nullptr, 0);
        } else if (a.Kind == kMemory && (a.Size == 0 || a.Size == 2)) {
          const cpu8086::Encoding& e = in.Opcode ? kPopRm : kPushRm;
          GroupForm(seg, B(e), a, unsigned(e.Reg));
        } else {
          throw CException(kRefused);
        }
        break;
      case Class::Jump:
        // A number, or an address without a data size such as a code label, is jumped to directly.
        // A sized variable or a bracketed number falls through to the indirect form, which reads
        // the target from memory.
        if (a.Kind == kImmediate || (a.Kind == kMemory && a.Mod == 0 && a.Rm == 6 && a.Size == 0 && a.Value &&
                                     a.Value->Root() && a.Value->Root()->Kind() == kKindAddress)) {
          f.Add(in.Opcode ? B(kCallRel) : B(kJmpRel));
          // The displacement counts from the end of the instruction, 3 bytes long, so a jump to
          // the next statement gets 0.
          a.Value->MakeRelative(seg, 3);
          // The target goes in as the immediate and no r/m operand is passed, so a label's own
          // DispBytes does not add a second address.
          Put(seg, f, nullptr, a.Value, 2);
        } else if (a.Kind == kMemory) {
          const cpu8086::Encoding& e = in.Opcode ? kCallRm : kJmpRm;
          GroupForm(seg, B(e), a, unsigned(e.Reg));
        } else {
          throw CException(kRefused);
        }
        break;
      case Class::Ret:
        if (a.Kind == kNone) {
          f.Add(B(kRet));
          Put(seg, f, nullptr, nullptr, 0);
        } else if (a.Kind == kImmediate) {
          f.Add(B(kRetN));
          // The operand is a 16-bit count: "ret 4" is C2 04 00.
          Put(seg, f, nullptr, a.Value, 2);
        } else {
          throw CException(kRefused);
        }
        break;
      case Class::Int:
        if (a.Kind != kImmediate) throw CException(kRefused);
        f.Add(B(kInt));
        Put(seg, f, nullptr, a.Value, 1);
        break;
      case Class::Short:
        if (a.Kind == kImmediate || (a.Kind == kMemory && a.Mod == 0 && a.Value)) {
          f.Add(in.Opcode);
          a.Value->MakeRelative(seg, 2);
          seg->ReserveLine(in.Line, 2);
          seg->CurrentBlock()->Append(f.b, 1);
          // Put is not used here because ByteField would let 128 to 255 through, and the processor
          // reads those as backward jumps. After the 2-byte instruction 127 is the farthest
          // forward distance.
          seg->CurrentBlock()->AppendField(a.Value, new CRangeField(kRelocationRange, -128, 127, 1, 8, 0), 0, 1);
          a.Value = nullptr;
        } else {
          throw CException(kRefused);
        }
        break;
    }
    Drop();
  }
};

CAsmParser* CreateCpu8086Assembler(CSourceJob* job) { return new CCpu8086Assembler(job); }

// Fills the description through which the engine reaches this back end. The callbacks depend on
// each other: SetUpMemories creates the code memory that CreateAssembler's object starts in, and
// PredefineNames fills the register tables its actions read.
void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpu8086_grammar::kConstantNames, cpu8086_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateCpu8086Assembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpCpu8086Memories;
  b.PredefineSymbols = PredefineCpu8086Symbols;
  b.PredefineNames = PredefineCpu8086Names;
  b.Revision = EngineRevision::kCpu8086;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
