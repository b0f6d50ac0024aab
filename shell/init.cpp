/*
 * Makes the program's window and component classes known to the registries that create objects by
 * class name, and sets up the application's system object with the script loader that relies on
 * it. TarlinInit comes before stored windows are read, and TarlinDone takes the object and its
 * hooks down again. The registrations stay in place after that.
 */
#include "controls/controlclasses.h"
#include "controls/flatinit.h"
#include "core/components/language.h"
#include "shell/components.h"
#include "shell/mainform.h"
#include "shell/splash.h"
#include "shell/systemobject.h"
#include "views/editor/parsercache.h"
#include "views/editor/srctexts.h"
#include "views/editor/srcview.h"
#include "views/frame/messagesview.h"
#include "views/frame/statusbar.h"
#include "views/viewclasses.h"

using controls::CForm;
using controls::RegisterWidgetClass;
using core::IsComponentClassRegistered;
using core::RegisterComponentClass;

void TarlinInit() {
  static bool done = false;
  if (!done) {
    done = true;
    RegisterWidgetClass<CMessages>();
    RegisterWidgetClass<CStatusBar>();
    RegisterComponentClass<CDevicesState>();
    RegisterComponentClass<CDebuggerState>();
    RegisterComponentClass<CMessagesManagerState>();
    RegisterComponentClass<CTesterState>();
    RegisterComponentClass<COutsideDevicesState>();
    RegisterComponentClass<COutsideWindowState>();
    // A main window named in a desktop file has no owner to hand it the contexts.
    RegisterComponentClass(&TMainForm::staticMetaObject, [](QObject* owner) -> QObject* {
      return new TMainForm(ProgramContexts(), qobject_cast<QWidget*>(owner));
    });
    RegisterWidgetClass<TSplashScreen>();
    RegisterComponentClass<CTarlinSystemObject>();
    // CForm may have been registered elsewhere by now, and is then left as it is.
    if (!IsComponentClassRegistered("CForm")) RegisterWidgetClass<CForm>();
    RegisterViewClasses();
    RegisterSrcViewClass();
  }
  // Tested apart from the registrations, so a call after TarlinDone makes a new object without
  // registering the classes twice.
  if (!ShellContext().TarlinSystemObject) {
    ShellContext().TarlinSystemObject = new CTarlinSystemObject(nullptr);
    ShellContext().TarlinSystemObject->setObjectName("TarlinSystemObject");
    // Scripts kept in the stored form are read through the application's object.
    CParserCache::Instance().SetScriptLoader([](const std::string& file, std::vector<uint8_t>& stream) {
      if (ShellContext().TarlinSystemObject) ShellContext().TarlinSystemObject->DoLoadScript(file, stream);
    });
  }
}

void TarlinDone() {
  // The loader is removed before the object it reaches is deleted. The pointer is set to null at
  // the end so that TarlinInit can build anew.
  CParserCache::Instance().SetScriptLoader(nullptr);
  SetPhraseHandler(nullptr);
  delete ShellContext().TarlinSystemObject;
  ShellContext().TarlinSystemObject = nullptr;
}
