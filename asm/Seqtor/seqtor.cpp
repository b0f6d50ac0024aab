// AsmSeqtor: the assembler engine with the Seqtor back end. An instruction is a header word
// (opcode, operand count, an indexed bit per operand) followed by its operands' words; data
// are variables declared into five areas of the bit-addressed data memory, and every constant
// an instruction uses is stored bit by bit in a sixth area, "%CONST".
#include <array>
#include <string>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/expression.h"
#include "asm/engine/literals.h"
#include "asm/engine/module.h"
#include "asm/engine/operand_field.h"
#include "asm/engine/tolm_exception.h"
#include "seqtor/formsSeqtor.h"
#include "seqtor_grammar.h"

namespace {

using namespace Tolm;

// Turns the parser's numbered actions into Seqtor code words and data areas. Declaration actions
// define symbols in their area; operand actions fill up to three slots, and a form action closes
// the instruction by emitting the header and the words of those slots. Names, integers and
// expressions arrive on the base parser's stacks, so operand actions have to come before the form
// that uses them. Thread actions pair a start label with an end label that the post-link step
// reads. InitBackEnd registers the assembler, its memories and its grammar with the engine.
constexpr std::uint32_t kArrayKind = 14;

class CSeqtorAssembler : public CAssembler {
 public:
  explicit CSeqtorAssembler(CSourceJob* job) : CAssembler(job) {
    StartInCodeMemory(job->Memories().Find("CODE"));
    CMemorySpace* data = job->Memories().Find("DATA");
    regs_ = CreateSegment("#REGS", -1, -1, data);
    in_ = CreateSegment("#IN", -1, -1, data);
    out_ = CreateSegment("#OUT", -1, -1, data);
    bits_ = CreateSegment("#BI", -1, -1, data);
    arrays_ = CreateSegment("#ARR", -1, -1, data);
    const_ = CreateSegment("%CONST", -1, -1, data);
    job->Symbols().DefineAt("CF", -1, -1, data->DefaultSegment(), 0, 1);
    SetCurrentSegment(job->Memories().Find("CODE")->DefaultSegment());
  }

  void Action(int action) override {
    using namespace seqtor_grammar;
    switch (action) {
      case V_REG1: Declare(regs_, false); break;
      case V_REG: Declare(regs_, true); break;
      case V_IN: Declare(in_, true); break;
      case V_OUT: Declare(out_, true); break;
      case V_BIT: Declare(bits_, true); break;
      case V_ARRAY: DeclareArray(); break;
      case T_START: ThreadStart(); break;
      case T_END: ThreadEnd(); break;
      case O_VAR: SlotVariable(); break;
      case O_SELECT: SlotSelect(); break;
      case O_INDEX: SlotIndex(); break;
      case O_SIZE: Slot().size = PopNumber(); break;
      case O_NEGATE: Slot().negate = true; break;
      case O_CONST: Slot().text = PopText(); break;
      case O_NEXT:
      case 87:
      case 94: slot_++; break;
      case O_SIZE13: slots_[0].size = slots_[2].size; break;
      case 88: {  // a shift by a variable: count opcodes 17..32 become 56..71
        if (Ints().Count() >= 2) {
          Ints().Pop();
          Ints()[0] += 39;
        }
        break;
      }
      case F_NONE: Form(""); break;
      case F_V: Form("V"); break;
      case F_E: Form("E"); break;
      case F_VV: Form("VV"); break;
      case F_VC: Form("VC"); break;
      case F_CV: Form("CV"); break;
      case F_VN: Form("VN"); break;
      case F_VE: Form("VE"); break;
      case F_VVV: Form("VVV"); break;
      case F_VVN: Form("VVN"); break;
      case F_VVE: Form("VVE"); break;
      case F_VCV: Form("VCV"); break;
      case F_VNV: Form("VNV"); break;
      case F_VCE: Form("VCE"); break;
      // clang-format off
      case F_CVV: slots_[0].size = slots_[1].size; Form("CVV"); break;
      case F_CVE: slots_[0].size = slots_[1].size; Form("CVE"); break;
      case F_CCV: slots_[0].size = slots_[2].size; Form("CCV"); break;
      // clang-format on
      default: break;
    }
  }

  void OnParsed() override {
    if (thread_) throw CPosException("Thread definition should be terminated", GetLine(), GetColumn());
  }

 private:
  // One operand as it is collected. When indexed is set, a null index means that the index is the
  // constant in text, otherwise index is the variable that holds it. The slots outlive the
  // instruction: Form clears indexed, negate and slot 0's size, while the other values stay until
  // an operand action overwrites them.
  struct CSlot {
    std::int32_t size = 0;
    CSymbol* variable = nullptr;
    std::int32_t offset = 0;
    bool negate = false;
    std::string text;
    bool indexed = false;
    CSymbol* index = nullptr;
  };

  CSlot& Slot() { return slots_[slot_ < 3 ? slot_ : 2]; }
  std::string PopText() {
    std::string t = Names().TopName();
    Names().Pop();
    return t;
  }
  std::int32_t PopNumber() { return StringToNumber(PopText().c_str()); }

  // The size lies above the name on the stack and is popped first. The location is read before
  // Reserve moves it, so after "reg a 8" a following "reg b 8" starts 8 bits further on. top
  // refers to the stack's entry and must not be used after Pop.
  void Declare(CSegment* area, bool sized) {
    std::uint32_t n = sized ? std::uint32_t(PopNumber()) : 1;
    const auto& top = Names().Top();
    CSymbol* s = Job()->Symbols().DefineAt(top.text.c_str(), top.line, top.column, area, area->GetLocation(), n);
    Names().Pop();
    pendingLabel_ = s;
    area->Reserve(n);
  }

  void DeclareArray() {
    // The last number written is popped first: "array tab 5, 4" gives s = 4 bits per element and c
    // = 5 elements, 20 bits in all.
    std::uint32_t s = std::uint32_t(PopNumber()), c = std::uint32_t(PopNumber());
    const auto& top = Names().Top();
    CTypeTable& types = Job()->Types();
    esi::CTypeInfo* element = types.AddType(2, "unsigned", s);
    esi::CComplexTypeInfo* complex = types.AddComplexType(c, element);
    CSymbol* sym =
        Job()->Symbols().DefineAt(top.text.c_str(), top.line, top.column, arrays_, arrays_->GetLocation(), s * c);
    Names().Pop();
    pendingLabel_ = sym;
    arrays_->Reserve(s * c);
    sym->SetType(types.AddArrayType(complex, "unsigned[]"));
  }

  static esi::CTypeInfo* ArrayType(CSymbol* s) {
    esi::CTypeInfo* t = s ? s->Rec()->TypeInfo : nullptr;
    return t && t->Kind == kArrayKind ? t : nullptr;
  }
  static std::int32_t ElementSize(esi::CTypeInfo* array) {
    return array->Complex && array->Complex->Element ? std::int32_t(array->Complex->Element->Size) : 0;
  }

  void SlotVariable() {
    const auto& top = Names().Top();
    CSymbol* s = Job()->Symbols().Find(top.text.c_str());
    if (!s) throw CPosException(CString(GetMessageText(Msg::UndefinedSymbol)) + " '" + top.text.c_str() + "'", top.line, top.column);
    Names().Pop();
    CSlot& k = Slot();
    // offset, index and indexed are reset because the slot may still hold an earlier operand. For
    // an array the size set here is the whole array's; SlotSelect or SlotIndex replaces it with
    // the element's.
    k.variable = s;
    k.size = std::int32_t(s->Rec()->Count);
    k.offset = 0;
    k.indexed = false;
    k.index = nullptr;
  }

  void SlotSelect() {
    // Brackets mean two things. On an array, "tab[2]" keeps the 2 as text for EmitVariable to
    // store as a constant; on a plain variable, "v[3]" becomes one bit at offset 3, with no index
    // words.
    CSlot& k = Slot();
    if (esi::CTypeInfo* array = ArrayType(k.variable)) {
      k.indexed = true;
      k.size = ElementSize(array);
      k.index = nullptr;
      k.text = PopText();
    } else {
      k.size = 1;
      k.offset = PopNumber();
    }
  }

  void SlotIndex() {
    const auto& top = Names().Top();
    CSlot& k = Slot();
    CSymbol* s = Job()->Symbols().Find(top.text.c_str());
    esi::CTypeInfo* array = ArrayType(k.variable);
    if (!s || !array)
      throw CPosException(CString(GetMessageText(Msg::InvalidParameter)) + " '" + top.text.c_str() + "'", top.line, top.column);
    Names().Pop();
    k.indexed = true;
    k.index = s;
    k.size = ElementSize(array);
  }

  // Words of one operand kind: V a variable (two, four when indexed), C a constant (two),
  // N a number and E an expression (one each).
  std::uint32_t Words(char kind, int k) const {
    if (kind == 'V') return slots_[k].indexed ? 4 : 2;
    return kind == 'C' ? 2 : 1;
  }

  // Emits the instruction's header and then its operand words in the order of the letters.
  // Example: "mov arr[2], v" has the form VV with the first operand indexed, so it takes 1 + 4 + 2
  // = 7 words, and its header is the opcode with 0x1E << 24 and bit 29 set.
  void Form(const char* operands) {
    const std::uint32_t opcode = Ints().Count() ? std::uint32_t(Ints().At(0)) : 0;
    const std::uint32_t n = std::uint32_t(std::char_traits<char>::length(operands));
    // The words reserved are the words the form appends, so the location counter and the
    // code agree for every form.
    std::uint32_t units = 1;
    for (std::uint32_t k = 0; k < n; k++) units += Words(operands[k], int(k));
    // A leading constant has no width of its own unless one was written, so it takes the second
    // operand's: in "mov #5, a" with an 8-bit a, the 5 is stored in 8 bits.
    if (slots_[0].size == 0) slots_[0].size = slots_[1].size;
    std::uint32_t header = opcode | ((n | 0x1C) << 24);
    for (std::uint32_t k = 0; k < n; k++)
      if (operands[k] == 'V' && slots_[k].indexed) header |= 1u << (29 + k);
    CSegment* seg = CurrentSegment();
    seg->ReserveLine(GetLine(), units);
    seg->CurrentBlock()->AppendBits(header, 1);
    slot_ = 0;
    for (std::uint32_t k = 0; k < n; k++) {
      switch (operands[k]) {
        case 'V': EmitVariable(seg); break;
        // clang-format off
        case 'C': EmitConstant(seg, std::uint32_t(slots_[0].size), slots_[slot_].text, slots_[slot_].negate); slot_++; break;
        case 'N': seg->CurrentBlock()->AppendBits(std::uint32_t(StringToNumber(slots_[slot_].text.c_str())), 1); slot_++; break;
        // clang-format on
        default: EmitExpression(seg); break;
      }
    }
    for (CSlot& k : slots_) k.indexed = false, k.negate = false;
    slot_ = 0;
    // A size left here would look like an explicit width to the next instruction and stop it from
    // taking slot 1's.
    slots_[0].size = 0;
  }

  void EmitVariable(CSegment* seg) {
    CSlot& k = slots_[slot_];
    CSegmentBlock* b = seg->CurrentBlock();
    b->AppendWithRelocation(k.variable->Slot(), std::uint32_t(k.offset), 1);
    b->AppendBits(std::uint32_t(k.size), 1);
    if (k.indexed && k.index) {
      b->AppendWithRelocation(k.index->Slot(), 0, 1);
      b->AppendBits(k.index->Rec()->Count, 1);
    } else if (k.indexed) {
      // An index constant gets just enough bits to number the elements: a 20-bit array of 4-bit
      // elements has 5, and 1, 2 and 4 are too small while 8 is enough, so 3 bits. The 64-bit
      // shift keeps the comparison valid for counts near the top of the signed range.
      std::int32_t e = k.size ? std::int32_t(k.variable->Rec()->Count) / k.size : 0;
      std::uint32_t bits = 0;
      while (e > 1 && (std::int64_t(1) << bits) < e) bits++;
      EmitConstant(seg, bits, k.text, false);
    }
    slot_++;
  }

  // The constant's bits go into "%CONST", one unit per bit, lowest first; the instruction gets
  // its address (relocated) and its width.
  void EmitConstant(CSegment* seg, std::uint32_t bits, const std::string& text, bool negate) {
    std::vector<std::uint8_t> bytes = ParseDataConstant(text.c_str(), (bits + 7) / 8);
    if (negate && !bytes.empty()) NegateBytes(bytes.data(), bits);
    // The record is made before Advance, so it names the constant's lowest bit. Equal constants
    // are not shared; each use adds its own bits. The value 3 in 8 bits is appended as 1, 1, 0, 0,
    // 0, 0, 0, 0.
    CValueSlot* record = const_->NewValueRecord(const_->GetLocation());
    seg->CurrentBlock()->AppendWithRelocation(record, 0, 1);
    seg->CurrentBlock()->AppendBits(bits, 1);
    const_->Advance(bits);
    for (std::uint32_t i = 0; i < bits; i++) const_->CurrentBlock()->AppendBits((bytes[i / 8] >> (i % 8)) & 1u, 1);
  }

  // Unlike the other emitters it leaves slot_ alone, which holds because E is the last letter in
  // the forms that use it. The value comes from the parser's expression queue, not from a slot.
  void EmitExpression(CSegment* seg) {
    CExpression* e = TakeExpression();
    seg->CurrentBlock()->AppendField(e, new COperandField(4, 32, 0), 0, 1);
  }

  // Threads do not nest, so thread_ is both the open-thread flag and the symbol ThreadEnd needs.
  // Word0 = 1 marks the start label for the post-link step, as 2 marks the end.
  void ThreadStart() {
    if (thread_) throw CPosException("Thread definition not terminated", GetLine(), GetColumn());
    const auto& top = Names().Top();
    CSegment* seg = CurrentSegment();
    CSymbol* s = Job()->Symbols().DefineAt(top.text.c_str(), top.line, top.column, seg, seg->GetLocation(), 0);
    Names().Pop();
    s->MarkThreadLabel();
    s->Extra().Word0 = 1;
    thread_ = s;
    pendingLabel_ = s;
  }

  // The thread ends with TRET of its own id (its start address): the interpreter stops the
  // thread there. The end label follows it.
  void ThreadEnd() {
    if (!thread_) throw CPosException("Thread definition not started", GetLine(), GetColumn());
    CSegment* seg = CurrentSegment();
    // The two words are reserved before the end label is defined, so the label lies behind them.
    // With a thread that starts at word 17 and holds one 3-word instruction, TRET is at 20, its id
    // at 21 and the end label at 22.
    seg->ReserveLine(GetLine(), 2);
    seg->CurrentBlock()->AppendBits(seqtor::opTret | ((1u | 0x1C) << 24), 1);
    seg->CurrentBlock()->AppendWithRelocation(thread_->Slot(), 0, 1);
    std::string end = std::string(thread_->Name().c_str()) + "$end";
    CSymbol* e = Job()->Symbols().DefineAt(end.c_str(), GetLine(), GetColumn(), seg, seg->GetLocation(), 0);
    e->MarkThreadLabel();
    e->Extra().Word0 = 2;
    thread_ = nullptr;
  }

  CSegment* const_ = nullptr;
  CSegment* regs_ = nullptr;
  CSegment* in_ = nullptr;
  CSegment* out_ = nullptr;
  CSegment* bits_ = nullptr;
  CSegment* arrays_ = nullptr;
  CSymbol* thread_ = nullptr;
  std::array<CSlot, 3> slots_{};
  int slot_ = 0;
};

CAsmParser* CreateSeqtorAssembler(CSourceJob* job) { return new CSeqtorAssembler(job); }

void SetUpSeqtorMemories(CMemoryTable* table) {
  table->Add(new CMemorySpace("CODE", "%DefaultCodeMemory", 0, 0xFFFFFFFFu, 0, 32, true));
  table->Add(new CMemorySpace("DATA", "%DefaultDataMemory", 1, 0xFFFFFFFFu, 1, 1, false));
}

// "CF" (the carry flag, data bit 0) is defined by the assembler's constructor, which has the
// data memory at hand.
void PredefineSeqtorSymbols(CSymbolList*) {}

void PredefineSeqtorNames(CProcessorNames* names) { names->AddRegister("pc", 1, 8); }

void InitBackEnd() {
  // The parser looks up token numbers and error details in this shared record as it works, so it
  // has to be filled before a source is parsed.
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, seqtor_grammar::kConstantNames, seqtor_grammar::kConstantValues);
  SetCommonBackEndTokens(b);
  b.CreateAssembler = CreateSeqtorAssembler;
  b.ParseNumber = nullptr;
  b.SetUpMemories = SetUpSeqtorMemories;
  b.PredefineSymbols = PredefineSeqtorSymbols;
  b.PredefineNames = PredefineSeqtorNames;
  b.Revision = EngineRevision::kSeqtor;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
