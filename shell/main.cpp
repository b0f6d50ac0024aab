// Tarlin: the environment a user starts.
#include <QByteArray>

#include <string>
#include <vector>

#include "controls/flatstartup.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "shell/startup.h"
#include "shell/systemobject.h"

using controls::CApplication;
using controls::FlatShutdown;
using controls::FlatStartup;
using core::AppContext;
using core::InitStartPaths;
using core::StartLogFile;

int main(int argc, char** argv) {
  // The command line is the environment's own: "--platform" names a hardware platform here, not
  // a display plug-in, so the widget library sees the program's name and nothing else.
  std::vector<std::string> args(argv + 1, argv + argc);
  int widgetArgc = 1;
  CApplication app(widgetArgc, argv);
  InitStartPaths();
  StartLogFile(AppContext().ExePath + "/Tarlin");
  FlatStartup();
  const int code = RunTarlin(args);
  TarlinDone();
  FlatShutdown();
  return code;
}
