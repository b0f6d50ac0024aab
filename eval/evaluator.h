// The evaluator: C-like expressions (arithmetic, comparison, logic, conditional, indexing,
// member access, casts to the base types) over the values the handlers find, formatted in
// decimal and hexadecimal (and binary on request).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "eval/expression.h"

namespace eval {

struct CResultText {
  std::string Prefix;
  std::string Value;
};

// Never throws: errors come back as a value text that begins with kEvalErrorMark.
CResultText Evaluate(const std::string& text, IExpressionHandlers* handlers, bool binary);

// A line of a watch list: the value of an expression, what its in-place editor offers, and
// for an array or a record of the program (or a resource of several elements) the
// expressions of its elements or members, which become its child lines.
struct CNodeInfo {
  struct CChild {
    std::string Name, Expression;
  };
  CResultText Text;      // as Evaluate gives it; the prefix is the value's type
  std::string Edit;      // the value offered for editing (decimal)
  bool ReadOnly = true;  // the expression names no place that holds at most 64 bits
  std::vector<CChild> Children;
};

// At most this many child lines are listed for one value.
inline constexpr std::size_t kMaxChildren = 4096;

CNodeInfo Describe(const std::string& text, IExpressionHandlers* handlers, bool binary);

// Stores the value of the expression valueText into the place that text names. Empty on
// success, else the reason ("error: ...").
std::string Assign(const std::string& text, const std::string& valueText, IExpressionHandlers* handlers);

}  // namespace eval
