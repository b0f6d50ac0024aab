// The export of Eval.so: a factory object per evaluation.
#include <cstddef>
#include <string>
#include <utility>

#include "eval/evaluator.h"
#include "platform/export.h"
#include "plugin/unknown.h"

namespace {

// A line: its expression is evaluated again at every Prepare, so it follows the program.
class CResult final : public CUnknown<IExpressionResult> {
 public:
  // Nothing is evaluated here. The handlers pointer is stored without taking a reference, so the
  // handlers must outlive this line and the children it makes.
  CResult(std::string name, std::string text, IExpressionHandlers* handlers, bool binary)
      : FName(std::move(name)), FText(std::move(text)), FHandlers(handlers), FBinary(binary) {}
  void Prepare() override {
    FInfo = eval::Describe(FText, FHandlers, FBinary);
    FPrepared = true;
  }
  // With three children, indexes 0 to 2 pass; 3 or -1 gives E_FAIL and leaves *child untouched.
  // The child carries its own expression and is evaluated on first use.
  HRESULT GetChild(int index, IExpressionResult** child) override {
    Ready();
    if (!child || index < 0 || std::size_t(index) >= FInfo.Children.size()) return E_FAIL;
    const eval::CNodeInfo::CChild& c = FInfo.Children[std::size_t(index)];
    *child = new CResult(c.Name, c.Expression, FHandlers, FBinary);
    return S_OK;
  }
  bool SetValue(const char* text) override {
    if (!text) return false;
    const std::string error = eval::Assign(FText, text, FHandlers);
    // Prepare runs even after a refusal and replaces all of FInfo, so the error text has to be put
    // in afterwards; it then stays until the next Prepare.
    Prepare();
    if (error.empty()) return true;
    FInfo.Text.Value = error;
    return false;
  }
  const char* GetValue() override { return Ready().Text.Value.c_str(); }
  const char* GetPrefix() override { return Ready().Text.Prefix.c_str(); }
  const char* GetName() override { return FName.c_str(); }
  const char* GetEditText() override { return Ready().Edit.c_str(); }
  bool IsReadOnly() override { return Ready().ReadOnly; }
  // The cast cannot overflow, as at most kMaxChildren (4096) children are listed.
  int GetChildCount() override { return int(Ready().Children.size()); }

 private:
  // Evaluates on first use only; later getters read the same snapshot until Prepare or SetValue
  // renews it.
  const eval::CNodeInfo& Ready() {
    if (!FPrepared) Prepare();
    return FInfo;
  }
  std::string FName, FText;
  IExpressionHandlers* FHandlers;
  bool FBinary;
  bool FPrepared = false;
  eval::CNodeInfo FInfo;
};

class CFactory final : public CUnknown<IExpressionFactory> {
 public:
  void SetHandlers(IExpressionHandlers* handlers) override { FHandlers = handlers; }
  void Reserved4() override {}
  // S_OK means only that a line was made: a bad expression shows up later in its value text.
  // Handlers and the binary setting are copied now, so later setter calls don't reach existing
  // lines.
  HRESULT Calculate(const char* text, const char* shown, IExpressionResult** result) override {
    if (!result || !text) return E_FAIL;
    *result = nullptr;
    return platform::GuardExport(E_FAIL, [&] {
      *result = new CResult(shown ? shown : text, text, FHandlers, FBinary);
      return S_OK;
    });
  }
  void Refresh() override {}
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
