// The main window's command table and the commands it carries out.
#include "shell/mainform.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include "controls/dialogs/commondialogs.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/flatinit.h"
#include "core/logsupport.h"
#include "project/tester/windows/packettesting.h"
#include "project/tester/windows/reportwindow.h"
#include "project/tester/windows/testedit.h"
#include "shell/mainformparts.h"
#include "shell/splash.h"

using controls::BoolListEditExecute;
using controls::CForm;
using controls::ControlsContext;
using controls::CQtFileDialog;
using controls::WindowsListExecute;
using core::AddLogLine;
using core::BeginRelativeOperation;
using core::CStringList;
using core::CTextList;
using core::EndRelativeOperation;
using core::ExpandFileName;
using core::GetAbsolutePath;
using core::GetFilePath;
using core::OpenSaveFile;
using core::SafeMethod;
using core::SetStartPath;

using mainform::Format;
using mainform::UnknownException;

const std::vector<CMenuCommand>& MenuCommands() {
  // File 0, View 1, Debug 2, Devices 3, Project 4, Tests 5, Desktop 6, Help 7.
  static const std::vector<CMenuCommand> commands = {
      {"NewMIClick", "New", 0, "Ctrl+N"},
      {"LoadMIClick", "Load", 0, "Ctrl+O"},
      {"OpenAsProjectMIClick", "OpenAsProject", 0, ""},
      {"SaveMIClick", "Save", 0, "Ctrl+S"},
      {"SaveAllMIClick", "SaveAll", 0, ""},
      {"ExportHEXMIClick", "ExportHEX", 0, ""},
      {"ExitMIClick", "Exit", 0, "Alt+X"},
      {"MainButtonsMIClick", "MainButtons", 1, ""},
      {"DebugButtonsMIClick", "DebugButtons", 1, ""},
      {"ObjectButtonsMIClick", "ObjectButtons", 1, ""},
      {"StatusBarMIClick", "StatusBar", 1, ""},
      {"MessagesMIClick", "Messages", 1, ""},
      {"FullWindowMIClick", "FullWindow", 1, "F11"},
      {"ShowMessagesMIClick", "ShowMessages", 1, ""},
      {"DumpMIClick", "Dump", 1, ""},
      {"RegisterMIClick", "Register", 1, ""},
      {"BitMIClick", "Bit", 1, ""},
      {"StackMIClick", "Stack", 1, ""},
      {"PinMIClick", "Pin", 1, ""},
      {"DisAsmMIClick", "DisAsm", 1, ""},
      {"VariableMIClick", "Variable", 1, ""},
      {"VariablesMIClick", "Variables", 1, ""},
      {"WatchMIClick", "Watch", 1, ""},
      {"StatisticsMIClick", "Statistics", 1, ""},
      {"NumSystemsMIClick", "NumSystems", 1, ""},
      {"DeviceMIClick", "Device", 1, ""},
      {"WindowsListMIClick", "WindowsList", 1, ""},
      {"SelectPlatformMIClick", "SelectPlatform", 4, ""},
      {"LoadDesktopMIClick", "LoadDesktop", 6, ""},
      {"SaveDesktopMIClick", "SaveDesktop", 6, ""},
      {"SaveAsDesktopMIClick", "SaveAsDesktop", 6, ""},
      {"ResetDesktopMIClick", "ResetDesktop", 6, ""},
      {"PrepareDesktopMIClick", "PrepareDesktop", 6, ""},
      {"TraceMIClick", "Trace", 2, "F7"},
      {"TraceIntoMIClick", "TraceInto", 2, "Shift+F7"},
      {"TraceOverMIClick", "TraceOver", 2, "F8"},
      {"TraceUntilReturnMIClick", "TraceUntilReturn", 2, ""},
      {"RunToMIClick", "RunTo", 2, "F4"},
      {"NewPCMIClick", "NewPC", 2, ""},
      {"AnimateTraceMIClick", "AnimateTrace", 2, ""},
      {"AnimateTraceOverMIClick", "AnimateTraceOver", 2, ""},
      {"RunMIClick", "Run", 2, "F9"},
      {"StopMIClick", "Stop", 2, "Ctrl+F2"},
      {"ReLoadMIClick", "ReLoad", 2, ""},
      {"ResetMIClick", "Reset", 2, ""},
      {"SwitchBreakpointMIClick", "SwitchBreakpoint", 2, "F5"},
      {"BreaksEditMIClick", "BreaksEdit", 2, ""},
      {"DebugOptionsMIClick", "DebugOptions", 2, ""},
      {"ProcessorParametersEditMIClick", "ProcessorParametersEdit", 2, ""},
      {"FileOperationsMIClick", "FileOperations", 3, ""},
      {"DeviceManagerMIClick", "DeviceManager", 3, ""},
      {"DevicesListMIClick", "DevicesList", 3, ""},
      {"LinksEditMIClick", "LinksEdit", 3, ""},
      {"DevicesOptionsMIClick", "DevicesOptions", 3, ""},
      {"NewProjectMIClick", "NewProject", 4, ""},
      {"SaveProjectMIClick", "SaveProject", 4, ""},
      {"LoadProjectMIClick", "LoadProject", 4, ""},
      {"MakeMIClick", "Make", 4, "Ctrl+F9"},
      {"BuildMIClick", "Build", 4, ""},
      {"CleanMIClick", "Clean", 4, ""},
      {"ProjectFilesMIClick", "ProjectFiles", 4, ""},
      {"ProjectDocsMIClick", "ProjectDocs", 4, ""},
      {"TarlinDescribeMIClick", "TarlinDescribe", 7, ""},
      {"ProjectOptionsMIClick", "ProjectOptions", 4, ""},
      {"TestsEditMIClick", "TestsEdit", 5, ""},
      {"VerifyMIClick", "Verify", 5, ""},
      {"PacketTestingMIClick", "PacketTesting", 5, ""},
      {"VerifyFilesMIClick", "VerifyFiles", 5, ""},
      {"ShowReportMIClick", "ShowReport", 5, ""},
      {"AboutMIClick", "About", 7, ""},
  };
  return commands;
}

const char* ButtonCommand(int index) {
  static const char* const buttons[] = {
      "NewMIClick",   "LoadMIClick",     "SaveMIClick",  "SaveAllMIClick",   "FullWindowMIClick",
      "MakeMIClick",  "BuildMIClick",    "TraceMIClick", "TraceOverMIClick", "TraceUntilReturnMIClick",
      "RunToMIClick", "RunMIClick",      "StopMIClick",  "ReLoadMIClick",    "ResetMIClick",
      "DumpMIClick",  "RegisterMIClick", "BitMIClick",   "VariablesMIClick", "StackMIClick",
      "DisAsmMIClick"};
  return index >= 0 && index < int(sizeof(buttons) / sizeof(buttons[0])) ? buttons[index] : nullptr;
}

CProcessorsMenuState ProcessorsMenuState(const std::string& selected, bool isProcessor, bool isCurrent,
                                         const CEnvironment::CDeviceFeatures& device) {
  CProcessorsMenuState m;
  const bool hasProcessor = !selected.empty() && isProcessor;
  if (!hasProcessor) {
    if (!selected.empty()) m.Default = 6;
  } else {
    m.Enabled[0] = !isCurrent;
    m.Default = isCurrent ? 5 : 0;
  }
  m.Enabled[1] = m.Enabled[5] = hasProcessor;
  m.Enabled[2] = m.Enabled[3] = m.Enabled[4] = m.Enabled[6] = !selected.empty();
  if (device.Exists) {
    const bool views[6] = {device.Pins, device.Memories, device.Registers, device.Bits, device.Stack, device.Views};
    for (int i = 0; i < 6; ++i) m.Views[i] = views[i];
  }
  return m;
}

// ------------------------------------------------------------------ guarded commands

void TMainForm::Guarded(const char* action, const std::function<void()>& body) {
  if (Busy) return;
  Busy = true;
  CurrentActionText = std::string("Exception in action \"") + action + "\"";
  try {
    body();
  } catch (const std::exception& e) {
    AddLogLine("%s", CurrentActionText.c_str());
    if (Context.Controls.FlatSystemObject) Context.Controls.FlatSystemObject->DoException(qApp, e);
  } catch (...) {
    AddLogLine("%s", CurrentActionText.c_str());
    if (Context.Controls.FlatSystemObject)
      Context.Controls.FlatSystemObject->DoException(qApp, std::runtime_error(UnknownException));
  }
  Busy = false;
}

void TMainForm::DoButtonClick(QObject*, int index) {
  if (const char* handler = ButtonCommand(index)) RunCommand(handler);
}

bool TMainForm::DoKeyDown(QObject*, int& key, int modifiers) {
  if (key == 0) return false;
  const QKeySequence pressed{QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))};
  for (const CMenuCommand& c : MenuCommands()) {
    QAction* a = CommandAction(c.Handler);
    if (!a || !a->isEnabled() || a->shortcut().isEmpty() || a->shortcut() != pressed) continue;
    key = 0;
    a->trigger();
    return true;
  }
  return false;
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  // Keys a view sends on to its window (the help viewer's unused keys) reach the menus.
  int key = event->key();
  if (DoKeyDown(this, key, int(event->modifiers() & ~Qt::KeypadModifier)))
    event->accept();
  else
    CForm::keyPressEvent(event);
}

bool TMainForm::RunCommand(const std::string& handler) {
  const CMenuCommand* command = nullptr;
  for (const CMenuCommand& c : MenuCommands())
    if (handler == c.Handler) command = &c;
  if (!command) return false;
  const std::string action = command->Action;
  auto needProcessors = [this] { return Env.CheckProcessors(); };
  auto view = [this, needProcessors](const char* cls) {
    if (needProcessors()) OpenView(cls, Env.CurrentProcessor());
  };
  static const std::map<std::string, const char*> views = {
      {"Dump", "CMemView"},    {"Register", "CRegView"},    {"Bit", "CBitView"},      {"Stack", "CStackView"},
      {"Pin", "CPinView"},     {"DisAsm", "CDisAsmView"},   {"Variable", "CValView"}, {"Variables", "CVarView"},
      {"Watch", "CWatchView"}, {"Statistics", "CStatsView"}};
  static const char* const debugCommands[] = {"Trace", "TraceInto", "TraceOver",    "TraceUntilReturn",
                                              "RunTo", "NewPC",     "AnimateTrace", "AnimateTraceOver",
                                              "Run",   "Stop",      "ReLoad",       "Reset"};
  // clang-format off
  static const std::map<std::string, void (*)(TMainForm&)> simpleCommands = {
      {"Exit", [](TMainForm& f) { f.close(); }},
      {"StatusBar", [](TMainForm& f) { f.ToggleStatusBar(); }},
      {"MainButtons", [](TMainForm& f) { f.ToggleButtonBar(0); }},
      {"DebugButtons", [](TMainForm& f) { f.ToggleButtonBar(1); }},
      {"ObjectButtons", [](TMainForm& f) { f.ToggleButtonBar(2); }},
      {"Device", [](TMainForm& f) { f.OpenDeviceWindow(); }},
      {"Messages", [](TMainForm& f) { f.ToggleMessages(); }},
      {"FullWindow", [](TMainForm& f) { f.SwitchFullWindow(); }},
      {"Save", [](TMainForm& f) { f.Env.Save(); }},
      {"SaveAll", [](TMainForm& f) { f.Env.SaveAll(); }},
      {"Make", [](TMainForm& f) { f.Env.Make(); }},
      {"Build", [](TMainForm& f) { f.Env.Build(); }},
      {"Clean", [](TMainForm& f) { f.Env.Clean(); }}};
  // clang-format on
  Guarded(command->Action, [&] {
    if (auto v = views.find(action); v != views.end()) return view(v->second);
    for (const char* d : debugCommands)
      if (action == d) {
        Env.DebugCommand(action);
        return;
      }
    if (auto c = simpleCommands.find(action); c != simpleCommands.end()) return c->second(*this);
    if (action == "DeviceManager") {
      // New libraries may bring help indexes of their own.
      if (Env.DevicesCommand(action)) SafeActions.Call(SafeMethod(this, &TMainForm::RebuildHelpIndex), nullptr, 0);
    } else if (action == "FileOperations" || action == "LinksEdit" || action == "DevicesOptions" ||
               action == "SelectPlatform" || action == "ProjectOptions" || action == "ExportHEX" ||
               action == "NewProject") {
      Env.DevicesCommand(action);
    } else if (action == "LoadDesktop") {
      std::string file = Context.Shell.DesktopFileName;
      if (ChooseDesktop(file) && CloseQuery()) {
        SaveOnExit();
        Context.Shell.DesktopFileName = file;
        OpenDesktop(true);
      }
    } else if (action == "SaveDesktop")
      WriteDesktop();
    else if (action == "SaveAsDesktop") {
      CQtFileDialog dialog(CQtFileDialog::CKind::fdSave, "", "Tarlin desktop|*.TKD", "TKD", false);
      if (OpenSaveFile(dialog, Context.App.StartPath)) {
        Context.Shell.DesktopFileName = GetAbsolutePath(Context.App.StartPath, dialog.FileName);
        SetStartPath(GetFilePath(Context.Shell.DesktopFileName));
        WriteDesktop();
      }
    } else if (action == "ResetDesktop")
      LoadDefaultDesktop();
    else if (action == "PrepareDesktop") {
      PrepareDesktop();
    } else if (action == "ShowMessages") {
      // The three optional confirmations, each on or off.
      CTextList names = {Format(SaveConfirm.toStdString(), FileNameName.toStdString()), AddFileConfirm.toStdString(),
                         FullWindowTip.toStdString()};
      std::vector<bool> states = {ShowSaveConfirm, AskAddFileMode, FullWindowTipFlag};
      if (BoolListEditExecute(ShowMessagesName.toStdString(), names, states)) {
        ShowSaveConfirm = states[0];
        AskAddFileMode = states[1];
        FullWindowTipFlag = states[2];
      }
    } else if (action == "ProjectFiles") {
      ShowIndexWindow(0);
    } else if (action == "DevicesList") {
      ShowIndexWindow(2);
    } else if (action == "ProjectDocs") {
      ShowIndexWindow(3);
    } else if (action == "TarlinDescribe") {
      // The description's index, and its first page beside it.
      ShowIndexWindow(4);
      const std::string language = CurrentLanguage.empty() ? std::string("English") : CurrentLanguage;
      DoOpenItem(this, QString::fromStdString(Context.App.ExePath + "/Help/" + language + "/index.htm"), true);
    } else if (action == "BreaksEdit" || action == "DebugOptions" || action == "ProcessorParametersEdit") {
      if (needProcessors()) Env.DebuggerDialog(action);
    } else if (action == "TestsEdit") {
      if (needProcessors())
        TestsEditExecute(
            Context.App, [this](std::string& line) { return Env.EnterTestValue(line); }, TestsDescribe);
    } else if (action == "Verify") {
      // The report file of the description is resolved against the start folder.
      if (!needProcessors()) return;
      CTester tester(Env.TesterTarget());
      tester.TestsDescribe = TestsDescribe;
      tester.TestMessages = Env.TestMessages;
      tester.ReportWindow = &ShowReportWindow();
      tester.JobMode = JobModeOn;
      ReportTestRun(tester, tester.Verify(false, Context.App.StartPath));
    } else if (action == "PacketTesting") {
      PacketTestingExecute(Context.App, Packet);
    } else if (action == "VerifyFiles" || action == "ShowReport") {
      if (action == "VerifyFiles") {
        if (!needProcessors()) return;
        const std::unique_ptr<CPacketTester> run = NewPacketRun();
        run->BeginVerify(1);
        try {
          run->DoVerify();
        } catch (...) {
          run->EndVerify();  // the report is written and the progress display closed all the same
          throw;
        }
        run->EndVerify();
        QApplication::beep();
      }
      ShowPacketReport();
    } else if (action == "About") {
      ShowAbout();
    } else if (action == "New" || action == "Load" || action == "OpenAsProject") {
      OpenFileCommand(action);
    } else if (action == "SaveProject" || action == "LoadProject") {
      if (!needProcessors()) return;
      CQtFileDialog dialog(action == "SaveProject" ? CQtFileDialog::CKind::fdSave : CQtFileDialog::CKind::fdOpen, "",
                           "Project list|*.lst", "lst", action == "LoadProject");
      if (!OpenSaveFile(dialog, Context.App.StartPath)) return;
      CStringList lines;
      BeginRelativeOperation(Context.App.StartPath);
      try {
        if (action == "SaveProject") {
          for (const std::string& f : Env.ProjectSources()) lines.Add(f);
          lines.SaveToFile(ExpandFileName(dialog.FileName));
        } else {
          lines.LoadFromFile(ExpandFileName(dialog.FileName));
          Env.SetProjectSources(lines.ToVector());
        }
      } catch (...) {
        EndRelativeOperation();
        throw;
      }
      EndRelativeOperation();
    } else if (action == "NumSystems") {
      // The number converter works on no processor; its window is named by its command.
      CForm* f = OpenView("CNumSystems", "");
      if (QAction* a = CommandAction(command->Handler); f && a) f->setWindowTitle(a->text().remove('&'));
    } else if (action == "WindowsList") {
      std::string chosen;
      if (WindowsListExecute(Env.ProjectFilesList(), chosen) && !chosen.empty() && !Env.CurrentProcessor().empty())
        OpenSourceView(Env.CurrentProcessor(), chosen);
    } else if (action == "SwitchBreakpoint") {
      Env.SwitchBreakpoint();
    }
  });
  return true;
}
