// The state that the program's own windows share: the main window, the current desktop
// file, the program's system object and the splash screen. It lives in one object,
// reached through ShellContext(), beside AppContext() and ControlsContext() of the
// libraries below.
#pragma once

#include <string>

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
