/*
 * Builds, folds and writes out the arithmetic of one source job. A CExpression takes operands,
 * operators and group marks one at a time and reduces them by priority; each reduction makes a
 * node, runs the operator's evaluator on it and drops the children once the value is known. End
 * turns what is left into the root. A leaf on an unresolved symbol registers itself with that
 * symbol, and Resolve later carries the value upwards until the root folds and Finish passes the
 * result to the defined symbol and the operand field. Trees that stay open go to the object file
 * through WriteTree. Nodes and expressions are recycled through the free lists of CExprStore.
 */
#include "asm/engine/expression.h"

#include <algorithm>

#include "asm/engine/asm_parser.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/module.h"
#include "asm/engine/tolm_exception.h"

namespace Tolm {

namespace {

constexpr std::uint32_t A = kKindAddress;
constexpr std::uint32_t N = kKindNumber;
constexpr std::uint32_t U = 0;  // not known yet (a symbol still undefined)

constexpr std::uint32_t kMaxDepth = 4096;

[[noreturn]] void ThrowInvalid() { throw CStrException(GetMessageText(Msg::InvalidExpression)); }

// For binary nodes only: the right child is read without a null check.
bool Both(CExprNode* n) { return n->left->folded && n->right->folded; }

// Numbers only (an operand of unknown kind is accepted until it is known).
bool NumbersOnly(CExprNode* n, std::int32_t (*f)(std::int32_t, std::int32_t)) {
  // Returning false makes the caller throw InvalidExpression. The result is marked as a number
  // even while an operand's kind is still unknown; FoldUp evaluates the node again later, and an
  // operand that has become an address is refused then.
  const std::uint32_t l = n->left->Kind(), r = n->right->Kind();
  if (l == A || r == A) return false;
  n->SetKind(N);
  n->count = n->right->count;
  n->folded = Both(n);
  if (n->folded) n->SetValue(f(n->left->Value(), n->right->Value()));
  return true;
}

bool UnaryNumber(CExprNode* n, std::int32_t (*f)(std::int32_t)) {
  if (n->left->Kind() == A) return false;
  n->SetKind(N);
  n->count = n->left->count;
  n->folded = n->left->folded;
  if (n->folded) n->SetValue(f(n->left->Value()));
  return true;
}

// Keeps the low 32 bits, so callers compute in 64 bits and avoid signed overflow: 2147483647 + 1
// gives -2147483648.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Two addresses cannot be added. An address plus an operand of unknown kind is already an address,
// because that operand can only be a number; a number plus an unknown stays unknown.
bool EvalAdd(CExprNode* n) {
  const std::uint32_t l = n->left->Kind(), r = n->right->Kind();
  if (l == A && r == A) return false;
  if (l == A) {
    n->SetKind(A);
    n->count = n->left->count;
  } else if (r == A) {
    n->SetKind(A);
    n->count = n->right->count;
  } else {
    n->SetKind(l == U || r == U ? U : N);
    n->count = n->right->count;
  }
  n->folded = Both(n);
  if (n->folded) n->SetValue(Wrap(static_cast<std::int64_t>(n->left->Value()) + n->right->Value()));
  return true;
}

// The difference of two addresses is a plain number, the distance between them. With one address
// and one unknown the kind stays open, since the unknown may turn out to be an address as well.
bool EvalSubtract(CExprNode* n) {
  const std::uint32_t l = n->left->Kind(), r = n->right->Kind();
  if (l == A && r == A) {
    n->SetKind(N);
    n->count = n->left->count;
  } else if (l == A) {
    n->SetKind(r == U ? U : A);
    n->count = n->left->count;
  } else if (r == A) {
    n->SetKind(l == U ? U : A);
    n->count = n->right->count;
  } else {
    n->SetKind(l == U || r == U ? U : N);
    n->count = n->right->count;
  }
  n->folded = Both(n);
  if (n->folded) n->SetValue(Wrap(static_cast<std::int64_t>(n->left->Value()) - n->right->Value()));
  return true;
}

bool EvalMultiply(CExprNode* n) {
  return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return Wrap(static_cast<std::int64_t>(a) * b); });
}

// An operand still open lets the division pass for now; the test runs again when FoldUp
// re-evaluates the node with both values known.
bool DivisorZero(CExprNode* n) { return Both(n) && n->right->Value() == 0; }

bool EvalDivide(CExprNode* n) {
  if (DivisorZero(n)) return false;
  // Dividing -2147483648 by -1 overflows 32 bits, so that divisor is handled as a 64-bit negation
  // that wraps back to -2147483648.
  return NumbersOnly(
      n, [](std::int32_t a, std::int32_t b) { return b == -1 ? Wrap(-static_cast<std::int64_t>(a)) : a / b; });
}

bool EvalModulo(CExprNode* n) {
  if (DivisorZero(n)) return false;
  // The remainder by -1 is 0 for any value; computing it directly would overflow for -2147483648.
  return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return b == -1 ? 0 : a % b; });
}

bool EvalNegate(CExprNode* n) {
  return UnaryNumber(n, [](std::int32_t a) { return Wrap(-static_cast<std::int64_t>(a)); });
}
// clang-format off
bool EvalPlus(CExprNode* n) { return UnaryNumber(n, [](std::int32_t a) { return a; }); }
bool EvalNot(CExprNode* n) { return UnaryNumber(n, [](std::int32_t a) { return ~a; }); }
// clang-format on

bool EvalShl(CExprNode* n) {
  // The count is taken modulo 32, so shifting by 33 shifts by 1. The unsigned cast keeps the shift
  // of a negative value defined.
  return NumbersOnly(n, [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (static_cast<std::uint32_t>(b) & 31));
  });
}
bool EvalShr(CExprNode* n) {
  // The value stays signed, so the sign is kept: -8 shifted right by 1 gives -4.
  return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a >> (static_cast<std::uint32_t>(b) & 31); });
}
// clang-format off
bool EvalAnd(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a & b; }); }
bool EvalOr(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a | b; }); }
bool EvalXor(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a ^ b; }); }
// Comparisons are signed and give 1 or 0, so 0xFFFFFFFF counts as -1 and is less than 0.
bool EvalLess(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a < b ? 1 : 0; }); }
bool EvalGreater(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a > b ? 1 : 0; }); }
bool EvalLessEqual(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a <= b ? 1 : 0; }); }
bool EvalGreaterEqual(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a >= b ? 1 : 0; }); }
bool EvalEqual(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a == b ? 1 : 0; }); }
bool EvalNotEqual(CExprNode* n) { return NumbersOnly(n, [](std::int32_t a, std::int32_t b) { return a != b ? 1 : 0; }); }
// clang-format on

// low and high: a byte of an address or a number, a number itself.
bool ByteOf(CExprNode* n, int shift) {
  // Unlike UnaryNumber this takes addresses too, and the result is a number in any case. For
  // 0x1234, shift 0 gives 0x34 and shift 8 gives 0x12.
  const std::uint32_t k = n->left->Kind();
  if (k != A && k != N && k != U) return false;
  n->SetKind(N);
  n->count = n->left->count;
  n->folded = n->left->folded;
  if (n->folded) n->SetValue((n->left->Value() >> shift) & 0xFF);
  return true;
}
bool EvalLow(CExprNode* n) { return ByteOf(n, 0); }
bool EvalHigh(CExprNode* n) { return ByteOf(n, 8); }

// The whole-value low and the arithmetic high.
bool ValueOperand(CExprNode* n) {
  // Sets everything except the value, which the two callers fill in when the node is folded.
  const std::uint32_t k = n->left->Kind();
  if (k != A && k != N && k != U) return false;
  n->SetKind(N);
  n->count = n->left->count;
  n->folded = n->left->folded;
  return true;
}
bool EvalWholeLow(CExprNode* n) {
  if (!ValueOperand(n)) return false;
  if (n->folded) n->SetValue(n->left->Value());
  return true;
}
bool EvalSignedHigh(CExprNode* n) {
  if (!ValueOperand(n)) return false;
  // No mask here: -256 gives -1, where EvalHigh gives 0xFF.
  if (n->folded) n->SetValue(n->left->Value() >> 8);
  return true;
}

// The kind a symbol leaf takes: addresses 1, constants 2, unknown 0.
std::uint32_t SymbolKind(CSymbol* s) {
  switch (s->Kind()) {
    case kValueAddress: return A;
    case kValueConstant: return N;
    default: return U;
  }
}

}  // namespace

// The codes are multiples of 16 because the low four bits of info.Node hold the kind. Priorities
// run from multiplication (12) through addition, shifts and bitwise operators down to comparisons
// (8).
const CExprOperator OpAdd(16, 11, EvalAdd);
const CExprOperator OpSubtract(32, 11, EvalSubtract);
const CExprOperator OpMultiply(48, 12, EvalMultiply);
const CExprOperator OpDivide(64, 12, EvalDivide);
const CExprOperator OpModulo(80, 12, EvalModulo);
// Unary operators have priority 0 because they wait in their own stack, where priorities are not
// compared.
const CExprOperator OpNegate(96, 0, EvalNegate);
const CExprOperator OpPlus(112, 0, EvalPlus);
const CExprOperator OpShiftLeft(128, 10, EvalShl);
const CExprOperator OpShiftRight(144, 10, EvalShr);
// The three bitwise operators share one priority and so group from the left: 1 or 2 and 2 is (1 or
// 2) and 2, which is 2.
const CExprOperator OpAnd(160, 9, EvalAnd);
const CExprOperator OpOr(176, 9, EvalOr);
const CExprOperator OpXor(192, 9, EvalXor);
const CExprOperator OpNot(208, 0, EvalNot);
const CExprOperator OpLess(224, 8, EvalLess);
const CExprOperator OpGreater(240, 8, EvalGreater);
const CExprOperator OpLessEqual(256, 8, EvalLessEqual);
const CExprOperator OpGreaterEqual(272, 8, EvalGreaterEqual);
const CExprOperator OpEqual(288, 8, EvalEqual);
const CExprOperator OpNotEqual(304, 8, EvalNotEqual);
const CExprOperator OpWholeLow(kOpCodeWholeLow, 0, EvalWholeLow);
const CExprOperator OpSignedHigh(kOpCodeSignedHigh, 0, EvalSignedHigh);
const CExprOperator OpLow(kOpCodeLow, 0, EvalLow);
const CExprOperator OpHigh(kOpCodeHigh, 0, EvalHigh);

// ---------------------------------------------------------------- store

CExprStore::~CExprStore() {
  // Deleting the expression blocks also runs each CExpression destructor, which frees a field that
  // never got its value.
  for (CExprNode* b : nodeBlocks_) delete[] b;
  for (CExpression* b : exprBlocks_) delete[] b;
}

CExprNode* CExprStore::NewNode() {
  CExprNode* n;
  if (!freeNodes_.empty()) {
    n = freeNodes_.back();
    freeNodes_.pop_back();
  } else {
    // nodeUsed_ counts in the newest block alone; a new block is added only when that one is full,
    // so the earlier ones have no unused tail.
    if (nodeBlocks_.empty() || nodeUsed_ == kBlock) {
      nodeBlocks_.push_back(new CExprNode[kBlock]);
      nodeUsed_ = 0;
    }
    n = &nodeBlocks_.back()[nodeUsed_++];
  }
  *n = CExprNode();
  return n;
}

// Only puts the node on the free list. Children and symbol references must be dealt with first, as
// FreeTree does.
void CExprStore::FreeNode(CExprNode* n) { freeNodes_.push_back(n); }

CExpression* CExprStore::NewExpression(CSourceJob* job) {
  CExpression* e;
  if (freeExprs_) {
    e = freeExprs_;
    freeExprs_ = e->nextFree_;
  } else {
    if (exprBlocks_.empty() || exprUsed_ == kBlock) {
      exprBlocks_.push_back(new CExpression[kBlock]);
      exprUsed_ = 0;
    }
    e = &exprBlocks_.back()[exprUsed_++];
  }
  // Must come after the free list has moved on, since Reset clears nextFree_.
  e->Reset(job);
  return e;
}

// Null or an expression already freed is ignored, so it cannot enter the free list twice. A field
// still attached is deleted without receiving a value, and the symbol's back pointer is cleared
// only if it still points here.
void CExprStore::FreeExpression(CExpression* e) {
  if (!e || !e->live_) return;
  if (e->pendingBlock) e->pendingBlock->Unlink(e);
  e->FreeTree(e->root_);
  e->root_ = nullptr;
  for (CExprNode* n : e->operands_) e->FreeTree(n);
  e->operands_.clear();
  delete e->field_;
  e->field_ = nullptr;
  if (e->defined_ && e->defined_->defining_ == e) e->defined_->defining_ = nullptr;
  e->defined_ = nullptr;
  e->live_ = false;
  e->nextFree_ = freeExprs_;
  freeExprs_ = e;
}

// ---------------------------------------------------------------- expression

CExpression::~CExpression() { delete field_; }

// Overwrites pointers without freeing what they held, so the expression must be new or have been
// through FreeExpression.
void CExpression::Reset(CSourceJob* job) {
  job_ = job;
  uses_ = 1;
  result_ = Result();
  uninit_ = false;
  line_ = column_ = -1;
  file_ = nullptr;
  defined_ = nullptr;
  field_ = nullptr;
  root_ = nullptr;
  operands_.clear();
  unaries_.clear();
  ops_.clear();
  pendingBlock = nullptr;
  pendingPrev = pendingNext = nullptr;
  live_ = true;
  nextFree_ = nullptr;
}

// An unresolved leaf withdraws its reference before the node is recycled; otherwise the symbol
// would later resolve a node that belongs to another tree.
void CExpression::FreeTree(CExprNode* n) {
  if (!n) return;
  FreeTree(n->left);
  FreeTree(n->right);
  if (n->symbol) n->symbol->RemoveReference(this);
  job_->Store().FreeNode(n);
}

void CExpression::PushConstant(std::int32_t value) {
  CExprNode* n = job_->Store().NewNode();
  n->SetKind(N);
  n->SetValue(value);
  n->folded = true;
  operands_.push_back(n);
  ApplyPendingUnaries();
}

// A symbol already resolved is folded in as a value. Otherwise the leaf is registered with the
// symbol, which is how Resolve finds it later.
CSymbol* CExpression::PushSymbol(const char* name, int line, int column) {
  CSymbolList& list = job_->Symbols();
  CSymbol* s = list.Find(name);
  if (!s) s = list.Declare(name, line, column);
  CExprNode* n = job_->Store().NewNode();
  n->count = s->Rec()->Count;
  n->slot = s->Slot();
  n->SetKind(SymbolKind(s));
  if (s->IsResolved()) {
    n->folded = true;
    n->SetValue(s->Value());
  } else {
    n->symbol = s;
    s->AddReference(this, n);
  }
  operands_.push_back(n);
  ApplyPendingUnaries();
  return s;
}

void CExpression::PushLocation(CSegment* segment, std::int32_t offset) {
  CExprNode* n = job_->Store().NewNode();
  n->SetKind(A);
  const std::int32_t v = static_cast<std::int32_t>(segment->GetLocation()) + offset;
  n->SetValue(v);
  // In a relocatable segment the location is known only relative to the segment, so the leaf gets
  // a value record and stays unfolded, which keeps every operator above it in the tree. In other
  // segments it folds at once.
  if (segment->Relocatable()) {
    n->slot = segment->NewValueRecord(static_cast<std::uint32_t>(v));
  } else {
    n->folded = true;
  }
  operands_.push_back(n);
  ApplyPendingUnaries();
}

void CExpression::PushUnary(const CExprOperator* op) { unaries_.push_back(op); }

// Applied last in, first out, so the operator nearest the operand goes first: for negate, not, 5
// the result is -6 and then 6.
void CExpression::ApplyPendingUnaries() {
  while (!unaries_.empty()) {
    const CExprOperator* op = unaries_.back();
    unaries_.pop_back();
    Apply(op, true);
  }
}

// Operands come off the stack right one first. When too few are present the new node is freed
// before the throw, because nothing owns it yet; after it is pushed, a throw leaves it to be freed
// with the expression.
void CExpression::Apply(const CExprOperator* op, bool unary) {
  CExprNode* n = job_->Store().NewNode();
  n->op = op;
  n->unary = unary;
  // Puts the operator code above the four kind bits, which the evaluator fills in.
  n->info.Node = static_cast<std::uint32_t>(op->Code()) & ~15u;
  if (unary) {
    if (operands_.empty()) {
      job_->Store().FreeNode(n);
      ThrowInvalid();
    }
    n->left = operands_.back();
    operands_.pop_back();
  } else {
    if (operands_.size() < 2) {
      job_->Store().FreeNode(n);
      ThrowInvalid();
    }
    n->right = operands_.back();
    operands_.pop_back();
    n->left = operands_.back();
    operands_.pop_back();
  }
  n->left->parent = n;
  if (n->right) n->right->parent = n;
  n->depth = 1 + std::max(n->left->depth, n->right ? n->right->depth : 0u);
  operands_.push_back(n);  // owned by the expression from here on, also when refused
  // Trees are walked recursively; a source cannot make one deep enough to exhaust the stack.
  if (n->depth > kMaxDepth) ThrowInvalid();
  if (!op->Evaluate(n)) ThrowInvalid();
  if (n->folded) {
    FreeTree(n->left);
    FreeTree(n->right);
    n->left = n->right = nullptr;
  }
}

// Equal priority also reduces, which makes operators group from the left: 10 - 4 - 3 becomes 6 -
// 3. For 2 + 3 * 4 the addition stays stacked until the product is made. A group marker stops the
// loop.
void CExpression::PushOperator(const CExprOperator* op) {
  while (!ops_.empty() && ops_.back() && ops_.back()->Priority() >= op->Priority()) {
    const CExprOperator* top = ops_.back();
    ops_.pop_back();
    Apply(top, false);
  }
  ops_.push_back(op);
}

void CExpression::OpenGroup() { ops_.push_back(nullptr); }

// Reduces back to the nearest marker and removes it. Without a marker the whole stack is reduced.
void CExpression::CloseGroup() {
  while (!ops_.empty()) {
    const CExprOperator* top = ops_.back();
    ops_.pop_back();
    if (!top) return;
    Apply(top, false);
  }
}

void CExpression::End(int line, int column) {
  line_ = line;
  column_ = column;
  // Position and file are kept because the field may be filled much later, when a symbol gets its
  // value, and its error must still point here.
  file_ = job_ ? job_->Files().Current() : nullptr;
  while (!ops_.empty()) {
    const CExprOperator* top = ops_.back();
    ops_.pop_back();
    // Markers of groups left open are skipped.
    if (top) Apply(top, false);
  }
  unaries_.clear();
  // With no operand there is no root, and the expression then counts as folded with the value 0.
  if (operands_.empty()) return;
  // Extra operands (a grammar that pushed without an operator) are dropped.
  root_ = operands_.back();
  operands_.pop_back();
  for (CExprNode* n : operands_) FreeTree(n);
  operands_.clear();
  root_->parent = nullptr;
  result_.count = root_->count;
  result_.kind = root_->Kind();
  result_.value = root_->Value();
}

// After the last use the expression is back in the store, so a caller must not touch it
// afterwards.
void CExpression::ConsumeUse() {
  if (--uses_ <= 0) job_->FreeExpression(this);
}

// The first call moves the folded root into result_; later uses of a repeated item read result_
// directly.
bool CExpression::GetConstant(std::int32_t& value) {
  if (root_) {
    if (!root_->folded) return false;
    result_.count = root_->count;
    result_.kind = root_->Kind();
    result_.value = root_->Value();
    FreeTree(root_);
    root_ = nullptr;
  }
  // Copied out first, because ConsumeUse may free the expression.
  value = result_.value;
  Finish();
  ConsumeUse();
  return true;
}

// defined_ and field_ are cleared before they are used, so a further call for a repeated item does
// not report the symbol or fill the field again.
void CExpression::Finish() {
  if (pendingBlock) pendingBlock->Unlink(this);
  if (defined_) {
    CSymbol* s = defined_;
    defined_ = nullptr;
    if (s->defining_ == this) s->defining_ = nullptr;
    s->ExpressionFinished(result_.value);
  }
  if (field_) {
    COperandField* f = field_;
    field_ = nullptr;
    // A value the field refuses does not stop the run: it is reported as an error for a strict
    // field and as a warning otherwise, or as a warning when there is no parser.
    try {
      f->Insert(result_.value);
    } catch (const CException& e) {
      CAsmParser* parser = job_ ? job_->Parser() : nullptr;
      // clang-format off
      if (f->Strict() && parser) parser->ReportErrorIn(file_, line_, column_, e.Text());
      else if (parser) parser->ReportWarningIn(file_, line_, column_, e.Text());
      else SendWarning(line_, column_, e.Text());
      // clang-format on
    }
    delete f;
  }
}

// Climbs until a node still has an open operand. In x * 2 + y, defining x as 3 folds the product
// to 6 and stops at the sum; defining y as 4 then folds the root to 10. Folding the root can free
// the whole expression, so nothing may use it after the return.
void CExpression::FoldUp(CExprNode* from) {
  for (CExprNode* n = from; n; n = n->parent) {
    if (n->op) {
      if (!n->left->folded || (n->right && !n->right->folded)) return;
      if (!n->op->Evaluate(n)) ThrowInvalid();
      if (!n->folded) return;
      FreeTree(n->left);
      FreeTree(n->right);
      n->left = n->right = nullptr;
    }
    if (!n->folded) return;
    if (n == root_) {
      result_.count = n->count;
      result_.kind = n->Kind();
      result_.value = n->Value();
      FreeTree(root_);
      root_ = nullptr;
      Finish();
      ConsumeUse();
      return;
    }
  }
}

void CExpression::Resolve(CExprNode* leaf) {
  CSymbol* s = leaf->symbol;
  // Cleared first, so that freeing the leaf does not call back into the symbol to remove the
  // reference.
  leaf->symbol = nullptr;
  leaf->folded = true;
  // A resolved symbol whose kind is still unknown counts as a number.
  leaf->SetKind(SymbolKind(s) == U ? N : SymbolKind(s));
  leaf->SetValue(s->Value());
  leaf->count = s->Rec()->Count;
  if (!root_) return;  // still being built: the operators are applied when it ends
  FoldUp(leaf);
}

// Call it after End. A root that has already been reduced to result_ is rebuilt as a number node
// first. Target 0x110 with location 0x100 and offset 2 gives 0x0E; with a relocatable segment the
// result stays open and false is returned.
bool CExpression::MakeRelative(CSegment* segment, std::int32_t offset) {
  if (!root_) {
    CExprNode* n = job_->Store().NewNode();
    n->SetKind(result_.kind ? result_.kind : N);
    n->SetValue(result_.value);
    n->count = result_.count;
    n->folded = true;
    root_ = n;
  }
  operands_.push_back(root_);
  root_ = nullptr;
  PushLocation(segment, offset);
  Apply(&OpSubtract, false);
  root_ = operands_.back();
  operands_.pop_back();
  root_->parent = nullptr;
  result_.kind = root_->Kind();
  result_.value = root_->Value();
  return root_->folded;
}

bool CExpression::ApplyConstant(std::int32_t constant, const CExprOperator* op) {
  return ApplyWithConstant(constant, op, false);
}

bool CExpression::ApplyConstantRight(const CExprOperator* op, std::int32_t constant) {
  return ApplyWithConstant(constant, op, true);
}

bool CExpression::ApplyWithConstant(std::int32_t constant, const CExprOperator* op, bool constantRight) {
  if (!root_) {
    CExprNode* n = job_->Store().NewNode();
    n->SetKind(result_.kind ? result_.kind : N);
    n->SetValue(result_.value);
    n->folded = true;
    root_ = n;
  }
  CExprNode* root = root_;
  // The tree moves to the operand stack, so root_ must let go of it: FreeExpression frees both,
  // and after a throw the tree would be freed twice.
  root_ = nullptr;
  // Push order decides the side: the root goes first for root op constant, as in 14 >> 1 = 7, and
  // second for constant op root.
  if (constantRight) operands_.push_back(root);
  PushConstant(constant);
  if (!constantRight) operands_.push_back(root);
  Apply(op, false);
  root_ = operands_.back();
  operands_.pop_back();
  root_->parent = nullptr;
  result_.kind = root_->Kind();
  result_.value = root_->Value();
  return root_->folded;
}

esi::CExpressionInfo* CExpression::WriteTree(IESIFile* file) {
  if (!root_) {
    // A value that is known: one number node.
    CExprNode* n = job_->Store().NewNode();
    n->SetKind(result_.kind ? result_.kind : N);
    n->SetValue(result_.value);
    n->folded = true;
    root_ = n;
  }
  return WriteNode(file, root_);
}

// Children are written before their parent, whose record points to theirs.
esi::CExpressionInfo* CExpression::WriteNode(IESIFile* file, CExprNode* n) {
  n->info.Left = n->left ? WriteNode(file, n->left) : nullptr;
  n->info.Right = n->right ? WriteNode(file, n->right) : nullptr;
  // The symbol may have gained a kind since the leaf was made, so leaf kinds are refreshed and the
  // open operators above them evaluated again.
  if (n->symbol) n->SetKind(SymbolKind(n->symbol));
  if (n->op && !n->folded) n->op->Evaluate(n);  // kinds of the symbols as they ended up
  // Only an open leaf refers to a value record; a folded one is written as its plain value.
  n->info.Leaf = (!n->op && n->slot && !n->folded) ? n->slot->Rec() : nullptr;
  file->GetSection(esi::kExpressionInfo)->Add(&n->info, 1);
  return &n->info;
}

}  // namespace Tolm
