// Link-time expressions: a value that the assembler could not compute (it depends on a
// relocatable address or an external) arrives with a tree of expression records. After
// placement and the resolution of externals the tree is evaluated once, turning the value
// into an address or a constant.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "asm/engine/module.h"
#include "objfile/esi.h"

namespace Tolm {

// Value states (flags bits 3-5) are the module writer's kKindMask, kValueExpression,
// kValueAddress and kValueConstant. Node kinds:
constexpr std::uint32_t kNodeAddress = 1;
constexpr std::uint32_t kNodeConstant = 2;

// Why a value could not be computed.
struct CEvalFailure {
  enum Reason {
    kNone,
    kRefused,  // operand kinds the operator does not take
    kDivideByZero,
    kUnknownOperator,
    kUndefinedExternal,
    kUnresolved,  // a value that is still an expression (or refers to itself)
    kTooDeep,
    kInvalidBitAddress,
  };
  Reason reason = kNone;
  std::uint32_t code = 0;        // the operator code
  const char* symbol = nullptr;  // the value concerned, when it has a name
  std::string detail;            // the operands of a refused bit address
  // Readable text of the failure (without context).
  std::string Text() const;
};

class CLinkEvaluator {
 public:
  static constexpr int kMaxDepth = 4096;

  // Registers the expression records of a loaded module, so that each node is evaluated
  // only once and a tree that loops back on itself is caught.
  void AddNodes(esi::CExpressionInfo* first, std::size_t count);
  // Evaluates the value when it is an expression. True when it now holds an address or a
  // constant (or was never an expression); false with the failure otherwise.
  bool EvaluateValue(esi::CValueInfo* value, CEvalFailure& failure);

  // The operator rule: sets the node from its operands; false to refuse.
  static bool Apply(std::uint32_t code, esi::CExpressionInfo* node, CEvalFailure& failure);

 private:
  bool Value(esi::CValueInfo* value, CEvalFailure& failure, int depth);
  bool Node(esi::CExpressionInfo* node, CEvalFailure& failure, int depth);
  std::uint8_t* Mark(const esi::CExpressionInfo* node);

  struct Range {
    const esi::CExpressionInfo* first;
    std::size_t count;
    std::size_t markAt;
  };
  std::vector<Range> ranges_;        // sorted by address
  std::vector<std::uint8_t> marks_;  // 0 new, 1 being evaluated, 2 done
  std::uint8_t spare_ = 0;
};

}  // namespace Tolm
