#include "shell/startup.h"

#include <QApplication>

#include <exception>

#include "controls/flatinit.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "gui/messageboxes.h"
#include "shell/mainform.h"
#include "shell/shellcommands.h"
#include "shell/splash.h"
#include "shell/systemobject.h"

using controls::ControlsContext;
using core::AddLogLine;
using core::GetAbsolutePath;

using gui::SetJobMode;

namespace {

// The failure desktop lies in the start folder; when the user's own desktop has that
// name it is not overwritten: the failure goes to the next free name.
std::string FailureDesktop(const CContexts& context) {
  const std::string& start = context.App.StartPath;
  const std::string user = GetAbsolutePath(start, context.Shell.DesktopFileName);
  std::string file = GetAbsolutePath(start, "$$Fail$$.TKD");
  for (int n = 1; file == user; ++n) file = GetAbsolutePath(start, "$$Fail$$" + std::to_string(n) + ".TKD");
  return file;
}

}  // namespace

int RunTarlin(const std::vector<std::string>& args) {
  QApplication::setApplicationName("Tarlin");
  TarlinInit();
  // The start-up owns the program's contexts and hands them to the main window.
  const CContexts context = ProgramContexts();
  TMainForm* form = nullptr;
  try {
    form = new TMainForm(context, nullptr);
    context.Controls.MainWindow = form;
    form->hide();
    // The configuration's language loads before the commands run: an unattended run must
    // already answer the boxes that loading may show, or a hidden box would wait for ever.
    for (const CCommandSection& section : ParseCommandLine(args))
      if (section.Name == "job") SetJobMode(true);
    form->ReadConfig();
    CShellCommands commands(*form);
    const bool goOn = ExecuteCommandLine(commands, args);
    if (goOn) {
      form->show();
      QApplication::exec();
      if (context.Controls.FlatSystemObject) context.Controls.FlatSystemObject->DoDeactivate(qApp);
      form->SaveOnExit();
      form->hide();
      form->ClearOnExit();
    }
    form->WriteConfig();
    // A fatal start-up failure ends an unattended run with the start-up failure's status.
    const int code = commands.AbortedInJob ? ExitStartFailure : commands.Failed ? ExitJobFailed : ExitOk;
    CloseSplash();
    delete form;
    return code;
  } catch (const std::exception& e) {
    if (context.Controls.FlatSystemObject)
      context.Controls.FlatSystemObject->DoException(qApp, e);
    else
      AddLogLine("%s", e.what());
    if (form) {
      form->EndJobMode();
      try {
        const std::string file = FailureDesktop(context);
        context.Shell.DesktopFileName = file;
        form->WriteDesktopAs(file);
      } catch (const std::exception& w) {
        AddLogLine("The failure desktop was not written: %s", w.what());
      }
      form->hide();
      form->ClearDesktop();
    }
  } catch (...) {
    // Not one of ours: nothing is saved, but the run still ends as a failure.
    AddLogLine("Unknown exception at start-up");
  }
  CloseSplash();
  delete form;
  return ExitStartFailure;
}
