// The language file reader on arbitrary bytes: the compressed container, the streamed
// configuration in it and its script, applied to registered objects at once and again when
// a second file replaces the texts. A file that cannot be read is refused with an error;
// anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>

#include "core/components/componentfile.h"
#include "core/components/componentmodel.h"
#include "core/components/language.h"
#include "core/components/propertypath.h"
#include "tools/dev/scratch.h"

using core::CAssigns;
using core::CConfiguration;
using core::CLoadErrorAnswer;
using core::IComponentUI;
using core::RegisterComponentFileClasses;
using core::SetComponentUI;

namespace {

class CQuietUI : public IComponentUI {
 public:
  void Fatal(const std::string&) override {}
  bool Continue(const std::string&) override { return true; }
  CLoadErrorAnswer LoadError(const std::string&, const std::string&, const std::string&, bool) override {
    return CLoadErrorAnswer::Ignore;
  }
};

CQuietUI QuietUI;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = [] {
    RegisterComponentFileClasses();
    SetComponentUI(&QuietUI);
    return devscratch::MakeFolder("language_fuzz") + "/input.Lng";
  }();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  CConfiguration language;
  auto* assigns = new CAssigns(&language);
  assigns->setObjectName("Assigns1");
  assigns->List()->Add("x");
  language.Register(assigns, "CAssigns");
  language.Register(&language, "CConfiguration");
  // Twice: the second load replaces the first one's texts by its own.
  for (int pass = 0; pass < 2; ++pass) {
    try {
      language.LoadFromFile(file, true);
    } catch (const std::exception&) {}
  }
  language.UnRegister(assigns);
  return 0;
}
