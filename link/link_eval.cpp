/*
 * Computes at link time the expressions that object records left open, folding a tree in place
 * into a constant or an address. EvaluateValue starts Value on a record, Value runs Node over its
 * tree, Node folds the operands before Apply computes the operator, and a leaf that is itself an
 * expression leads back into Value. Visit marks let a shared node be folded once and expose a
 * cycle; they exist for nodes registered with AddNodes, which must come before evaluation. The
 * first failure ends the walk and is kept in CEvalFailure, whose Text makes the message.
 */
#include "link/link_eval.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "asm/engine/engine_messages.h"

namespace Tolm {

namespace {

const char* OperatorName(std::uint32_t code) {
  switch (code) {
    case 16: return "+";
    case 32: return "-";
    case 48: return "*";
    case 64: return "/";
    case 80: return "mod";
    case 96: return "- (negation)";
    case 112: return "+ (plus)";
    case 128: return "shl";
    case 144: return "shr";
    case 160: return "and";
    case 176: return "or";
    case 192: return "xor";
    case 208: return "not";
    case 224: return "<";
    case 240: return ">";
    case 256: return "<=";
    case 272: return ">=";
    case 288: return "==";
    case 304: return "!=";
    case kOpCodeLow: return "low";
    case kOpCodeHigh: return "high";
    case kOpCodeWholeLow: return "low";
    case kOpCodeSignedHigh: return "high";
    case kOpCodeBitAddress: return "byte.bit";
    default: return "?";
  }
}

// The low four bits of Node hold the kind and the bits above them the operator code, which is why
// the codes are multiples of 16. Null gives kind 0.
std::uint32_t KindOf(const esi::CExpressionInfo* n) { return n ? (n->Node & 15u) : 0; }
std::int32_t ValueOf(const esi::CExpressionInfo* n) { return static_cast<std::int32_t>(n->Value); }

void Set(esi::CExpressionInfo* node, std::uint32_t kind, std::uint32_t value) {
  node->Node = (node->Node & ~15u) | kind;
  node->Value = value;
}

}  // namespace

std::string CEvalFailure::Text() const {
  std::string invalid = GetMessageText(Msg::InvalidExpression);
  switch (reason) {
    case kRefused: return invalid + " (operator " + OperatorName(code) + " does not take these operands)";
    case kDivideByZero: return invalid + " (division by zero)";
    case kInvalidBitAddress: return std::string(GetMessageText(Msg::InvalidBitAddress)) + " " + detail;
    case kUnknownOperator: return invalid + " (unknown operator " + std::to_string(code) + ")";
    case kUndefinedExternal: return std::string(symbol ? symbol : "") + " : " + GetMessageText(Msg::UndefinedExternal);
    case kUnresolved: return invalid + " (the value cannot be computed)";
    case kTooDeep: return invalid + " (nested too deeply)";
    case kNone: break;
  }
  return invalid;
}

// Marks are appended in order of registration while ranges_ is kept sorted by address: after 10
// nodes, a block of 5 gets markAt 10 wherever it lies in memory. The growth can move marks_, so
// this must not run while Node holds a pointer into it.
void CLinkEvaluator::AddNodes(esi::CExpressionInfo* first, std::size_t count) {
  if (!first || count == 0) return;
  const Range r{first, count, marks_.size()};
  marks_.resize(marks_.size() + count, 0);
  const auto at = std::upper_bound(ranges_.begin(), ranges_.end(), r,
                                   [](const Range& a, const Range& b) { return a.first < b.first; });
  ranges_.insert(at, r);
}

// Takes the last range that starts at or before the node and checks that the node lies inside: in
// a block of 4 nodes the offset 3 has a mark, 4 gives null.
std::uint8_t* CLinkEvaluator::Mark(const esi::CExpressionInfo* node) {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), node,
                             [](const esi::CExpressionInfo* p, const Range& r) { return p < r.first; });
  if (it == ranges_.begin()) return nullptr;
  --it;
  const std::size_t index = static_cast<std::size_t>(node - it->first);
  return index < it->count ? &marks_[it->markAt + index] : nullptr;
}

bool CLinkEvaluator::Apply(std::uint32_t code, esi::CExpressionInfo* node, CEvalFailure& failure) {
  esi::CExpressionInfo* l = node->Left;
  esi::CExpressionInfo* r = node->Right;
  const std::uint32_t lk = KindOf(l), rk = KindOf(r);
  const bool unary = code == 96 || code == 112 || code == 208 || code == kOpCodeLow || code == kOpCodeHigh ||
                     code == kOpCodeWholeLow || code == kOpCodeSignedHigh;
  const bool constants = unary ? lk == kNodeConstant : (lk == kNodeConstant && rk == kNodeConstant);
  const std::uint32_t a = l ? l->Value : 0, b = r ? r->Value : 0;
  const std::int32_t sa = l ? ValueOf(l) : 0, sb = r ? ValueOf(r) : 0;
  auto refuse = [&] {
    failure.reason = CEvalFailure::kRefused;
    failure.code = code;
    return false;
  };
  switch (code) {
    // An address can be moved by a number from either side; the sum of two addresses has no
    // meaning and is refused.
    case 16:
      // clang-format off
      if (lk == kNodeAddress && rk == kNodeConstant) Set(node, kNodeAddress, a + b);
      else if (lk == kNodeConstant && rk == kNodeAddress) Set(node, kNodeAddress, a + b);
      else if (constants) Set(node, kNodeConstant, a + b);
      else return refuse();
      // clang-format on
      return true;
    // Two addresses give their distance as a number: 120h - 100h is 20h. A constant minus an
    // address is refused.
    case 32:
      // clang-format off
      if (lk == kNodeAddress && rk == kNodeAddress) Set(node, kNodeConstant, a - b);
      else if (lk == kNodeAddress && rk == kNodeConstant) Set(node, kNodeAddress, a - b);
      else if (constants) Set(node, kNodeConstant, a - b);
      else return refuse();
      // clang-format on
      return true;
    case 96:
    case 112:
    case 208:
      if (!constants) return refuse();
      // 0u - a negates without signed overflow: 5 becomes FFFFFFFBh.
      Set(node, kNodeConstant, code == 96 ? 0u - a : code == 112 ? a : ~a);
      return true;
    case kOpCodeLow:
    case kOpCodeHigh:
      // A byte of an address is a plain number (an immediate operand).
      if (lk != kNodeAddress && lk != kNodeConstant) return refuse();
      // 1234h gives 34h for low and 12h for high.
      Set(node, kNodeConstant, (code == kOpCodeLow ? a : a >> 8) & 0xFFu);
      return true;
    case kOpCodeWholeLow:
    case kOpCodeSignedHigh:
      // The PIC17 and 370 forms: the operand field that takes the result checks its range.
      if (lk != kNodeAddress && lk != kNodeConstant) return refuse();
      // The signed shift keeps the sign: FFFF8000h gives FFFFFF80h.
      Set(node, kNodeConstant, code == kOpCodeWholeLow ? a : static_cast<std::uint32_t>(sa >> 8));
      return true;
    case kOpCodeBitAddress: {
      // byte.bit: a byte of the bit-addressable area 20h..2Fh or a special function register
      // at a multiple of 8, and a bit 0..7; the result is an address in the bit memory.
      if ((lk != kNodeAddress && lk != kNodeConstant) || rk != kNodeConstant) return refuse();
      const bool low = a >= 0x20 && a <= 0x2F;
      const bool sfr = a >= 0x80 && a <= 0xFF && (a & 7) == 0;
      // b is unsigned, so a negative bit number is large and fails this test too.
      if (b > 7 || (!low && !sfr)) {
        failure.reason = CEvalFailure::kInvalidBitAddress;
        failure.code = code;
        char text[32];
        std::snprintf(text, sizeof text, "%02Xh.%d", a, sb);
        failure.detail = text;
        return false;
      }
      // 21h.3 becomes 1 * 8 + 3 = 11, and 90h.2 becomes 92h.
      Set(node, kNodeAddress, low ? (a - 0x20) * 8 + b : a + b);
      return true;
    }
    // clang-format off
    case 48: case 64: case 80: case 128: case 144: case 160: case 176: case 192:
    case 224: case 240: case 256: case 272: case 288: case 304:
      break;
    // clang-format on
    default:
      failure.reason = CEvalFailure::kUnknownOperator;
      failure.code = code;
      return false;
  }
  if (!constants) return refuse();
  std::uint32_t v = 0;
  switch (code) {
    case 48: v = a * b; break;
    case 64:
    case 80:
      if (sb == 0) {
        failure.reason = CEvalFailure::kDivideByZero;
        failure.code = code;
        return false;
      }
      if (sa == INT_MIN && sb == -1)
        v = code == 64 ? a : 0;  // wraps like the hardware
      else
        v = static_cast<std::uint32_t>(code == 64 ? sa / sb : sa % sb);
      break;
    // Shifting by 32 or more is undefined in C++, so the count is taken modulo 32: 33 shifts by 1.
    case 128: v = a << (b & 31); break;
    case 144: v = static_cast<std::uint32_t>(sa >> (b & 31)); break;
    case 160: v = a & b; break;
    case 176: v = a | b; break;
    case 192: v = a ^ b; break;
    // Comparisons are signed and give 1 or 0: FFFFFFFFh < 0 is 1.
    case 224: v = sa < sb; break;
    case 240: v = sa > sb; break;
    case 256: v = sa <= sb; break;
    case 272: v = sa >= sb; break;
    case 288: v = sa == sb; break;
    case 304: v = sa != sb; break;
  }
  Set(node, kNodeConstant, v);
  return true;
}

// A mark is 0 before the first visit, 1 while the node's operands and leaf are worked on and 2
// when it is done. Meeting 1 means that the tree leads back into itself. A node that failed keeps
// its 1, so later visits fail as well.
bool CLinkEvaluator::Node(esi::CExpressionInfo* node, CEvalFailure& failure, int depth) {
  if (depth > kMaxDepth) {
    failure.reason = CEvalFailure::kTooDeep;
    return false;
  }
  std::uint8_t* mark = Mark(node);
  if (!mark) mark = &spare_;  // a node outside the registered records: no visit marks
  if (*mark == 2) return true;
  if (*mark == 1) {
    failure.reason = CEvalFailure::kUnresolved;
    return false;
  }
  // spare_ is not marked, so an unregistered node is walked again whenever it is met, and
  // kMaxDepth ends a cycle through it.
  if (mark != &spare_) *mark = 1;
  if (node->Left && !Node(node->Left, failure, depth + 1)) return false;
  if (node->Right && !Node(node->Right, failure, depth + 1)) return false;
  const std::uint32_t code = node->Node & ~15u;
  if (code != 0) {
    if (!Apply(code, node, failure)) return false;
    // With the operator gone, walking the node again does not apply it twice.
    node->Node &= 15u;
  }
  if (esi::CValueInfo* v = node->Leaf) {
    if (!Value(v, failure, depth + 1)) return false;
    const std::uint32_t state = v->Flags & kKindMask;
    if (state == kValueAddress)
      Set(node, kNodeAddress, v->First);
    else if (state == kValueConstant)
      Set(node, kNodeConstant, v->First);
    else if (v->Flags & 2u) {
      failure.reason = CEvalFailure::kUndefinedExternal;
      failure.symbol = v->Name;
      return false;
    }
  }
  if (mark != &spare_) *mark = 2;
  return true;
}

// Turns an expression into a constant or an address and lets values in another state pass
// unchanged. depth grows through nested values as well as nodes, so kMaxDepth limits both
// together.
bool CLinkEvaluator::Value(esi::CValueInfo* value, CEvalFailure& failure, int depth) {
  if ((value->Flags & kKindMask) != kValueExpression) return true;
  esi::CExpressionInfo* root = value->Expression;
  if (!root) {
    failure.reason = CEvalFailure::kUnresolved;
    if (!failure.symbol) failure.symbol = value->Name;
    return false;
  }
  // Cleared first: a tree that leads back to its own value finds no tree there.
  value->Expression = nullptr;
  if (!Node(root, failure, depth + 1)) {
    // The innermost name is set first and kept, so the message names the value where the trouble
    // began.
    if (!failure.symbol) failure.symbol = value->Name;
    return false;
  }
  const std::uint32_t kind = root->Node & 15u;
  if (kind != kNodeAddress && kind != kNodeConstant) {
    failure.reason = CEvalFailure::kUnresolved;
    if (!failure.symbol) failure.symbol = value->Name;
    return false;
  }
  value->Flags = (value->Flags & ~kKindMask) | (kind == kNodeAddress ? kValueAddress : kValueConstant);
  value->First = root->Value;
  return true;
}

bool CLinkEvaluator::EvaluateValue(esi::CValueInfo* value, CEvalFailure& failure) {
  failure = CEvalFailure{};
  if (!Value(value, failure, 0)) return false;
  const std::uint32_t state = value->Flags & kKindMask;
  // Value passes a plain external without looking at it, so one that is still neither address nor
  // constant is caught here.
  if ((value->Flags & 2u) && state != kValueAddress && state != kValueConstant) {
    failure.reason = CEvalFailure::kUndefinedExternal;
    failure.symbol = value->Name;
    return false;
  }
  return true;
}

}  // namespace Tolm
