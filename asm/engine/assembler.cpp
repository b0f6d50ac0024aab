// Segment directives, data definitions and the actions that every back end shares.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/literals.h"
#include "asm/engine/tolm_exception.h"

namespace Tolm {

// Prepares the dispatch that OnAction uses. Each grammar numbers its actions itself, so the back
// end's action names are matched against the shared names once, and the handlers are stored under
// the back end's own numbers. The job may be null; then no memory directive is entered and only
// the shared actions are known.
CAssembler::CAssembler(CSourceJob* job) : CAsmParser(job) {
  const CBackEndInfo& b = BackEnd();
  const auto& known = SharedActions();
  for (std::size_t i = 0; i < b.ActionCount; ++i) {
    const int number = b.ActionNumbers[i];
    // Action numbers are small; a constant outside them is no action the analyser calls.
    if (number < 0 || number > 0xFFFF) continue;
    const std::size_t n = static_cast<std::size_t>(number);
    const char* name = b.ActionNames[i];
    bool found = false;
    for (const SharedActionName& k : known) {
      if (std::strcmp(k.name, name) != 0) continue;
      // The table grows only as far as the highest number used: number 37 makes 38 entries.
      // Entries between known numbers stay empty, which is why OnAction tests the entry as well as
      // the size.
      if (shared_.size() <= n) shared_.resize(n + 1);
      shared_[n] = k.run;
      found = true;
      break;
    }
    // D_MEM_CODE, D_SEG_DATA, ...: a memory of this job by its name; a name that is no
    // memory stays with the back end.
    const bool select = std::strncmp(name, "D_MEM_", 6) == 0, segment = std::strncmp(name, "D_SEG_", 6) == 0;
    // A shared name wins over a memory name. D_MEM_NONE therefore ends here and is never looked up
    // as a memory called NONE.
    if (found || (!select && !segment)) continue;
    // Both prefixes are six characters long, so name + 6 is the bare memory name: D_SEG_DATA gives
    // DATA. The back end's memories must already be in the job's table when the assembler is
    // constructed.
    if (CMemorySpace* space = job ? job->Memories().Find(name + 6) : nullptr) {
      if (memoryActions_.size() <= n) memoryActions_.resize(n + 1);
      memoryActions_[n] = {space, segment};
    }
  }
}

// The list is built on the first call and kept for the life of the process, so it must hold
// nothing that belongs to one job. The handlers get the assembler as their argument and read the
// back end's record only when they run.
const std::vector<CAssembler::SharedActionName>& CAssembler::SharedActions() {
  // Defined inside a member so that the entries may call the protected handlers.
  static const std::vector<SharedActionName> kActions = {
      {"A_LABEL", [](CAssembler& a) { a.ActLabel(); }},
      {"A_LABEL_TYPE", [](CAssembler& a) { a.ActLabelType(); }},
      {"A_END", [](CAssembler& a) { a.ResetStatement(); }},
      {"A_SELECT_SEGMENT", [](CAssembler& a) { a.SelectSegment(); }},
      {"A_DEFINE_SEGMENT", [](CAssembler& a) { a.DefineSegment(); }},
      {"A_ORG", [](CAssembler& a) { a.DoOrg(); }},
      {"A_DEFINE_LABEL", [](CAssembler& a) { a.DefineLabel(); }},
      {"A_EXTERNALS", [](CAssembler& a) { a.DeclareExternals(); }},
      {"A_PUBLICS", [](CAssembler& a) { a.DeclarePublics(); }},
      {"A_END_SOURCE", [](CAssembler& a) { a.EndSource(); }},
      {"A_MODULE_NAME", [](CAssembler& a) { a.ActModuleName(); }},
      {"A_LINE", [](CAssembler& a) { a.ActLine(); }},
      {"A_DUP", [](CAssembler& a) { a.ActRepeat(); }},
      {"A_STRING", [](CAssembler& a) { a.ActString(); }},
      {"D_MEM_NONE", [](CAssembler& a) { a.SetCurrentMemory(nullptr); }},
      // Expressions.
      {"A_EX_INT", [](CAssembler& a) { a.ActIntConstant(); }},
      {"A_EX_NUMBER", [](CAssembler& a) { a.ActNumber(); }},
      {"A_EX_CHAR", [](CAssembler& a) { a.ActChar(); }},
      {"A_EX_SYMBOL", [](CAssembler& a) { a.ActSymbol(); }},
      {"A_EX_LOCATION", [](CAssembler& a) { a.ActLocation(); }},
      {"A_EX_OPEN", [](CAssembler& a) { a.ActOpen(); }},
      {"A_EX_CLOSE", [](CAssembler& a) { a.ActClose(); }},
      {"A_EX_END", [](CAssembler& a) { a.ActEndExpression(); }},
      {"A_NEG", [](CAssembler& a) { a.ActUnary(OpNegate); }},
      {"A_POS", [](CAssembler& a) { a.ActUnary(OpPlus); }},
      {"A_NOT", [](CAssembler& a) { a.ActUnary(OpNot); }},
      {"A_LOW", [](CAssembler& a) { a.ActUnary(OpLow); }},
      {"A_HIGH", [](CAssembler& a) { a.ActUnary(OpHigh); }},
      {"A_ADD", [](CAssembler& a) { a.ActBinary(OpAdd); }},
      {"A_SUB", [](CAssembler& a) { a.ActBinary(OpSubtract); }},
      {"A_MUL", [](CAssembler& a) { a.ActBinary(OpMultiply); }},
      {"A_DIV", [](CAssembler& a) { a.ActBinary(OpDivide); }},
      {"A_MOD", [](CAssembler& a) { a.ActBinary(OpModulo); }},
      {"A_SHL", [](CAssembler& a) { a.ActBinary(OpShiftLeft); }},
      {"A_SHR", [](CAssembler& a) { a.ActBinary(OpShiftRight); }},
      {"A_AND", [](CAssembler& a) { a.ActBinary(OpAnd); }},
      {"A_OR", [](CAssembler& a) { a.ActBinary(OpOr); }},
      {"A_XOR", [](CAssembler& a) { a.ActBinary(OpXor); }},
      {"A_LT", [](CAssembler& a) { a.ActBinary(OpLess); }},
      {"A_GT", [](CAssembler& a) { a.ActBinary(OpGreater); }},
      {"A_LE", [](CAssembler& a) { a.ActBinary(OpLessEqual); }},
      {"A_GE", [](CAssembler& a) { a.ActBinary(OpGreaterEqual); }},
      {"A_EQ", [](CAssembler& a) { a.ActBinary(OpEqual); }},
      {"A_NE", [](CAssembler& a) { a.ActBinary(OpNotEqual); }},
      // Debug declarations.
      {"D_VAR", [](CAssembler& a) { a.ActAddVariable(9); }},
      {"D_COND", [](CAssembler& a) { a.ActAddVariable(5); }},
      {"D_ACT", [](CAssembler& a) { a.ActAddVariable(25); }},
      {"D_SETVAR", [](CAssembler& a) { a.ActAddVariable(21); }},
      {"D_WATCH", [](CAssembler& a) { a.ActOpenGroup(5); }},
      {"D_BREAK", [](CAssembler& a) { a.ActOpenGroup(17); }},
      {"D_TRACE", [](CAssembler& a) { a.ActOpenGroup(13); }},
      {"D_PC", [](CAssembler& a) { a.ActPcGroup(a.Job()->Names().FindRegister("pc")); }},
      {"D_COUNT", [](CAssembler& a) { a.ActCount(); }},
      {"D_T32", [](CAssembler& a) { a.ActModifier(32); }},
      {"D_T64", [](CAssembler& a) { a.ActModifier(64); }},
      {"D_T128", [](CAssembler& a) { a.ActModifier(128); }},
      {"D_T192", [](CAssembler& a) { a.ActModifier(192); }},
      {"D_T96", [](CAssembler& a) { a.ActModifier(96); }},
      {"D_T160", [](CAssembler& a) { a.ActModifier(160); }},
      {"D_NEG", [](CAssembler& a) { a.ActSecondFlag(); }},
      {"D_INIT_NUM", [](CAssembler& a) { a.ActInitNumber(); }},
      {"D_INIT_FLOAT", [](CAssembler& a) { a.ActInitFloat(); }},
      {"D_INIT_CHAR", [](CAssembler& a) { a.ActInitChar(); }},
      {"D_INIT_NAME", [](CAssembler& a) { a.ActInitValue(); }},
      {"D_BIND_REG", [](CAssembler& a) { a.ActBoundVariable(NameKind::kRegister); }},
      {"D_BIND_PIN", [](CAssembler& a) { a.ActBoundVariable(NameKind::kPin); }},
      {"D_BIND_FLAG", [](CAssembler& a) { a.ActBoundVariable(NameKind::kFlag); }},
      {"D_BIND_BIT", [](CAssembler& a) { a.ActBoundVariable(NameKind::kBit); }},
      {"D_BIND_MEM", [](CAssembler& a) { a.ActNamedVariable(); }},
      {"D_BIND_SYM", [](CAssembler& a) { a.ActSymbolVariable(); }},
      {"D_FIRST_BIT", [](CAssembler& a) { a.ActFirstBit(); }},
      {"D_ADD_FIRST", [](CAssembler& a) { a.ActAddFirst(); }},
      {"D_TOTAL_BITS", [](CAssembler& a) { a.ActTotalBits(); }},
      {"D_LINES", [](CAssembler& a) { a.ActGroupLines(BackEnd().DebugLinesInCode); }},
  };
  return kActions;
}

// Runs one grammar action: first the shared handler, then a memory directive, and otherwise the
// back end's Action. Handlers report trouble by throwing; the exception is turned into a reported
// error here, and the statement's partial state is dropped so that no operands are left behind.
void CAssembler::OnAction(int action) {
  try {
    const std::size_t n = static_cast<std::size_t>(action);
    // The sign is tested as well as the size because a negative number becomes a huge index after
    // the cast. Such a number falls through to the back end.
    if (action >= 0 && n < shared_.size() && shared_[n]) {
      shared_[n](*this);
    } else if (action >= 0 && n < memoryActions_.size() && memoryActions_[n].space) {
      // A D_SEG_ directive changes the segment that receives output and may take an address. A
      // D_MEM_ directive only sets the memory that later declarations refer to.
      if (memoryActions_[n].segment)
        SetSegmentAddress(memoryActions_[n].space);
      else
        SetCurrentMemory(memoryActions_[n].space);
    } else {
      Action(action);
    }
  } catch (const CPosException& e) {
    // This exception carries the position of the offending name or operand. The handler below has
    // only a text and falls back on the parser's current position.
    ReportError(e.Line(), e.Column(), e.Text());
    ResetStatement();
  } catch (const CException& e) {
    ReportError(GetLine(), GetColumn(), e.Text());
    ResetStatement();
  }
  // The first statement with an error ends the assembly of the source.
  if (errors_ > 0) StopAnalyzer();
}

void CAssembler::ResetStatement() { CAsmParser::ResetStatement(); }

// Gives the source its starting segment, so code can be written before any segment directive. With
// a null memory both fields stay null and GetCodeSegment throws on every call.
void CAssembler::StartInCodeMemory(CMemorySpace* code) {
  codeMemory_ = code;
  segment_ = code ? code->DefaultSegment() : nullptr;
}

// Returns the current segment only if it lies in the code memory. Instruction emitters go through
// here, so an instruction in a data segment becomes an error and not output.
CSegment* CAssembler::GetCodeSegment() {
  if (segment_ && codeMemory_ && segment_->Space() == codeMemory_) return segment_;
  throw CPosException(CString("CODE ") + GetMessageText(Msg::SegmentExpected), GetLine(), GetColumn());
}

// Switches to the default segment of the memory, not to the segment last used in it. The address
// is optional.
void CAssembler::SetSegmentAddress(CMemorySpace* space) {
  if (!space) throw CPosException(CString("CODE ") + GetMessageText(Msg::SegmentExpected), GetLine(), GetColumn());
  segment_ = space->DefaultSegment();
  // Without an expression no new block is started. With one, the value must be a constant, and the
  // segment's name goes into the error text if it is not.
  if (!exprs_.empty()) {
    const std::int32_t v = TakeConstant(CString(GetMessageText(Msg::UndefinedArgumentOf)) + " '" + segment_->GetName() + "'");
    segment_->StartBlock(static_cast<std::uint32_t>(v));
  }
}

// Creates a named segment and enters it in both the name index and the symbol list. SelectSegment
// finds it through the index, and expressions can refer to it as a symbol, so the two entries must
// be made together.
CSegment* CAssembler::CreateSegment(const char* name, int line, int column, CMemorySpace* space) {
  CMemoryTable& table = job_->Memories();
  // The search covers the whole memory table, so two memories cannot each have a segment of the
  // same name.
  if (table.FindSegment(name)) throw CStrException(CString(name) + " : " + GetMessageText(Msg::AlreadyDefined));
  // The kSeqtor revision keeps data for every named segment, even in a memory that holds none.
  const bool data = space->HoldsData() || BackEnd().Revision == EngineRevision::kSeqtor;
  CSegment* s = space->CreateSegment(CString(name), data);
  table.segmentIndex_[std::string(name)] = s;
  job_->Symbols().DefineSegmentSymbol(s, line, column);
  return s;
}

// Needs a memory chosen beforehand by a D_MEM_ directive; without one the error points at the
// segment's name. The new segment becomes the current one at once.
void CAssembler::DefineSegment() {
  const auto& top = names_.Top();
  if (!memory_) throw CPosException(CString(GetMessageText(Msg::UndefinedArgumentOf)) + " 'segment'", top.line, top.column);
  // The text and position are copied because top refers into the name stack, and the entry is gone
  // after Pop.
  const std::string name = top.text;
  const int line = top.line, column = top.column;
  names_.Pop();
  segment_ = CreateSegment(name.c_str(), line, column, memory_);
}

// Selects a segment that must already exist; an unknown name is an error and does not create one.
void CAssembler::SelectSegment() {
  const std::string name = names_.TopName();
  names_.Pop();
  CSegment* s = job_->Memories().FindSegment(name.c_str());
  if (!s) throw CPosException(CString("SEGMENT '") + name.c_str() + "'" + GetMessageText(Msg::Undefined), GetLine(), GetColumn());
  segment_ = s;
}

// Starts a block at a constant address in whichever segment is current, code or data.
void CAssembler::DoOrg() {
  if (!segment_) throw CPosException(CString("CODE ") + GetMessageText(Msg::SegmentExpected), GetLine(), GetColumn());
  const std::int32_t v = TakeConstant(CString(GetMessageText(Msg::UndefinedArgumentOf)) + " 'org'");
  segment_->StartBlock(static_cast<std::uint32_t>(v));
}

// Empties the name stack, so one directive can declare a whole list. The names are handled from
// the last to the first, each with its own position and the memory now selected, which may be
// null.
void CAssembler::DeclareExternals() {
  while (!names_.Empty()) {
    const auto& top = names_.Top();
    job_->Symbols().External(top.text.c_str(), top.line, top.column, memory_);
    names_.Pop();
  }
}

void CAssembler::DeclarePublics() {
  while (!names_.Empty()) {
    const auto& top = names_.Top();
    job_->Symbols().Public(top.text.c_str(), top.line, top.column);
    names_.Pop();
  }
}

// Defines a symbol by an expression and not by a place in a segment, as ActLabel does. A missing
// expression is reported at the name, whose entry is copied because it is popped first.
void CAssembler::DefineLabel() {
  const auto top = names_.Top();
  names_.Pop();
  CSymbol* s = job_->Symbols().Define(top.text.c_str(), top.line, top.column);
  CExpression* e = TakeExpression();
  if (!e) throw CPosException(GetMessageText(Msg::InvalidExpression), top.line, top.column);
  s->DefineByExpression(memory_, e);
}

// Reserves space without writing data. The caller lists the memories that its directive may use; a
// missing segment fails the same test as a wrong memory.
void CAssembler::ReserveUnits(std::initializer_list<const CMemorySpace*> allowed, const char* directive) {
  CSegment* seg = CurrentSegment();
  const CMemorySpace* m = seg ? seg->Space() : nullptr;
  if (m == nullptr || std::find(allowed.begin(), allowed.end(), m) == allowed.end())
    throw CPosException(CString(GetMessageText(Msg::VariableDeclarationIn)) + " " + (seg ? seg->GetName() : CString("")), GetLine(),
                        GetColumn());
  const std::int32_t n = TakeConstant(CString(GetMessageText(Msg::UndefinedArgumentOf)) + " '" + directive + "'");
  // The label must take the location before Reserve is called, so that it names the start of the
  // reserved space. Its size is the number of units reserved.
  if (CSymbol* s = PendingLabel()) s->Place(seg, seg->GetLocation(), static_cast<std::uint32_t>(n));
  seg->Reserve(static_cast<std::uint32_t>(n));
}

// Takes ownership of the field. GetCodeSegment is called only for its check, which may throw, so
// the field is held by a unique_ptr until DefineData takes it over.
void CAssembler::DefineCodeData(std::uint32_t units, COperandField* field) {
  std::unique_ptr<COperandField> f(field);
  GetCodeSegment();
  DefineData(units, f.release());
}

// Packs byte values two to a word for memories addressed in words. Three single values give two
// words: the first two share one, and the third has a word of its own.
void CAssembler::DefinePackedBytes(CSegment* seg) {
  seg->AddLine(GetLine());
  std::uint32_t words = 0;
  while (CExpression* e = TakeExpression()) {
    const int uses = e->Uses();
    if (e->Uninitialised()) {
      FreeExpression(e);
      // An odd count is rounded up to whole words: 5 uninitialised bytes skip (5 + 1) / 2 = 3
      // words.
      words += seg->Skip(static_cast<std::uint32_t>(uses + 1) / 2);
      continue;
    }
    if (uses >= 2) {
      // A repeated value (left at the front of the list): whole words of two copies.
      const std::int32_t v = e->GetResult().value;
      // The item is removed by hand and then freed, since the loop below writes all its copies at
      // once. Left in the list, it would be taken again on the next pass.
      exprs_.pop_front();
      FreeExpression(e);
      const std::uint32_t n = static_cast<std::uint32_t>(uses + 1) / 2;
      // The byte is doubled into both halves of a word, so 0x41 becomes 0x4141. A count of 3 gives
      // 2 words, and the spare half holds the value too.
      for (std::uint32_t i = 0; i < n; ++i)
        words += seg->EmitConstant(new CRangeField(kRelocationRange, -32768, 65535, 2, 16, 0),
                                   (v & 0xFF) | ((v & 0xFF) << 8), 1);
      continue;
    }
    CExpression* second = nullptr;
    // Only a single, initialised value may fill the second half. A repeated or uninitialised item
    // stays in the list and starts a word of its own on the next pass.
    if (!exprs_.empty() && exprs_.front()->Uses() == 1 && !exprs_.front()->Uninitialised()) second = TakeExpression();
    if (second) {
      words += seg->EmitFieldPair(e, new CRangeField(kRelocationRange, -128, 255, 2, 8, 0), second,
                                  new CRangeField(kRelocationRange, -128, 255, 2, 8, 8), 0, 1);
    } else {
      words += seg->EmitField(e, new CRangeField(kRelocationRange, -128, 255, 2, 8, 0), 0, 1);
    }
  }
  // The label's count is in words, the units of the segment, and not in the bytes written in the
  // source.
  if (CSymbol* s = PendingLabel()) s->SetCount(words);
}

CExpression* CAssembler::NeedExpression(CExpression* e) {
  if (!e) throw CPosException(GetMessageText(Msg::InvalidExpression), GetLine(), GetColumn());
  return e;
}

void CAssembler::EmitFixed(std::uint32_t bits, std::uint32_t units) {
  CSegment* seg = GetCodeSegment();
  seg->ReserveLine(GetLine(), units);
  seg->CurrentBlock()->AppendBits(bits, units);
}

// Emits an instruction whose operand is an expression. The field is owned from the first line
// because the segment check and a missing expression can both throw; it is released only when
// AppendField takes it.
void CAssembler::EmitWithOperand(std::uint32_t bits, COperandField* field, std::uint32_t units, std::int32_t relative) {
  std::unique_ptr<COperandField> f(field);
  CSegment* seg = GetCodeSegment();
  // A nonzero relative takes the expression parsed last, and zero takes the next one in list
  // order. A back end that mixes both kinds in one instruction must make its calls with this in
  // mind.
  CExpression* e = NeedExpression(relative ? TakeNewestExpression() : TakeExpression());
  if (relative) e->MakeRelative(seg, relative);
  seg->ReserveLine(GetLine(), units);
  seg->CurrentBlock()->AppendField(e, f.release(), bits, units);
}

// Takes an index from the name stack. The position is read before the conversion because a failure
// there carries only text, and the error should point at the index itself.
std::int32_t CAssembler::TakeIndex(std::int32_t limit) {
  const int line = names_.TopLine(), column = names_.TopColumn();
  std::int32_t v = 0;
  try {
    v = names_.TopIndex(limit);
  } catch (const CStrException& e) {
    throw CPosException(e.Text(), line, column);
  }
  names_.Pop();
  return v;
}

// Each register owns three consecutive action numbers, and only the first of them marks it as
// used. With first = 40, action 43 marks names[1], while 44 and 45 are accepted without effect.
// False means the action lies outside the range and the caller must handle it.
bool CAssembler::ActRegisterReference(int action, int first, int last, CProcessorName* const* names) {
  if (action < first || action > last) return false;
  if ((action - first) % 3 == 0) ActUseName(names[(action - first) / 3]);
  return true;
}

// Writes every waiting expression to the current segment, which may be in any memory, and then
// describes the pending label. The field is only a pattern: each value gets a clone, and the
// original is kept for range checks and freed at the end.
void CAssembler::DefineData(std::uint32_t units, COperandField* field) {
  std::unique_ptr<COperandField> f(field);
  CSegment* seg = segment_;
  if (!seg) throw CPosException(CString("CODE ") + GetMessageText(Msg::SegmentExpected), GetLine(), GetColumn());
  seg->AddLine(GetLine());
  std::uint32_t offset = 0;
  while (CExpression* e = TakeExpression()) {
    if (e->Uninitialised()) {
      // The size is computed in 64 bits so that a large repeat count cannot wrap. With 4 units and
      // 0x40000000 repeats the product is 0x100000000, which would be 0 in 32 bits; here it is
      // reported as a bounds violation.
      const std::uint64_t wide =
          static_cast<std::uint64_t>(units) * static_cast<std::uint64_t>(e->Uses() > 0 ? e->Uses() : 0);
      job_->FreeExpression(e);
      if (wide > 0xFFFFFFFFu) throw CStrException(seg->GetName() + " : " + GetMessageText(Msg::SegmentBoundsViolation));
      const std::uint32_t n = static_cast<std::uint32_t>(wide);
      seg->Skip(n);
      offset += n;
      continue;
    }
    std::int32_t v;
    // A negative line marks an expression without a position of its own; the parser's position is
    // used instead. It is read before the expression is evaluated or handed on.
    const int line = e->Line() >= 0 ? e->Line() : GetLine();
    const int column = e->Line() >= 0 ? e->Column() : GetColumn();
    if (e->GetConstant(v)) {
      seg->EmitConstant(f->Clone(), v, units);
      // A constant that does not fit its field is placed masked, with the range warning.
      try {
        f->CheckRange(v);
      } catch (const CException& x) {
        ReportWarningIn(nullptr, line, column, x.Text());
      }
    } else {
      // The value is not known yet, so the expression goes to the segment together with its field
      // and is not checked here.
      seg->EmitField(e, f->Clone(), 0, units);
    }
    offset += units;
  }
  // The data also gives the label its type. Three values of 2 units in a segment of 8-bit units
  // make offset 6, so the label gets an array of 6 / 2 = 3 elements of 16 bits, named unsigned[].
  // One value gives the plain type.
  if (pendingLabel_) {
    // Only single units of 8 bits count as char. One unit in a segment with 16-bit units is
    // unsigned.
    const bool isChar = units == 1 && seg->UnitBits() == 8;
    const char* elemName = isChar ? "char" : "unsigned";
    esi::CTypeInfo* type = job_->Types().AddType(isChar ? 5 : 2, elemName, units * seg->UnitBits());
    std::string typeName = elemName;
    if (offset > units) {
      esi::CComplexTypeInfo* c = job_->Types().AddComplexType(offset / units, type);
      typeName += "[]";
      type = job_->Types().AddArrayType(c, typeName.c_str());
    }
    pendingLabel_->SetType(type);
    pendingLabel_->SetTypeName(typeName.c_str());
    pendingLabel_->SetCount(offset);
  }
}

void CAssembler::EndSource() {
  ResetStatement();
  StopAnalyzer();
}

// ---------------------------------------------------------------- common actions

void CAssembler::ActLabel() {
  const auto top = names_.Top();
  names_.Pop();
  if (!segment_) throw CPosException(CString("CODE ") + GetMessageText(Msg::SegmentExpected), top.line, top.column);
  // The label gets size 0 for now. It stays pending so that the data directive after it can set
  // its type and count.
  pendingLabel_ =
      job_->Symbols().DefineAt(top.text.c_str(), top.line, top.column, segment_, segment_->GetLocation(), 0);
}

void CAssembler::ActLabelType() {
  if (pendingLabel_) pendingLabel_->SetTypeName(names_.TopName());
  names_.Pop();
}

// Turns a repeat into one list item with a count, which the data directives expand. The value must
// be on the name stack and the count must be a constant.
void CAssembler::ActRepeat() {
  // The count is the expression parsed last. Earlier values of the same directive still wait at
  // the front of the list and must stay there.
  CExpression* countExpr = TakeNewestExpression();
  std::int32_t count = 0;
  const CString fail = CString(GetMessageText(Msg::UndefinedArgumentOf)) + " 'dup'";
  if (!countExpr) throw CPosException(fail, GetLine(), GetColumn());
  if (!countExpr->GetConstant(count)) {
    job_->FreeExpression(countExpr);
    throw CPosException(fail, GetLine(), GetColumn());
  }
  const std::string text = names_.TopName();
  names_.Pop();
  const bool uninit = text == "?";
  std::int32_t value = 0;
  if (!uninit) {
    // The first character after the quote is the value, so 'A' gives 65. The cast keeps bytes
    // above 127 positive: 0xE9 gives 233.
    if (text.size() >= 2 && (text[0] == '\'' || text[0] == '"'))
      value = static_cast<unsigned char>(text[1]);
    else
      value = StringToNumber(text.c_str());
  }
  if (count <= 0) return;  // nothing to repeat
  exprs_.push_back(job_->NewDataItem(value, count, uninit));
}

// Adds one data item per byte between the quotes: 'AB' gives 65 and 66, and an empty string adds
// nothing. As separate items, the bytes can be paired by DefinePackedBytes.
void CAssembler::ActString() {
  const std::string text = names_.TopName();
  names_.Pop();
  if (text.size() < 2) return;
  for (std::size_t i = 1; i + 1 < text.size(); ++i)
    exprs_.push_back(job_->NewDataItem(static_cast<unsigned char>(text[i]), 1, false));
}

void CAssembler::ActModuleName() {
  const CString name = CString(names_.TopName()).Unquote().Unquote('\'', '\'');
  names_.Pop();
  job_->SetModuleName(name.c_str());
}

// The number is popped in every case, so the name stack stays in step even when the directive has
// no effect.
void CAssembler::ActLine() {
  const std::int32_t line = names_.TopNumber();
  names_.Pop();
  if (job_->Named() && segment_ && segment_->HoldsData()) segment_->ExplicitLine(line);
}

void CAssembler::ActNumber() {
  expr_->PushConstant(names_.TopNumber());
  names_.Pop();
}

void CAssembler::ActIntConstant() { expr_->PushConstant(ints_.Pop()); }

void CAssembler::ActChar() {
  expr_->PushConstant(names_.TopChar());
  names_.Pop();
}

void CAssembler::ActSymbol() {
  const auto top = names_.Top();
  names_.Pop();
  CSymbol* s = expr_->PushSymbol(top.text.c_str(), top.line, top.column);
  // The symbol's slot joins the statement's list of values, as ActUseName does for processor
  // names.
  job_->StatementValues().push_back(s->Slot());
}

void CAssembler::ActLocation() {
  if (!segment_) throw CPosException(CString("CODE ") + GetMessageText(Msg::SegmentExpected), GetLine(), GetColumn());
  expr_->PushLocation(segment_, 0);
}

void CAssembler::ActUseName(CProcessorName* name) {
  if (!name) return;
  name->used = true;
  job_->StatementValues().push_back(&name->slot);
}

// ---------------------------------------------------------------- debug declarations

CItemList* CAssembler::CurrentItems() {
  if (!itemList_) itemList_ = job_->NewItemList(0);
  return itemList_;
}

// Unlike CurrentItems this never creates a group: a modifier that needs a variable is an error
// when none was declared before it.
CVariable* CAssembler::LastVariable() {
  CVariable* v = itemList_ ? itemList_->Last() : nullptr;
  if (!v) throw CStrException(GetMessageText(Msg::ImproperShadowCommand));
  return v;
}

void CAssembler::ActOpenGroup(std::uint32_t kind) { itemList_ = job_->NewItemList(kind); }

// The kind combines the group's bits with those of the directive. D_VAR passes 9, so in a D_WATCH
// group of kind 5 the variable gets 5 | 9 = 13.
void CAssembler::ActAddVariable(std::uint32_t orKind) {
  CItemList* l = CurrentItems();
  l->Add(std::make_unique<CVariable>(l->Kind() | orKind));
}

// Needs both a code memory and a register; the caller passes null when the target has no register
// named pc.
void CAssembler::ActPcGroup(CProcessorName* pc) {
  itemList_ = job_->NewItemList(17);
  if (!codeMemory_ || !pc) throw CStrException(GetMessageText(Msg::ImproperShadowCommand));
  itemList_->Add(std::make_unique<CVariable>(17, codeMemory_, pc));
}

// The values are bit masks that may be combined: 96 has the same effect as 32 followed by 64.
void CAssembler::ActModifier(std::uint32_t bits) { CurrentItems()->OrIntoLast(bits); }

void CAssembler::ActCount() {
  CVariable* v = LastVariable();
  v->SetCount(static_cast<std::uint32_t>(names_.TopNumber()));
  names_.Pop();
}

void CAssembler::ActInitNumber() {
  CVariable* v = LastVariable();
  const std::uint32_t size = v->Rec()->ValueBytes;
  if (size == 0) throw CStrException(GetMessageText(Msg::ImproperShadowCommand));
  std::vector<std::uint8_t> bytes = ParseDataConstant(names_.TopName(), size);
  // The sign was recorded earlier by ActSecondFlag, so D_NEG has to come before the number.
  if (v->negative) {
    std::uint32_t bits = v->Rec()->TotalBits;
    // Without an explicit bit count the whole variable is negated: width 8 and count 2 give 16
    // bits.
    if (!bits) bits = v->Rec()->Width * v->Rec()->Count;
    NegateBytes(bytes.data(), bits);
  }
  v->SetData(std::move(bytes));
  names_.Pop();
}

void CAssembler::ActInitFloat() {
  CVariable* v = LastVariable();
  if (v->Rec()->ValueBytes != 4) throw CStrException(GetMessageText(Msg::ImproperShadowCommand));
  v->SetData(names_.TopFloatBytes(4));
  names_.Pop();
}

void CAssembler::ActInitChar() {
  CVariable* v = LastVariable();
  if (v->Rec()->ValueBytes != 1) throw CStrException(GetMessageText(Msg::ImproperShadowCommand));
  v->SetData(names_.TopCharBytes(1));
  names_.Pop();
}

void CAssembler::ActInitValue() {
  CVariable* v = LastVariable();
  v->SetData(names_.TopStringBytes(v->Rec()->ValueBytes));
  names_.Pop();
}

void CAssembler::ActSecondFlag() { LastVariable()->negative = 1; }

// Looks the name up only among names of the given kind, so a pin is not accepted where a register
// is required. The name found is marked as used.
void CAssembler::ActBoundVariable(NameKind kind) {
  const auto top = names_.Top();
  CProcessorNames& n = job_->Names();
  const char* name = top.text.c_str();
  CProcessorName* item = nullptr;
  switch (kind) {
    case NameKind::kRegister: item = n.FindRegister(name); break;
    case NameKind::kPin: item = n.FindPin(name); break;
    case NameKind::kFlag: item = n.FindFlag(name); break;
    case NameKind::kBit: item = n.FindBit(name); break;
    case NameKind::kAny: item = n.Find(name); break;
  }
  if (!item) throw CPosException(CString(GetMessageText(Msg::UndefinedSymbol)) + " '" + name + "'", top.line, top.column);
  item->used = true;
  CItemList* l = CurrentItems();
  l->Add(std::make_unique<CVariable>(l->Kind(), item));
  names_.Pop();
}

void CAssembler::ActNamedVariable() {
  // The selected memory is preferred, with the code memory as the fallback after D_MEM_NONE.
  CMemorySpace* space = memory_ ? memory_ : codeMemory_;
  if (!space) throw CStrException(GetMessageText(Msg::ImproperShadowCommand));
  CItemList* l = CurrentItems();
  CVariable* v = l->Add(std::make_unique<CVariable>(l->Kind(), space));
  v->SetName(names_.TopName());
  names_.Pop();
}

void CAssembler::ActSymbolVariable() {
  const auto top = names_.Top();
  CItemList* l = CurrentItems();
  // A program symbol hides a processor name of the same spelling, and the processor name is then
  // not marked as used.
  if (CSymbol* s = FindSymbol(top.text.c_str())) {
    l->Add(std::make_unique<CVariable>(l->Kind(), s));
  } else if (CProcessorName* item = job_->Names().Find(top.text.c_str())) {
    item->used = true;
    l->Add(std::make_unique<CVariable>(l->Kind(), item));
  } else {
    throw CPosException(CString(GetMessageText(Msg::UndefinedSymbol)) + " '" + top.text.c_str() + "'", top.line, top.column);
  }
  names_.Pop();
}

void CAssembler::ActFirstBit() {
  CVariable* v = LastVariable();
  v->Rec()->FirstBit = static_cast<std::uint32_t>(names_.TopNumber());
  // A bit selection covers one bit unless told otherwise. ActTotalBits must run after this action,
  // or its count is replaced by 1.
  v->Rec()->TotalBits = 1;
  names_.Pop();
}

void CAssembler::ActAddFirst() {
  CVariable* v = LastVariable();
  v->Rec()->First += static_cast<std::uint32_t>(names_.TopNumber());
  names_.Pop();
}

void CAssembler::ActTotalBits() {
  CVariable* v = LastVariable();
  v->Rec()->TotalBits = static_cast<std::uint32_t>(names_.TopNumber());
  names_.Pop();
}

// Attaches the open group to the current segment. With checkCode a segment outside the code memory
// is an error; without it, a missing segment simply leaves the group unattached.
void CAssembler::ActGroupLines(bool checkCode) {
  CSegment* seg = checkCode ? GetCodeSegment() : segment_;
  if (seg && itemList_) seg->AddLines(itemList_);
}

}  // namespace Tolm
