// The export of Eval.so: a factory object per evaluation.
#include <string>

#include "eval/evaluator.h"
#include "platform/export.h"
#include "plugin/unknown.h"

namespace {

class CResult final : public CUnknown<IExpressionResult> {
 public:
  explicit CResult(eval::CResultText text) : FText(std::move(text)) {}
  void Prepare() override {}
  const char* GetValue() override { return FText.Value.c_str(); }
  const char* GetPrefix() override { return FText.Prefix.c_str(); }

 private:
  eval::CResultText FText;
};

class CFactory final : public CUnknown<IExpressionFactory> {
 public:
  void SetHandlers(IExpressionHandlers* handlers) override { FHandlers = handlers; }
  void Reserved4() override {}
  HRESULT Calculate(const char* text, const char*, IExpressionResult** result) override {
    if (!result || !text) return E_FAIL;
    *result = nullptr;
    return platform::GuardExport(E_FAIL, [&] {
      *result = new CResult(eval::Evaluate(text, FHandlers, FBinary));
      return S_OK;
    });
  }
  void Reserved6() override {}
  void SetLineBreak(const char* text) override { FLineBreak = text ? text : ""; }
  void SetBinary(bool binary) override { FBinary = binary; }

 private:
  IExpressionHandlers* FHandlers = nullptr;
  std::string FLineBreak = "\n";
  bool FBinary = false;
};

}  // namespace

TARLIN_EXTERN_C HRESULT CreateExpressionFactory(IExpressionFactory** factory) {
  if (!factory) return E_FAIL;
  *factory = nullptr;
  return platform::GuardExport(E_FAIL, [&] {
    *factory = new CFactory;
    return S_OK;
  });
}
