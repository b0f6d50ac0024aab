// The semantic pass: the syntax tree into operator chains, scopes and variables.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumcc/compiler.h"
#include "lumcc/model.h"
#include "lumcc/syntax_tree.h"

namespace lumcc {

// Gives an operator the line of the first statement of a line, so that the debugger stops
// once per source line; in line-record mode the operators with a break value always get one.
struct CLineTracker {
  int32_t Last = 0;
  bool Armed = false;
  int32_t Current = 0;
  void Reset(int32_t line) {
    Last = line;
    Current = 0;
    Armed = false;
  }
  void NextStatement() {
    Last = Current;
    Armed = false;
  }
};

class CCompiler {
 public:
  explicit CCompiler(const COptions& options) : FOptions(options) {}

  CStringPool Strings;
  CProgram Program;

  // Fills Program from the top-level list.
  void GenerateFunctions(CNode* root);

  esi::CTypeInfo* MakeType(uint32_t size, uint32_t kind);

 private:
  struct CPending {
    int Kind;  // 0 for ++, 1 for --
    CVar* Operand;
    const CNode* Node;  // for its line
  };

  [[noreturn]] void Fail(const CNode* node, const std::string& text);
  [[noreturn]] void Fail(int32_t line, const std::string& text);

  COperator* NewOp(EOp kind);
  CVar* NewVar();
  CScope* NewScope(CScope* parent);
  CVar* NewTemporary(uint32_t size, uint32_t kind, CScope* scope);
  CVar* NewVariable(const char* name, int modifier, uint32_t size, uint32_t kind);
  CVar* NewArrayVariable(const char* name, uint32_t count, uint32_t size, uint32_t kind);
  CVar* NewIntegerConstant(const std::string& text);
  CVar* NewFloatConstant(const std::string& text);
  CVar* LiteralConstant(const CNode* node);
  CVar* CaseConstant(CNode* node, CScope* scope, CLineTracker& tracker);
  bool FoldCaseValue(const CNode* node, int64_t& value);
  CVar* NewReference(CVar* array, CVar* index);
  void Register(CScope* scope, CVar* var);
  CVar* Lookup(CScope* scope, const char* name);
  CVar* LookupHere(CScope* scope, const char* name);
  CFunction* LookupFunction(CScope* scope, const char* name);
  void ParseTypeName(const char* text, const CVar* width, uint32_t& size, uint32_t& kind);
  static int ModifierOf(const CNode* modifier);

  void Record(CLineTracker& tracker, COperator* op, CScope* scope, const CNode* node, uint32_t breakValue);
  void DefineFunction(CNode* declaration);
  void DeclareVariable(CNode* declaration, CChain& chain, CScope* scope, CLineTracker& tracker);
  void DeclareOne(CNode* declaration, CNode* item, CChain& chain, CScope* scope, CLineTracker& tracker);
  CVar* ConvertNode(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker, bool nested, bool list);
  CVar* ConvertOne(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker, bool nested);
  // An operand whose value must be read before the pending ++/-- of its expression run.
  CVar* ConvertValue(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker);
  CVar* ConvertBinary(CNode* node, EOp kind, bool oneBit, CChain& chain, CScope* scope, CLineTracker& tracker);
  CVar* ConvertUnary(CNode* node, EOp kind, bool oneBit, CChain& chain, CScope* scope, CLineTracker& tracker);
  CVar* ConvertAssignment(CNode* node, EOp kind, CChain& chain, CScope* scope, CLineTracker& tracker, bool nested);
  CVar* ConvertIncDec(CNode* node, EOp kind, CChain& chain, CScope* scope, CLineTracker& tracker);
  // keep: the value is an operand of more code, so it is copied out of the result cell.
  CVar* ConvertCall(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker, bool keep);
  // An operation on an array element works on a copy that is written back, so every
  // generator sees a cell of a fixed address.
  void AppendUpdate(EOp kind, CVar* destination, CVar* source, CChain& chain, CScope* scope);
  void FlushPostfix(CChain& chain, CScope* scope, CLineTracker& tracker);

  const COptions& FOptions;
  std::vector<std::unique_ptr<COperator>> FOps;
  std::vector<std::unique_ptr<CVar>> FVars;
  std::vector<std::unique_ptr<CScope>> FScopes;
  std::vector<std::unique_ptr<CFunction>> FFunctions;
  std::vector<std::unique_ptr<CTypeRecord>> FTypes;
  std::map<std::pair<uint32_t, uint32_t>, esi::CTypeInfo*> FTypePool;
  std::map<double, CVar*> FFloats;
  std::vector<CPending> FPending;
  CScope* FGlobal = nullptr;
  CVar* FReturn = nullptr;  // the return variable of the function being converted
  bool FInsideMain = false;
  unsigned FTemporaries = 0;
  int FDepth = 0;
  int FLoops = 0, FSwitches = 0;  // enclosing the statement being converted: where break and continue lead  // nesting
                                  // of ConvertOne, bounded so that no source can exhaust the stack
  CVar* FRvMain = nullptr;
};

}  // namespace lumcc
