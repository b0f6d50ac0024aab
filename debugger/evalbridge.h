// The bridge to the expression evaluator: "Eval.so" in the folder Eval beside the program,
// bound on first use. The source view asks it for the value hints of variables.
#pragma once

#include <memory>
#include <string>

#include "objfile/esi.h"

class CProcessor;

// The value of the expression in that scope of that processor, or the evaluator's error
// text (then *error, when given, is set); empty when the evaluator cannot be bound (it lies
// beside the program that hosts the processor, so there is none without one) or fails (no
// box is shown).
std::string CalcExpression(const std::string& text, bool binary, CProcessor* processor, const dbg::CAreaInfo* scope,
                           bool* error = nullptr);

// Forgets the bound evaluator, so that the next use binds it again.
void UnbindExpressionEvaluator();

class IExpressionResult;

// The evaluator of a watch list: one factory and one handlers object for a processor, in
// the scope last set. Lines it makes read and write through it, so it outlives them.
class CWatchEvaluator {
 public:
  explicit CWatchEvaluator(CProcessor* processor);
  ~CWatchEvaluator();
  CWatchEvaluator(const CWatchEvaluator&) = delete;
  CWatchEvaluator& operator=(const CWatchEvaluator&) = delete;
  // False when the evaluator could not be bound: then no line is made.
  void SetScope(const dbg::CAreaInfo* scope);
  // A line for the expression (the caller releases it), or null.
  IExpressionResult* Evaluate(const std::string& text);

 private:
  struct CState;
  std::unique_ptr<CState> F;
};
