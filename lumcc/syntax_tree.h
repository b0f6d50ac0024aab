// The syntax tree the grammar builds (asm2c.grm) and the semantic pass reads: node types
// and the positions of their children. The grammar pushes children in source order before
// it makes their parent, so the positions follow the source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analyser/omnilex.h"

namespace lumcc {

enum ENode : int32_t {
  kEmpty = 0,        // empty statement, list head, empty for-part
  kSizeofType = 1,   // text: the type words
  kFunction = 3,     // text: name; 1 parameters (6), 2 body list, 3 the closing brace
  kDeclaration = 5,  // 1 modifier (73), 2 type (74), 3 function (3) or the list of variables (20)
  kParameters = 6,   // head of the parameter list; the parameters (8) follow as next
  kParameter = 8,    // 1 modifier, 2 type, 3 name (71) or null
  kBreak = 9,
  kContinue = 10,
  kCompound = 11,  // A: statement list
  kScalar = 12,    // text: name
  kArray = 13,     // text: name; A: size expression (kEmpty when none)
  kReturn = 14,    // A: expression or null
  kIf = 15,        // 1 condition, 2 then, 3 else or null
  kFor = 16,       // 1 initialisation, 2 condition, 3 step, 4 body
  kWhile = 17,     // A condition, B body
  kDoWhile = 18,   // A body, B condition
  kCase = 19,      // A value, B statement list
  kVariable = 20,  // A declarator (12, 13), B initialiser or null
  kDefault = 21,   // A statement list
  kSwitch = 22,    // 1 value, 2 head of the case list, 3 default (21) or kEmpty
  kComma = 23,
  // clang-format off
  kConditional = 24,   // 1 condition, 2 when true, 3 when false
  kOr = 25, kAnd, kBitOr, kBitXor, kBitAnd,
  kSizeof = 30,        // A: operand (1 or 71)
  kCall = 31,          // text: name; A: first argument or null
  kMult = 32, kDiv, kMod, kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual, kLShift, kRShift,
  kPlus, kMinus,
  kAssign = 45, kAssignPlus, kAssignMinus, kAssignMult, kAssignDiv, kAssignMod, kAssignLShift,
  kAssignRShift, kAssignBitAnd, kAssignBitXor, kAssignBitOr,
  kNot = 56, kBitInverse, kUnaryPlus, kUnaryMinus,
  kPreIncrement = 60, kPreDecrement = 61,
  kPostIncrement = 65, kPostDecrement = 66,
  kInteger = 67, kFloat, kCharacter, kString,
  // clang-format on
  kIdentifier = 71,
  kElement = 72,   // text: array name; A: index
  kModifier = 73,  // text: modifier word or null; A: __bits width or null
  kType = 74,      // text: type words or null
};

// A node; made by the compiler's CreateNode, owned by its tree.
class CNode final : public IOmnilexTreeNode {
 public:
  int32_t QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return kOmnilexNoInterface;
  }
  // The tree owns every node; the counts only follow the analyser's use.
  uint32_t AddRef() override { return ++Refs; }
  uint32_t Release() override { return Refs ? --Refs : 0; }
  char* NodeName(char* buffer) override;

  CNode* Child(int position) const { return position >= 1 && position <= 4 ? Children[position - 1] : nullptr; }

  uint32_t Refs = 1;
  CNode* A = nullptr;
  CNode* B = nullptr;
  CNode* Parent = nullptr;
  CNode* Next = nullptr;
  CNode* Last = nullptr;
  CNode* Children[4] = {};
  int32_t Type = 0;
  const char* Text = nullptr;
  int32_t Line = 0;
  int32_t Column = 0;
  const char* File = nullptr;
};

}  // namespace lumcc
