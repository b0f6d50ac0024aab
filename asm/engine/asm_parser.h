// The assembler object of one source: the analyser's callbacks, the statement state that
// grammar actions fill (int stack, name stack, expressions), line preprocessing with
// conditionals, includes, defines and macros, and (CAssembler) the segment directives and
// the actions every back end shares. A back end derives from CAssembler and implements
// Action(). See asm/engine/README.md.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyser/omnilex.h"
#include "asm/engine/module.h"
#include "asm/engine/tolm_dll.h"
#include "asm/engine/tolm_memory.h"

namespace Tolm {

class CParserLibrary {
 public:
  void Load(const CString& path);
  // A new analyser calling back into external; throws CStrException on failure.
  IOmnilexAnalyzer* CreateAnalyzer(IOmnilexExternal* external);
  bool Loaded() const { return entry_ != nullptr; }

 private:
  CDll dll_;
  CreateOmnilexInstanceProc entry_ = nullptr;
};

// Names, number and literal texts the grammar hands over, with their positions.
class CNameStack {
 public:
  struct Entry {
    int line;
    int column;
    std::string text;
  };
  void Push(int line, int column, const char* text) { items_.push_back({line, column, text ? text : ""}); }
  bool Empty() const { return items_.empty(); }
  std::size_t Count() const { return items_.size(); }
  const Entry& Top() const;
  const char* TopName() const { return Top().text.c_str(); }
  int TopLine() const { return Top().line; }
  int TopColumn() const { return Top().column; }
  void Pop();
  void RemoveHead() { Pop(); }
  void Clear() { items_.clear(); }
  const Entry& At(std::size_t i) const { return items_[i]; }  // 0 = oldest
  // The top name read as a number, required to lie in 0..limit (message 14 otherwise).
  std::int32_t TopIndex(std::int32_t limit) const;
  std::int32_t TopNumber() const;
  // The second character of the top name when it has at least three (a quoted character).
  int TopChar() const;
  std::vector<std::uint8_t> TopCharBytes(std::size_t size) const;
  std::vector<std::uint8_t> TopFloatBytes(std::size_t size) const;
  std::vector<std::uint8_t> TopStringBytes(std::size_t size) const;

 private:
  std::vector<Entry> items_;
};

// A define (kind 0 fixed, 1 redefinable) or a macro (kind 2) with its body tokens.
struct CMacroEntry {
  std::string name;
  int kind = 0;
  std::vector<COmnilexToken*> body;
  std::vector<std::string> params;
  std::vector<COmnilexToken*> args;  // bound argument of each parameter during an expansion
  int callLine = 0;
  int callColumn = 0;
  std::size_t endLength = 0;
  bool inUse = false;
};

class CAsmParser : public COmnilexExternalImplementation {
 public:
  explicit CAsmParser(CSourceJob* job);

  // Analyser callbacks.
  void OnAction(int action) override;
  void OnName(const char* text) override;
  void OnNumber(int value) override { ints_.Push(value); }
  bool Accept(int) override { return errors_ == 0; }
  void OnError(int kind, int line, int column, const char* file, const char* text, int detail) override;
  bool PreprocessLine(COmnilexToken* token) override;
  void OnSourceFile(COmnilexToken* token) override;

  virtual COmnilexToken* NextToken();
  // Parses the source; true when no error was counted.
  virtual bool Run();
  virtual void OnParsed() {}
  virtual void ResetStatement();

  void ReportError(int line, int column, const char* text);
  // A message about a position in file (null: the current file); a position inside an
  // included file is read with that file's name.
  void ReportErrorIn(const CSourceFile* file, int line, int column, const char* text);
  void ReportWarningIn(const CSourceFile* file, int line, int column, const char* text);
  void ReportError(int line, int column, const CString& text) { ReportError(line, column, text.c_str()); }
  void ReportTokenError(const char* text) { ReportError(tokenLine_, tokenColumn_, text); }
  int ErrorCount() const { return errors_; }
  int GetLine();
  int GetColumn();
  void StopAnalyzer();
  IOmnilexAnalyzer* Analyzer() const { return analyzer_; }

  // Statement state.
  CIntStack& Ints() { return ints_; }
  CNameStack& Names() { return names_; }
  CExpression* CurrentExpression() { return expr_; }
  void EndExpression();
  std::deque<CExpression*>& Expressions() { return exprs_; }
  // The oldest expression, removed unless it is a repeated item with uses left.
  CExpression* TakeExpression();
  // The newest expression, removed from the list.
  CExpression* TakeNewestExpression();
  // Takes the oldest expression, which must be constant (else CPosException text).
  std::int32_t TakeConstant(const CString& failText);
  // The same; the text becomes a string only when it is thrown (constant operands are many).
  std::int32_t TakeConstant(const char* failText);
  void FreeExpression(CExpression* e) { job_->FreeExpression(e); }

  CSourceJob* Job() const { return job_; }
  CSymbol* FindSymbol(const char* name) const { return job_->Symbols().Find(name); }

  // Line preprocessing pieces (back ends with their own preprocessing use them).
  void PushCondition(bool condition);
  void DoElse();
  void DoEndif();
  void SkipLine();
  bool ReadMacroLine(bool keepLineEnd);
  bool ReadMacroParameters();
  void ExpandLine(COmnilexToken* first, COmnilexToken* second);
  // Enters the definition in progress; false when a fixed define or macro of its name exists.
  bool DefineMacro();
  CMacroEntry* FindMacro(const char* name, std::size_t length) const;

 protected:
  ~CAsmParser() override;
  // The next token of the line read ahead, taken (skippable tokens passed over).
  COmnilexToken* ReadToken();
  bool IsSkipping() const { return skipping_; }

  CSourceJob* job_;
  IOmnilexAnalyzer* analyzer_ = nullptr;
  int errors_ = 0;
  CExpression* expr_ = nullptr;
  CSymbol* pendingLabel_ = nullptr;
  CItemList* itemList_ = nullptr;
  int tokenLine_ = 0;
  int tokenColumn_ = 0;
  CString lastMessage_;
  // The first word of the current line and the token after it (line preprocessing saw
  // them): a syntax error at that token means the word itself was not understood.
  std::string lineWord_;
  int lineWordLine_ = 0, lineWordColumn_ = 0;
  int afterWordLine_ = -1, afterWordColumn_ = -1;
  CIntStack ints_;
  CNameStack names_;
  std::deque<CExpression*> exprs_;

 private:
  void Expand();
  bool IsType(COmnilexToken* t, int type) const { return t && type != -1 && t->type == type; }
  bool IsLineEnd(COmnilexToken* t) const;

  struct Cond {
    int state;
    bool skipping;
    bool elseValue;
  };
  bool skipping_ = false;
  bool elseValue_ = false;
  std::vector<Cond> conds_;
  std::unique_ptr<CMacroEntry> defining_;  // the definition in progress
  std::unordered_map<std::string, std::unique_ptr<CMacroEntry>, NoCaseHash, NoCaseEqual> macros_;
  // Expansion queue.
  std::vector<COmnilexToken*> lineBuffer_;
  // Tokens still to expand, the next one last: a line and each expansion go on top.
  std::vector<COmnilexToken*> work_;
  std::vector<CMacroEntry*> active_;
};

// Segment state and the directives and actions that every back end shares.
class CAssembler : public CAsmParser {
 public:
  // Looks up the shared actions among the names of the back end's grammar actions.
  explicit CAssembler(CSourceJob* job);

  // Runs a shared action, or else the back end's Action, under the guard: an error is
  // reported at its position, the statement is dropped, and after an error the parse of the
  // source ends.
  void OnAction(int action) override;
  // The back end's own grammar actions: those the engine does not know by name.
  virtual void Action(int action) = 0;

  // Back ends' constructors: the code memory, whose default segment becomes current.
  void StartInCodeMemory(CMemorySpace* code);
  CMemorySpace* CodeMemory() const { return codeMemory_; }
  CMemorySpace* CurrentMemory() const { return memory_; }
  void SetCurrentMemory(CMemorySpace* m) { memory_ = m; }
  CSegment* CurrentSegment() const { return segment_; }
  void SetCurrentSegment(CSegment* s) { segment_ = s; }
  CSymbol* PendingLabel() const { return pendingLabel_; }

  // Directives.
  CSegment* GetCodeSegment();
  void SetSegmentAddress(CMemorySpace* space);
  CSegment* CreateSegment(const char* name, int line, int column, CMemorySpace* space);
  void DefineSegment();
  void SelectSegment();
  void DoOrg();
  void DeclareExternals();
  void DeclarePublics();
  void DefineLabel();
  void DefineData(std::uint32_t units, COperandField* field);
  // A reservation directive ("ds n", ".byte n"): n units in the current segment, which must
  // lie in one of the memories allowed; a pending label names them. directive: the
  // directive's name in the message about a count that is no constant.
  void ReserveUnits(std::initializer_list<const CMemorySpace*> allowed, const char* directive);
  // DefineData in the code memory only ("CODE segment expected" elsewhere).
  void DefineCodeData(std::uint32_t units, COperandField* field);
  // Data bytes in a memory of 16-bit units: two to a unit, the first in the low half, a
  // repeated value as whole units of two copies; a pending label counts the units.
  void DefinePackedBytes(CSegment* seg);
  void EndSource();

  // Helpers of the back ends' instruction actions.
  // e, which an operand needs: null is "Invalid expression" at the statement.
  CExpression* NeedExpression(CExpression* e);
  // An instruction of fixed bits only: `units` units of the code segment.
  void EmitFixed(std::uint32_t bits, std::uint32_t units);
  // An instruction of `units` units: bits with one operand placed by field, the oldest
  // expression, or with relative > 0 the newest, made relative to the instruction's address
  // plus relative.
  void EmitWithOperand(std::uint32_t bits, COperandField* field, std::uint32_t units, std::int32_t relative = 0);
  // The plain number on top of the name stack (a bit number, a selector), 0 .. limit, taken
  // off; one out of range is an error at the number.
  std::int32_t TakeIndex(std::int32_t limit);
  // The register-reference actions of a grammar that numbers them first + 3 k for the k-th
  // name of names (the two between are the same reference's): the first marks the name as
  // used. False for an action outside first .. last.
  bool ActRegisterReference(int action, int first, int last, CProcessorName* const* names);

  // Common actions (the groups every back end's grammar has).
  void ActLabel();
  void ActLabelType();
  void ActRepeat();
  void ActString();
  void ActModuleName();
  void ActLine();
  void ActNumber();
  void ActIntConstant();
  void ActChar();
  void ActSymbol();
  void ActLocation();
  void ActOpen() { expr_->OpenGroup(); }
  void ActClose() { expr_->CloseGroup(); }
  void ActEndExpression() { EndExpression(); }
  void ActUnary(const CExprOperator& op) { expr_->PushUnary(&op); }
  void ActBinary(const CExprOperator& op) { expr_->PushOperator(&op); }
  // Predefined-name reference: use mark and the statement's value list.
  void ActUseName(CProcessorName* name);
  // Debug declarations.
  void ActOpenGroup(std::uint32_t kind);
  void ActAddVariable(std::uint32_t orKind);
  void ActPcGroup(CProcessorName* pc);
  void ActModifier(std::uint32_t bits);
  void ActCount();
  void ActInitNumber();
  void ActInitFloat();
  void ActInitChar();
  void ActInitValue();
  void ActSecondFlag();
  enum class NameKind { kRegister, kPin, kFlag, kBit, kAny };
  void ActBoundVariable(NameKind kind);
  void ActNamedVariable();
  void ActSymbolVariable();
  void ActFirstBit();   // offset 44 := n, 48 := 1
  void ActAddFirst();   // offset 28 += n
  void ActTotalBits();  // offset 48 := n
  // Line information of the group into the current segment (checkCode: must be code).
  void ActGroupLines(bool checkCode);

  void ResetStatement() override;

 protected:
  CItemList* CurrentItems();
  CVariable* LastVariable();
  CMemorySpace* codeMemory_ = nullptr;
  CMemorySpace* memory_ = nullptr;
  CSegment* segment_ = nullptr;

 private:
  using SharedAction = void (*)(CAssembler&);
  struct SharedActionName {
    const char* name;
    SharedAction run;
  };
  // The actions every grammar names alike: labels, the shared directives, expressions and
  // debug declarations.
  static const std::vector<SharedActionName>& SharedActions();
  // By action number: the shared action the grammar's name stands for, or null.
  std::vector<SharedAction> shared_;
  // By action number: the memory a D_MEM_<name> (memory of the next "segment" line) or
  // D_SEG_<name> (its absolute segment, "cseg [at n]") action names, or null.
  struct MemoryAction {
    CMemorySpace* space = nullptr;
    bool segment = false;
  };
  std::vector<MemoryAction> memoryActions_;
};

}  // namespace Tolm
