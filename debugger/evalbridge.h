// The bridge to the expression evaluator: "Eval.so" in the folder Eval beside the program,
// bound on first use. The source view asks it for the value hints of variables.
#pragma once

#include <string>

#include "objfile/esi.h"

class CProcessor;

// The value of the expression in that scope of that processor, or the evaluator's error
// text; empty when the evaluator cannot be bound or fails (no box is shown).
std::string CalcExpression(const std::string& text, bool binary, CProcessor* processor, const dbg::CAreaInfo* scope);

// Forgets the bound evaluator, so that the next use binds it again.
void UnbindExpressionEvaluator();
