// Feeds one input to the component reader (as a component stream), to the language engine
// (as a script) and to the assignment and call lines. A reader may refuse its input with
// EReadError and a line may raise EConvertError; anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/components/componentfile.h"
#include "core/components/componentmodel.h"
#include "core/components/language.h"
#include "core/components/propertypath.h"
#include "core/components/safeobjectstream.h"
#include "core/stdstream.h"
#include "core/strconv.h"

using core::CAssigns;
using core::CConfiguration;
using core::CLoadErrorAnswer;
using core::CSafeObjectStream;
using core::EConvertError;
using core::EReadError;
using core::IComponentUI;
using core::ProcessAssign;
using core::ProcessFunction;
using core::RegisterComponentFileClasses;
using core::SetComponentUI;

namespace {

class CQuietUI : public IComponentUI {
 public:
  void Fatal(const std::string&) override {}
  bool Continue(const std::string&) override { return true; }
  CLoadErrorAnswer LoadError(const std::string&, const std::string&, const std::string&, bool canDelete) override {
    return canDelete && (++FCount & 1) ? CLoadErrorAnswer::Delete : CLoadErrorAnswer::Ignore;
  }

 private:
  unsigned FCount = 0;
};

CQuietUI QuietUI;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    RegisterComponentFileClasses();
    SetComponentUI(&QuietUI);
    return true;
  }();
  (void)ready;

  CSafeObjectStream stream;
  stream.Data().assign(data, data + size);
  try {
    delete stream.ReadComponent(nullptr);
  } catch (const EReadError&) {}

  const std::string text(reinterpret_cast<const char*>(data), size);
  CConfiguration language;
  auto* assigns = new CAssigns(&language);
  assigns->setObjectName("Assigns1");
  assigns->List()->Add("x");
  language.Register(assigns, "CAssigns");
  language.Register(&language, "CConfiguration");
  try {
    language.List()->SetText(text);
  } catch (const EConvertError&) {}
  try {
    ProcessAssign(&language, text);
  } catch (const EConvertError&) {}
  ProcessFunction(&language, text);
  return 0;
}
