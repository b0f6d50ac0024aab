#include "controls/flatstartup.h"

#include <QCoreApplication>

#include <memory>

#include "controls/controlclasses.h"
#include "controls/dialogs/commondialogs.h"
#include "controls/forms.h"
#include "controls/wheel.h"
#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "core/dllsupport.h"
#include "core/formats.h"
#include "core/langtexts.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "gui/messageboxes.h"

using core::AppContext;
using core::CConfiguration;
using core::CDefaultLanguageTexts;
using core::CParamList;
using core::InitFormatSupport;
using core::InitStartPaths;
using core::RegisterComponentFileClasses;
using core::SetComponentUI;
using core::SetLanguageTexts;
using core::StartLogFile;
using core::UnLoadLibs;

namespace controls {

using gui::CBoxAnswer;
using gui::CWidgetComponentUI;
using gui::SetBoxButtonTexts;

namespace {
bool Started = false;
std::vector<std::string> Steps;
std::unique_ptr<CWidgetComponentUI> ComponentBoxes;

void Step(const char* name) { Steps.emplace_back(name); }
}  // namespace

namespace {
// The number-system names of the conversions, from the system object the language file
// retexts; a name the file leaves empty keeps its built-in text.
class CFlatLanguageTexts : public CDefaultLanguageTexts {
 public:
  std::string StringName() const override { return Pick(&CFlatSystemObject::StringName, String); }
  std::string NumberName() const override { return Pick(&CFlatSystemObject::NumberName, Number); }
  std::string SignedName() const override { return Pick(&CFlatSystemObject::SignedName, Signed); }
  std::string FloatName() const override { return Pick(&CFlatSystemObject::FloatName, Float); }

 private:
  static std::string Pick(QString CFlatSystemObject::*name, const std::string& builtIn) {
    if (!ControlsContext().FlatSystemObject || (ControlsContext().FlatSystemObject->*name).isEmpty()) return builtIn;
    return (ControlsContext().FlatSystemObject->*name).toStdString();
  }
};
CFlatLanguageTexts FlatLanguageTexts;
}  // namespace

void FlatStartup() {
  if (Started) return;
  Started = true;
  Steps.clear();
  AddShutdownStep("~libraries", [] { UnLoadLibs(); });
  Step("metrics");
  MeasureFlatMetrics();
  Step("classes");
  RegisterControlClasses();
  RegisterComponentFileClasses();
  Step("language");
  AppContext().GlobalLanguage = new CConfiguration(nullptr);
  AddShutdownStep("~language", [] {
    delete AppContext().GlobalLanguage;
    AppContext().GlobalLanguage = nullptr;
  });
  Step("paths");
  InitStartPaths();
  Step("system object");
  ControlsContext().FlatSystemObject = new CFlatSystemObject(qApp);
  ControlsContext().FlatSystemObject->setObjectName("FlatSystemObject");
  // No designer hosts this library here: the handlers are always installed.
  ControlsContext().FlatSystemObject->SetHandlers();
  SetLanguageTexts(&FlatLanguageTexts);
  // The language's button names are listed in the order of the answers.
  SetBoxButtonTexts([](CBoxAnswer button) {
    const int index = int(button);
    return ControlsContext().FlatSystemObject && index < ControlsContext().FlatSystemObject->ButtonName.Count()
               ? ControlsContext().FlatSystemObject->ButtonName[index]
               : std::string();
  });
  // The boxes of the component model with the load-error dialog; the parameters dialog edits
  // parameter lists.
  ComponentBoxes = NewDialogComponentUI();
  CParamList::SetEditor(
      [](const std::string& caption, CParamList& list) { return EditParametersExecute(AppContext(), caption, list); });
  SetComponentUI(ComponentBoxes.get());
  AddShutdownStep("~system object", [] {
    SetComponentUI(nullptr);
    ComponentBoxes.reset();
    CParamList::SetEditor(nullptr);
    SetLanguageTexts(nullptr);
    SetBoxButtonTexts(nullptr);
    delete ControlsContext().FlatSystemObject;
    ControlsContext().FlatSystemObject = nullptr;
  });
  // The dialogs kept by the forms' cache use the system object: they go before it.
  InitFormCache();
  Step("log");
  if (qApp) StartLogFile(QCoreApplication::applicationFilePath().toStdString());
  Step("wheel");
  RegisterWheel();
  Step("grid");
  ControlsContext().GridWidth = 4;
  ControlsContext().GridHeight = 4;
  ControlsContext().MainWindow = nullptr;
  Step("formats");
  InitFormatSupport();
}

void FlatShutdown() {
  if (!Started) return;
  RunShutdownSteps(Steps);
  Started = false;
  AppContext().PredStartPath.clear();
}

bool FlatStarted() { return Started; }
const std::vector<std::string>& FlatStartupSteps() { return Steps; }

}  // namespace controls
