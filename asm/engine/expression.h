// Expressions: operands, addresses and directive arguments, fed in one item at a time by the
// back end's grammar actions and evaluated by operator precedence. What can be computed is
// folded at once; what depends on a symbol not yet defined stays a tree that is finished
// when the symbol is defined; what depends on a relocatable address stays a tree that goes
// into the object file for the linker.
#pragma once

#include <cstdint>
#include <vector>

#include "objfile/esi.h"

namespace Tolm {

class CExprNode;
class CExpression;
class CSymbol;
class CSegment;
class CSegmentBlock;
class COperandField;
class CSourceJob;
class CSourceFile;
struct CValueSlot;

// Value kinds of a node.
constexpr std::uint32_t kKindAddress = 1;
constexpr std::uint32_t kKindNumber = 2;

// An operator: its code (a multiple of 16), its priority (binary operators; higher binds
// tighter) and its evaluator, which sets the node's kind, its folded flag and its value from
// the children and answers false to refuse the combination.
class CExprOperator {
 public:
  using Evaluator = bool (*)(CExprNode* node);
  constexpr CExprOperator(int code, int priority, Evaluator eval) : code_(code), priority_(priority), eval_(eval) {}
  int Code() const { return code_; }
  int Priority() const { return priority_; }
  bool Evaluate(CExprNode* node) const { return eval_(node); }

 private:
  int code_;
  int priority_;
  Evaluator eval_;
};

extern const CExprOperator OpAdd, OpSubtract, OpMultiply, OpDivide, OpModulo, OpNegate, OpPlus, OpShiftLeft,
    OpShiftRight, OpAnd, OpOr, OpXor, OpNot, OpLess, OpGreater, OpLessEqual, OpGreaterEqual, OpEqual, OpNotEqual;

// Operators that back ends add to their syntax, with codes every back end writes alike, so
// that the linker can finish them whichever assembler wrote the object file: the low and
// high byte of a value (unary) and the 8051 bit address byte.bit (the back end supplies its
// evaluator under this code).
constexpr int kOpCodeLow = 320;
constexpr int kOpCodeHigh = 336;
constexpr int kOpCodeBitAddress = 352;
extern const CExprOperator OpLow, OpHigh;
// The low and high of the PIC17 and 370 back ends: low keeps the value whole (so that an
// 8-bit field still checks its range), high is the value shifted right by 8 bits with sign
// bits shifted in. Both take addresses and numbers and give a number.
constexpr int kOpCodeWholeLow = 368;
constexpr int kOpCodeSignedHigh = 384;
extern const CExprOperator OpWholeLow, OpSignedHigh;

// One node of a tree. info is the object file's expression record, written as it is.
class CExprNode {
 public:
  esi::CExpressionInfo info{};
  bool folded = false;
  std::uint32_t count = 0;  // element count carried from a symbol operand
  std::uint32_t depth = 1;  // levels of the subtree (trees are walked recursively)
  CExprNode* parent = nullptr;
  CExprNode* left = nullptr;
  CExprNode* right = nullptr;
  const CExprOperator* op = nullptr;  // the operator of an operator node
  bool unary = false;
  CSymbol* symbol = nullptr;   // an unresolved symbol leaf
  CValueSlot* slot = nullptr;  // the value record a leaf refers to (symbol or location)

  std::uint32_t Kind() const { return info.Node & 15u; }
  std::int32_t Value() const { return static_cast<std::int32_t>(info.Value); }
  void SetKind(std::uint32_t kind) { info.Node = (info.Node & ~15u) | kind; }
  void SetValue(std::int32_t v) { info.Value = static_cast<std::uint32_t>(v); }
};

// An expression under construction or waiting to be finished. Made and freed through the
// job's expression store (CSourceJob::NewExpression).
class CExpression {
 public:
  CExpression() = default;
  ~CExpression();  // a field still waiting for its value goes with the store
  CExpression(const CExpression&) = delete;
  CExpression& operator=(const CExpression&) = delete;

  struct Result {
    std::uint32_t count = 0;
    std::uint32_t kind = 0;
    std::int32_t value = 0;
  };

  void PushConstant(std::int32_t value);
  // The symbol of that name, declared undefined at (line, column) when new.
  CSymbol* PushSymbol(const char* name, int line, int column);
  void PushLocation(CSegment* segment, std::int32_t offset);
  void PushUnary(const CExprOperator* op);
  void PushOperator(const CExprOperator* op);
  void OpenGroup();
  void CloseGroup();
  void End(int line, int column);

  // True and the value when the expression folded; consumes one use (the expression is
  // freed after its last one). Otherwise false and nothing changes.
  bool GetConstant(std::int32_t& value);
  // root := root - (segment location + offset).
  bool MakeRelative(CSegment* segment, std::int32_t offset);
  // root := constant op root.
  bool ApplyConstant(std::int32_t constant, const CExprOperator* op);
  // root := root op constant (a branch offset scaled down to instruction units).
  bool ApplyConstantRight(const CExprOperator* op, std::int32_t constant);
  // A referenced symbol of this expression was defined.
  void Resolve(CExprNode* leaf);

  bool IsFolded() const { return !root_ || root_->folded; }
  bool Uninitialised() const { return uninit_; }
  int Uses() const { return uses_; }
  void ConsumeUse();  // one use of a repeated constant item taken; freed after the last
  const Result& GetResult() const { return result_; }
  int Line() const { return line_; }
  int Column() const { return column_; }
  const CSourceFile* File() const { return file_; }  // the file the expression was read from
  void SetDefinedSymbol(CSymbol* s) { defined_ = s; }
  COperandField* Field() const { return field_; }
  // Gives the expression the field that receives its value (the expression owns it).
  void SetField(COperandField* f) { field_ = f; }
  CExprNode* Root() const { return root_; }

  // Writes the tree (post-order) into the object file; the root's record, or null.
  esi::CExpressionInfo* WriteTree(IESIFile* file);

  // Pending place in a segment block (kept by the block).
  CSegmentBlock* pendingBlock = nullptr;
  CExpression* pendingPrev = nullptr;
  CExpression* pendingNext = nullptr;

 private:
  friend class CSourceJob;
  friend class CExprStore;
  void Reset(CSourceJob* job);
  void Apply(const CExprOperator* op, bool unary);
  bool ApplyWithConstant(std::int32_t constant, const CExprOperator* op, bool constantRight);
  void ApplyPendingUnaries();
  void FoldUp(CExprNode* from);
  void Finish();
  void FreeTree(CExprNode* n);
  esi::CExpressionInfo* WriteNode(IESIFile* file, CExprNode* n);

  CSourceJob* job_ = nullptr;
  int uses_ = 1;
  Result result_;
  bool uninit_ = false;
  int line_ = -1;
  int column_ = -1;
  const CSourceFile* file_ = nullptr;
  CSymbol* defined_ = nullptr;
  COperandField* field_ = nullptr;
  CExprNode* root_ = nullptr;
  std::vector<CExprNode*> operands_;
  std::vector<const CExprOperator*> unaries_;
  std::vector<const CExprOperator*> ops_;  // null entries are group markers
  bool live_ = false;
  CExpression* nextFree_ = nullptr;
};

// Node and expression storage of one job: blocks that are never moved, with free lists, so
// that building expressions costs no heap call once the store has warmed up.
class CExprStore {
 public:
  CExprStore() = default;
  ~CExprStore();
  CExprStore(const CExprStore&) = delete;
  CExprStore& operator=(const CExprStore&) = delete;

  CExprNode* NewNode();
  void FreeNode(CExprNode* n);
  CExpression* NewExpression(CSourceJob* job);
  void FreeExpression(CExpression* e);

 private:
  std::vector<CExprNode*> nodeBlocks_;
  std::vector<CExpression*> exprBlocks_;
  std::vector<CExprNode*> freeNodes_;
  CExpression* freeExprs_ = nullptr;
  std::size_t nodeUsed_ = 0;  // nodes used in the newest block
  std::size_t exprUsed_ = 0;
  static constexpr std::size_t kBlock = 256;
};

}  // namespace Tolm
