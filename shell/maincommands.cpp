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

namespace {

// The commands of the menus, in menu order: handler, log name, menu, shortcut, English caption
// (the language file's MenuCaptions replace them by position), the class of the processor view
// the command opens, and whether its item carries a check mark.
// clang-format off
constexpr CMenuCommand kCommands[] = {
    {"NewMIClick", "New", mFile, "Ctrl+N", "&New..."},
    {"LoadMIClick", "Load", mFile, "Ctrl+O", "&Load..."},
    {"OpenAsProjectMIClick", "OpenAsProject", mFile, "", "Open as project..."},
    {"SaveMIClick", "Save", mFile, "Ctrl+S", "&Save"},
    {"SaveAllMIClick", "SaveAll", mFile, "", "Save all"},
    {"ExportHEXMIClick", "ExportHEX", mFile, "", "Export HEX..."},
    {"ExitMIClick", "Exit", mFile, "Alt+X", "E&xit"},
    {"MainButtonsMIClick", "MainButtons", mView, "", "Main buttons", nullptr, true},
    {"DebugButtonsMIClick", "DebugButtons", mView, "", "Debug buttons", nullptr, true},
    {"ObjectButtonsMIClick", "ObjectButtons", mView, "", "Object buttons", nullptr, true},
    {"StatusBarMIClick", "StatusBar", mView, "", "Status bar", nullptr, true},
    {"MessagesMIClick", "Messages", mView, "", "Messages", nullptr, true},
    {"FullWindowMIClick", "FullWindow", mView, "F11", "Full window", nullptr, true},
    {"ShowMessagesMIClick", "ShowMessages", mView, "", "Confirmations..."},
    {"DumpMIClick", "Dump", mView, "", "Memory", "CMemView"},
    {"RegisterMIClick", "Register", mView, "", "Registers", "CRegView"},
    {"BitMIClick", "Bit", mView, "", "Bits", "CBitView"},
    {"StackMIClick", "Stack", mView, "", "Stack", "CStackView"},
    {"PinMIClick", "Pin", mView, "", "Pins", "CPinView"},
    {"DisAsmMIClick", "DisAsm", mView, "", "Disassembly", "CDisAsmView"},
    {"VariableMIClick", "Variable", mView, "", "Variable", "CValView"},
    {"VariablesMIClick", "Variables", mView, "", "Variables", "CVarView"},
    {"WatchMIClick", "Watch", mView, "", "Watch", "CWatchView"},
    {"StatisticsMIClick", "Statistics", mView, "", "Statistics", "CStatsView"},
    {"NumSystemsMIClick", "NumSystems", mView, "", "Number systems"},
    {"DeviceMIClick", "Device", mView, "", "Device library window"},
    {"WindowsListMIClick", "WindowsList", mView, "", "Windows list..."},
    {"SelectPlatformMIClick", "SelectPlatform", mProject, "", "Select platform..."},
    {"LoadDesktopMIClick", "LoadDesktop", mDesktop, "", "&Load desktop..."},
    {"SaveDesktopMIClick", "SaveDesktop", mDesktop, "", "&Save desktop"},
    {"SaveAsDesktopMIClick", "SaveAsDesktop", mDesktop, "", "Save desktop &as..."},
    {"ResetDesktopMIClick", "ResetDesktop", mDesktop, "", "&Reset desktop"},
    {"PrepareDesktopMIClick", "PrepareDesktop", mDesktop, "", "&Prepare desktop"},
    {"TraceMIClick", "Trace", mDebug, "F7", "Trace"},
    {"TraceIntoMIClick", "TraceInto", mDebug, "Shift+F7", "Trace into"},
    {"TraceOverMIClick", "TraceOver", mDebug, "F8", "Trace over"},
    {"TraceUntilReturnMIClick", "TraceUntilReturn", mDebug, "", "Trace until return"},
    {"RunToMIClick", "RunTo", mDebug, "F4", "Run to cursor"},
    {"NewPCMIClick", "NewPC", mDebug, "", "New PC"},
    {"AnimateTraceMIClick", "AnimateTrace", mDebug, "", "Animate trace"},
    {"AnimateTraceOverMIClick", "AnimateTraceOver", mDebug, "", "Animate trace over"},
    {"RunMIClick", "Run", mDebug, "F9", "Run"},
    {"StopMIClick", "Stop", mDebug, "Ctrl+F2", "Stop"},
    {"ReLoadMIClick", "ReLoad", mDebug, "", "Reload"},
    {"ResetMIClick", "Reset", mDebug, "", "Reset"},
    {"SwitchBreakpointMIClick", "SwitchBreakpoint", mDebug, "F5", "Breakpoint"},
    {"BreaksEditMIClick", "BreaksEdit", mDebug, "", "Breakpoints..."},
    {"DebugOptionsMIClick", "DebugOptions", mDebug, "", "Debug options..."},
    {"ProcessorParametersEditMIClick", "ProcessorParametersEdit", mDebug, "", "Processor parameters..."},
    {"FileOperationsMIClick", "FileOperations", mDevices, "", "File operations..."},
    {"DeviceManagerMIClick", "DeviceManager", mDevices, "", "Device manager..."},
    {"DevicesListMIClick", "DevicesList", mDevices, "", "Devices list"},
    {"LinksEditMIClick", "LinksEdit", mDevices, "", "Links..."},
    {"DevicesOptionsMIClick", "DevicesOptions", mDevices, "", "Devices options..."},
    {"NewProjectMIClick", "NewProject", mProject, "", "New project"},
    {"SaveProjectMIClick", "SaveProject", mProject, "", "Save project list..."},
    {"LoadProjectMIClick", "LoadProject", mProject, "", "Load project list..."},
    {"MakeMIClick", "Make", mProject, "Ctrl+F9", "Make"},
    {"BuildMIClick", "Build", mProject, "", "Build"},
    {"CleanMIClick", "Clean", mProject, "", "Clean"},
    {"ProjectFilesMIClick", "ProjectFiles", mProject, "", "Project files"},
    {"ProjectDocsMIClick", "ProjectDocs", mProject, "", "Project documents"},
    {"TarlinDescribeMIClick", "TarlinDescribe", mHelp, "", "Description"},
    {"ProjectOptionsMIClick", "ProjectOptions", mProject, "", "Project options..."},
    {"TestsEditMIClick", "TestsEdit", mTests, "", "Tests..."},
    {"VerifyMIClick", "Verify", mTests, "", "Verify"},
    {"PacketTestingMIClick", "PacketTesting", mTests, "", "Packet testing..."},
    {"VerifyFilesMIClick", "VerifyFiles", mTests, "", "Verify files..."},
    {"ShowReportMIClick", "ShowReport", mTests, "", "Show report"},
    {"AboutMIClick", "About", mHelp, "", "About..."},
};
// clang-format on

constexpr bool SameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// A row is whole when its handler is its log name followed by "MIClick" and it has a menu, a
// shortcut text (maybe empty) and a caption.
constexpr bool CommandComplete(const CMenuCommand& c) {
  if (!c.Handler || !c.Action || !c.Shortcut || !c.Caption || !*c.Action || !*c.Caption) return false;
  if (c.Menu < mFile || c.Menu > mHelp) return false;
  const char* h = c.Handler;
  for (const char* a = c.Action; *a; ++a, ++h)
    if (*h != *a) return false;
  return SameText(h, "MIClick") && (!c.View || *c.View == 'C');
}

consteval bool CommandsComplete() {
  for (const CMenuCommand& c : kCommands)
    if (!CommandComplete(c)) return false;
  for (std::size_t i = 0; i < std::size(kCommands); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (SameText(kCommands[i].Handler, kCommands[j].Handler)) return false;
  return true;
}
static_assert(CommandsComplete(), "every command needs its handler, log name, menu and caption, once");

}  // namespace

const std::vector<CMenuCommand>& MenuCommands() {
  static const std::vector<CMenuCommand> commands(std::begin(kCommands), std::end(kCommands));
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
    if (command->View) return view(command->View);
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
        // The packet makes each program the project in turn: the user's project comes
        // back afterwards, and the last tested program does not stay in the processor.
        struct CProjectKeeper {
          CEnvironment& Env;
          const bool Had = Env.HasProject();
          const std::string Name = Env.ProjectName();
          const std::vector<std::string> Sources = Env.ProjectSources();
          CStringList Tree;
          explicit CProjectKeeper(CEnvironment& env) : Env(env) { Env.GetProjectTree(Tree); }
          // Runs while an error of the run may be on its way out: its own errors are logged,
          // never thrown from here.
          ~CProjectKeeper() {
            if (!Had) return;
            try {
              Env.SetProjectSources(Sources);  // empties the project first: the program is unloaded
              Env.SetProjectTree(Tree);
              Env.SetProjectName(Name);
            } catch (const std::exception& e) {
              AddLogLine("The project could not be restored after packet testing: %s", e.what());
            }
          }
        };
        {
          CProjectKeeper keeper(Env);
          const std::unique_ptr<CPacketTester> run = NewPacketRun();
          run->BeginVerify(1);
          try {
            run->DoVerify();
          } catch (...) {
            run->EndVerify();  // the report is written and the progress display closed all the same
            throw;
          }
          run->EndVerify();
        }
        FillProjectIndex();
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
