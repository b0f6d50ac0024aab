// Tarlin: the environment a user starts.
#include <QByteArray>

#include <string>
#include <vector>

#include "controls/flatinit.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "shell/startup.h"
#include "shell/systemobject.h"

int main(int argc, char** argv) {
  CApplication app(argc, argv);
  InitStartPaths();
  StartLogFile(ExePath + "/Tarlin");
  FlatStartup();
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = RunTarlin(args);
  TarlinDone();
  FlatShutdown();
  return code;
}
