// The state that the program's own windows share: the main window, the current desktop
// file, the program's system object and the splash screen. It lives in one object beside
// the core library's CAppContext and the control library's CControlsContext.
//
// The start-up owns the three and hands them, as one CContexts, to the main window, which
// hands them on to the parts and dialogs it creates. ProgramContexts() reaches them
// where no owner can hand them: the start-up itself, the component factory that builds a
// window named in a desktop file, and the message-box and exception handlers the
// libraries call.
#pragma once

#include <string>

#include "controls/controlscontext.h"
#include "core/appcontext.h"

class TMainForm;
class CTarlinSystemObject;
class TSplashScreen;

struct CShellContext {
  TMainForm* MainForm = nullptr;
  // The current desktop file, relative to the start folder or absolute.
  std::string DesktopFileName;
  // The one system object (null before start-up and after shutdown).
  CTarlinSystemObject* TarlinSystemObject = nullptr;
  TSplashScreen* SplashScreen = nullptr;
};

CShellContext& ShellContext();

// The contexts of every layer, as the main window and what it creates are handed them.
struct CContexts {
  core::CAppContext& App;
  controls::CControlsContext& Controls;
  CShellContext& Shell;
};

// The program's contexts.
CContexts ProgramContexts();
