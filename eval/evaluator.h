// The evaluator: C-like expressions (arithmetic, comparison, logic, conditional, indexing,
// member access, casts to the base types) over the values the handlers find, formatted in
// decimal and hexadecimal (and binary on request).
#pragma once

#include <string>

#include "eval/expression.h"

namespace eval {

struct CResultText {
  std::string Prefix;
  std::string Value;
};

// Never throws: errors come back as the value text "error: ...".
CResultText Evaluate(const std::string& text, IExpressionHandlers* handlers, bool binary);

}  // namespace eval
