#include "devices/standard/systemobject.h"

#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "devices/standard/framework.h"
#include "devices/standard/views/dialogs.h"

using core::AppContext;
using core::CConfiguration;
using core::RegisterComponentFileClasses;

namespace bp {
namespace {

const char* const SystemObjectClass = "CDevicesSystemObject";

// Factories alive, and whether the first of them created the language engine.
int Starts = 0;
bool OwnEngine = false;

// A language is a plain file name in the library's folder: a name that is empty or
// reaches into another folder names no language of this library (the file is empty then).
std::string LanguageFile(const std::string& language) { return core::LanguageFilePath(Library().Folder, language); }

// The engine tells the person about a missing or foreign file itself; its read error
// stays here.
bool TryLoad(CConfiguration& engine, const std::string& file) {
  try {
    return engine.LoadFromFile(file, true);
  } catch (...) {
    return false;
  }
}

}  // namespace

CDevicesSystemObject::CDevicesSystemObject(QObject* owner) : QObject(owner) {
  Library().SystemObject = this;
  core::RegisterTexts(this, SystemObjectClass);
}

CDevicesSystemObject::~CDevicesSystemObject() {
  core::UnRegisterTexts(this);
  if (Library().SystemObject == this) Library().SystemObject = nullptr;
}

CDevicesSystemObject* SystemObject() { return Library().SystemObject; }

std::string SystemText(QString CDevicesSystemObject::*text) {
  const CDevicesSystemObject* s = SystemObject();
  return s ? (s->*text).toStdString() : std::string();
}

void StartLibraryLanguage() {
  if (Starts > 0) {
    ++Starts;
    return;
  }
  if (!AppContext().GlobalLanguage) {
    RegisterComponentFileClasses();
    AppContext().GlobalLanguage = new CConfiguration(nullptr);
    OwnEngine = true;
  }
  new CDevicesSystemObject(nullptr);
  Library().Language.clear();
  Starts = 1;
}

void StopLibraryLanguage() {
  if (Starts <= 0 || --Starts > 0) return;
  // The cached dialogs are registered with the engine: they go first.
  DeleteDeviceDialogs();
  delete Library().SystemObject;
  if (OwnEngine) {
    delete AppContext().GlobalLanguage;
    AppContext().GlobalLanguage = nullptr;
    OwnEngine = false;
  }
  Library().Language.clear();
}

HRESULT SetLibraryLanguage(const char* language) {
  try {
    CConfiguration* engine = AppContext().GlobalLanguage;
    if (!engine) return E_FAIL;
    CLibraryState& lib = Library();
    const std::string name = language ? language : "";
    if (name == lib.Language) return !lib.Language.empty() && engine->IsLoaded() ? S_OK : E_FAIL;
    const std::string file = LanguageFile(name);
    if (file.empty()) return E_FAIL;
    if (TryLoad(*engine, file)) {
      lib.Language = name;
      return S_OK;
    }
    // A failed load has already moved the replacement words along; loading the current
    // language again brings its texts back and gives the next switch the right words.
    if (!lib.Language.empty()) TryLoad(*engine, LanguageFile(lib.Language));
    return E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

std::string HelpIndex() { return "Help/" + Library().Language + "/Corekit.Idx"; }

}  // namespace bp
