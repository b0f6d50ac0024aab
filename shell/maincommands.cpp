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
// (a language file gives its own under the item's name, "NewMI.text = ..."), the class of the
// processor view the command opens, whether its item carries a check mark, and its place and
// picture on the button bars.
// clang-format off
constexpr CMenuCommand kCommands[] = {
    Row("NewMIClick", "New", mFile, "Ctrl+N", "&New...").OnButton(0, QStyle::SP_FileIcon),
    Row("LoadMIClick", "Load", mFile, "Ctrl+O", "&Load...").OnButton(1, QStyle::SP_DialogOpenButton),
    Row("OpenAsProjectMIClick", "OpenAsProject", mFile, "", "Open as project..."),
    Row("SaveMIClick", "Save", mFile, "Ctrl+S", "&Save").OnButton(2, QStyle::SP_DialogSaveButton),
    Row("SaveAllMIClick", "SaveAll", mFile, "", "Save all").OnButton(3, QStyle::SP_DriveFDIcon),
    Row("ExportHEXMIClick", "ExportHEX", mFile, "", "Export HEX..."),
    Row("ExitMIClick", "Exit", mFile, "Alt+X", "E&xit"),
    Row("MainButtonsMIClick", "MainButtons", mView, "", "Main buttons").Checked(),
    Row("DebugButtonsMIClick", "DebugButtons", mView, "", "Debug buttons").Checked(),
    Row("ObjectButtonsMIClick", "ObjectButtons", mView, "", "Object buttons").Checked(),
    Row("StatusBarMIClick", "StatusBar", mView, "", "Status bar").Checked(),
    Row("MessagesMIClick", "Messages", mView, "", "Messages").Checked(),
    Row("FullWindowMIClick", "FullWindow", mView, "F11", "Full window").Checked()
        .OnButton(4, QStyle::SP_TitleBarMaxButton),
    Row("ShowMessagesMIClick", "ShowMessages", mView, "", "Confirmations..."),
    Row("DumpMIClick", "Dump", mView, "", "Memory").Opens("CMemView").OnButton(15, QStyle::SP_FileDialogDetailedView),
    Row("RegisterMIClick", "Register", mView, "", "Registers").Opens("CRegView")
        .OnButton(16, QStyle::SP_FileDialogListView),
    Row("BitMIClick", "Bit", mView, "", "Bits").Opens("CBitView").OnButton(17, QStyle::SP_DialogApplyButton),
    Row("StackMIClick", "Stack", mView, "", "Stack").Opens("CStackView")
        .OnButton(19, QStyle::SP_ToolBarVerticalExtensionButton),
    Row("PinMIClick", "Pin", mView, "", "Pins").Opens("CPinView"),
    Row("DisAsmMIClick", "DisAsm", mView, "", "Disassembly").Opens("CDisAsmView")
        .OnButton(20, QStyle::SP_FileDialogContentsView),
    Row("VariableMIClick", "Variable", mView, "", "Variable").Opens("CValView"),
    Row("VariablesMIClick", "Variables", mView, "", "Variables").Opens("CVarView")
        .OnButton(18, QStyle::SP_FileDialogInfoView),
    Row("WatchMIClick", "Watch", mView, "", "Watch").Opens("CWatchView"),
    Row("StatisticsMIClick", "Statistics", mView, "", "Statistics").Opens("CStatsView"),
    Row("NumSystemsMIClick", "NumSystems", mView, "", "Number systems"),
    Row("DeviceMIClick", "Device", mView, "", "Device library window"),
    Row("WindowsListMIClick", "WindowsList", mView, "", "Windows list..."),
    Row("SelectPlatformMIClick", "SelectPlatform", mProject, "", "Select platform..."),
    Row("LoadDesktopMIClick", "LoadDesktop", mDesktop, "", "&Load desktop..."),
    Row("SaveDesktopMIClick", "SaveDesktop", mDesktop, "", "&Save desktop"),
    Row("SaveAsDesktopMIClick", "SaveAsDesktop", mDesktop, "", "Save desktop &as..."),
    Row("ResetDesktopMIClick", "ResetDesktop", mDesktop, "", "&Reset desktop"),
    Row("PrepareDesktopMIClick", "PrepareDesktop", mDesktop, "", "&Prepare desktop"),
    Row("TraceMIClick", "Trace", mDebug, "F7", "Trace").OnButton(7, QStyle::SP_ArrowRight),
    Row("TraceIntoMIClick", "TraceInto", mDebug, "Shift+F7", "Trace into"),
    Row("TraceOverMIClick", "TraceOver", mDebug, "F8", "Trace over").OnButton(8, QStyle::SP_ArrowForward),
    Row("TraceUntilReturnMIClick", "TraceUntilReturn", mDebug, "", "Trace until return")
        .OnButton(9, QStyle::SP_ArrowUp),
    Row("RunToMIClick", "RunTo", mDebug, "F4", "Run to cursor").OnButton(10, QStyle::SP_MediaSeekForward),
    Row("NewPCMIClick", "NewPC", mDebug, "", "New PC"),
    Row("AnimateTraceMIClick", "AnimateTrace", mDebug, "", "Animate trace"),
    Row("AnimateTraceOverMIClick", "AnimateTraceOver", mDebug, "", "Animate trace over"),
    Row("RunMIClick", "Run", mDebug, "F9", "Run").OnButton(11, QStyle::SP_MediaPlay),
    Row("StopMIClick", "Stop", mDebug, "Ctrl+F2", "Stop").OnButton(12, QStyle::SP_MediaStop),
    Row("ReLoadMIClick", "ReLoad", mDebug, "", "Reload").OnButton(13, QStyle::SP_MediaSkipBackward),
    Row("ResetMIClick", "Reset", mDebug, "", "Reset").OnButton(14, QStyle::SP_MediaSkipForward),
    Row("SwitchBreakpointMIClick", "SwitchBreakpoint", mDebug, "F5", "Breakpoint"),
    Row("BreaksEditMIClick", "BreaksEdit", mDebug, "", "Breakpoints..."),
    Row("DebugOptionsMIClick", "DebugOptions", mDebug, "", "Debug options..."),
    Row("ProcessorParametersEditMIClick", "ProcessorParametersEdit", mDebug, "", "Processor parameters..."),
    Row("FileOperationsMIClick", "FileOperations", mDevices, "", "File operations..."),
    Row("DeviceManagerMIClick", "DeviceManager", mDevices, "", "Device manager..."),
    Row("DevicesListMIClick", "DevicesList", mDevices, "", "Devices list"),
    Row("LinksEditMIClick", "LinksEdit", mDevices, "", "Links..."),
    Row("DevicesOptionsMIClick", "DevicesOptions", mDevices, "", "Devices options..."),
    Row("NewProjectMIClick", "NewProject", mProject, "", "New project"),
    Row("SaveProjectMIClick", "SaveProject", mProject, "", "Save project list..."),
    Row("LoadProjectMIClick", "LoadProject", mProject, "", "Load project list..."),
    Row("MakeMIClick", "Make", mProject, "Ctrl+F9", "Make").OnButton(5, QStyle::SP_CommandLink),
    Row("BuildMIClick", "Build", mProject, "", "Build").OnButton(6, QStyle::SP_BrowserReload),
    Row("CleanMIClick", "Clean", mProject, "", "Clean"),
    Row("ProjectFilesMIClick", "ProjectFiles", mProject, "", "Project files"),
    Row("ProjectDocsMIClick", "ProjectDocs", mProject, "", "Project documents"),
    Row("TarlinDescribeMIClick", "TarlinDescribe", mHelp, "", "Description"),
    Row("ProjectOptionsMIClick", "ProjectOptions", mProject, "", "Project options..."),
    Row("TestsEditMIClick", "TestsEdit", mTests, "", "Tests..."),
    Row("VerifyMIClick", "Verify", mTests, "", "Verify"),
    Row("PacketTestingMIClick", "PacketTesting", mTests, "", "Packet testing..."),
    Row("VerifyFilesMIClick", "VerifyFiles", mTests, "", "Verify files..."),
    Row("ShowReportMIClick", "ShowReport", mTests, "", "Show report"),
    Row("AboutMIClick", "About", mHelp, "", "About..."),
};
// clang-format on

constexpr bool SameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a. The two characters there are equal
  // only when both texts have ended, so "New" against "NewPC" compares the terminator with 'P' and
  // gives false.
  return *a == *b;
}

// A row is whole when its handler is its log name followed by "MIClick" and it has a menu, a
// shortcut text (maybe empty) and a caption; a button has its picture.
constexpr bool CommandComplete(const CMenuCommand& c) {
  // The null tests stand before *c.Action and *c.Caption because || stops at the first true term,
  // so no null pointer is read.
  if (!c.Handler || !c.Action || !c.Shortcut || !c.Caption || !*c.Action || !*c.Caption) return false;
  if (c.Menu < mFile || c.Menu > mHelp) return false;
  if (c.Button >= 0 && c.Glyph == QStyle::SP_CustomBase) return false;
  const char* h = c.Handler;
  // Handler and log name are walked in step. A handler that is too short fails at its terminator,
  // which differs from *a, so h does not run past the end. For "New" and "NewMIClick" h is left at
  // "MIClick", the text compared next.
  for (const char* a = c.Action; *a; ++a, ++h)
    if (*h != *a) return false;
  return SameText(h, "MIClick") && (!c.View || *c.View == 'C');
}

consteval int CountButtons() {
  int n = 0;
  for (const CMenuCommand& c : kCommands) n += c.Button >= 0;
  return n;
}
constexpr int kButtonCount = CountButtons();

consteval bool CommandsComplete() {
  for (const CMenuCommand& c : kCommands)
    if (!CommandComplete(c)) return false;
  // Each handler is compared with those before it. RunCommand looks a command up by handler and
  // keeps the last match, so a repeated handler would hide the earlier row.
  for (std::size_t i = 0; i < std::size(kCommands); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (SameText(kCommands[i].Handler, kCommands[j].Handler)) return false;
  return true;
}
static_assert(CommandsComplete(), "every command needs its handler, log name, menu and caption, once");

// The button indices are 0 to the number of buttons - 1, each once: the bars hand out ranges
// of them.
consteval bool ButtonsNumbered() {
  // As many rows carry a button as there are indices to test, so one row for each index also
  // proves that no row has an index above the range. A gap, such as a jump from 6 to 8, fails at
  // the missing number.
  for (int index = 0; index < kButtonCount; ++index) {
    int rows = 0;
    for (const CMenuCommand& c : kCommands) rows += c.Button == index;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(ButtonsNumbered(), "every button index from 0 belongs to one command");

// The last two numbers are a bar's first button and its number of buttons: 7 and 8 cover buttons 7
// to 14. Adding a button in the middle means renumbering the later rows of kCommands and moving
// the ranges here; the assertions stop a build where the two disagree.
constexpr CButtonBar kButtonBars[] = {{"MainButtons", "MainButtonsMIClick", 0, 7},
                                     {"DebugButtons", "DebugButtonsMIClick", 7, 8},
                                     {"ObjectButtons", "ObjectButtonsMIClick", 15, 6}};
// The bars share the buttons out in order, none left over, each shown by a command of the table.
consteval bool BarsTileButtons() {
  int next = 0;
  for (const CButtonBar& b : kButtonBars) {
    // Here next is the index the coming bar must start at. It goes from 0 to 7, 15 and 21, and the
    // last value has to equal the number of buttons.
    if (b.First != next || b.Count <= 0) return false;
    next += b.Count;
    int rows = 0;
    for (const CMenuCommand& c : kCommands) rows += SameText(c.Handler, b.Handler) && c.Checkable;
    if (rows != 1) return false;
  }
  return next == kButtonCount;
}
static_assert(BarsTileButtons(), "the button bars hand out every button once, in order");

constexpr CTopMenu kTopMenus[] = {
    {"FileTopMenu", "&File"},       {"ViewTopMenu", "&View"},   {"DebugTopMenu", "&Debug"},
    {"DevicesTopMenu", "De&vices"}, {"ProjectTopMenu", "&Project"}, {"TestsTopMenu", "&Tests"},
    {"DesktopTopMenu", "Des&ktop"}, {"HelpTopMenu", "&Help"},
};
// Only the counts are compared, so two entries in the wrong order would still compile.
static_assert(std::size(kTopMenus) == mHelp + 1, "one top menu for each EMainMenu");

// The index trees' popup menus: item name (which keys the caption), English caption, shortcut
// and, for the views sub-menu, the view class it opens.
constexpr CIndexMenuItem kProcessorsMenu[] = {
    {"MakeCurrentPI", "Make current", "Enter"},
    {"PlatformPI", "Platform...", ""},
    {"DeletePI", "Delete", "Del"},
    {"ViewsPI", "Views", ""},
    {"ParametersPI", "Parameters...", ""},
    {"ProjectOptionsPI", "Project options...", ""},
    {"PropertiesPI", "Properties...", ""},
};
// ProcessorsMenuState sets its Views flags by position in this table: pins, memory, registers,
// bits, stack, device view. A change of order here needs the same change there.
constexpr CIndexMenuItem kViewsMenu[] = {
    {"PinViewPI", "Pins", "", "CPinView"},       {"MemViewPI", "Memory", "", "CMemView"},
    {"RegViewPI", "Registers", "", "CRegView"},  {"BitViewPI", "Bits", "", "CBitView"},
    {"StackViewPI", "Stack", "", "CStackView"}, {"CustomViewPI", "Device view", "", "CCustomView"},
};
constexpr CIndexMenuItem kDevicesMenu[] = {
    {"AddDevicePI", "Add device...", "Ins"},
};

// An item is whole with its name ending in "PI", its caption and its shortcut text; the views
// sub-menu's items open a view class each.
template <std::size_t N>
consteval bool IndexMenuComplete(const CIndexMenuItem (&items)[N], bool views) {
  for (std::size_t i = 0; i < N; ++i) {
    const CIndexMenuItem& item = items[i];
    if (!item.Name || !item.Caption || !item.Shortcut || !*item.Caption) return false;
    const char* end = item.Name;
    while (*end) ++end;
    // The length test comes first so that end - 2 stays inside the text; it also asks for at least
    // one character before "PI".
    if (end - item.Name < 3 || !SameText(end - 2, "PI")) return false;
    // With views true an item must name a class, and with views false it must name none, so a view
    // item put in the wrong menu stops the build.
    if (views != (item.View && *item.View == 'C')) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (SameText(items[j].Name, item.Name)) return false;
  }
  return true;
}
// The sizes are fixed as numbers because ProcessorsMenuState addresses the items by literal index.
static_assert(IndexMenuComplete(kProcessorsMenu, false) && std::size(kProcessorsMenu) == 7);
static_assert(IndexMenuComplete(kViewsMenu, true) && std::size(kViewsMenu) == 6);
static_assert(IndexMenuComplete(kDevicesMenu, false));
static_assert(std::size(CProcessorsMenuState{}.Enabled) == std::size(kProcessorsMenu) &&
              std::size(CProcessorsMenuState{}.Views) == std::size(kViewsMenu));

}  // namespace

// The copy is made at the first call and lives until the program ends, so references and pointers
// to its rows stay valid for callers such as RunCommand.
const std::vector<CMenuCommand>& MenuCommands() {
  static const std::vector<CMenuCommand> commands(std::begin(kCommands), std::end(kCommands));
  return commands;
}

std::string CommandItemName(const CMenuCommand& command) { return std::string(command.Action) + "MI"; }

// Rows without a button hold a negative index. The test index >= 0 keeps an argument of -1 from
// matching one of them, and it gives a null result like an index past the last button.
const char* ButtonCommand(int index) {
  for (const CMenuCommand& c : kCommands)
    if (index >= 0 && c.Button == index) return c.Handler;
  return nullptr;
}

int ButtonCount() { return kButtonCount; }

// These spans look straight into the constant tables, which have static storage, so callers may
// keep them.
std::span<const CButtonBar> ButtonBars() { return kButtonBars; }

std::span<const CTopMenu> TopMenus() { return kTopMenus; }
std::span<const CIndexMenuItem> ProcessorsMenuItems() { return kProcessorsMenu; }
std::span<const CIndexMenuItem> ViewsMenuItems() { return kViewsMenu; }
std::span<const CIndexMenuItem> DevicesMenuItems() { return kDevicesMenu; }

// The indices are positions in kProcessorsMenu. A selected processor that is not current gets all
// seven items and "Make current" (0) as default. The current one loses item 0 and defaults to
// "Project options" (5). A selection that is no processor gets items 2, 3, 4 and 6, with
// "Properties" (6) as default. With nothing selected, items 1 to 6 are off, while item 0 and the
// default keep their initial values.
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
  // The view flags depend on the device alone, not on the selection. The order of this array is
  // that of kViewsMenu.
  if (device.Exists) {
    const bool views[6] = {device.Pins, device.Memories, device.Registers, device.Bits, device.Stack, device.Views};
    for (int i = 0; i < 6; ++i) m.Views[i] = views[i];
  }
  return m;
}

// ------------------------------------------------------------------ guarded commands

void TMainForm::Guarded(const char* action, const std::function<void()>& body) {
  // A command that arrives while Busy is set, for instance from a dialog's own event loop, is
  // dropped and not queued.
  if (Busy) return;
  Busy = true;
  CurrentActionText = std::string("Exception in action \"") + action + "\"";
  try {
    // Commands start from Qt signals and key events, and Qt does not support exceptions passing
    // through its event delivery, so errors of the body are caught here. They are logged under the
    // action's name and shown through the system object if there is one; then Busy is released for
    // the next command.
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

// A button runs its command by handler name, the same way into RunCommand that other callers have.
// An index without a command does nothing.
void TMainForm::DoButtonClick(QObject*, int index) {
  if (const char* handler = ButtonCommand(index)) RunCommand(handler);
}

// The key is passed by reference and set to 0 once a command has taken it, which tells the caller
// that it is used up. A key that is already 0 is ignored. The result is true as soon as a shortcut
// matched, whatever the command then did.
bool TMainForm::DoKeyDown(QObject*, int& key, int modifiers) {
  if (key == 0) return false;
  const QKeySequence pressed{QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))};
  for (const CMenuCommand& c : MenuCommands()) {
    // The shortcut is read from the action and not from the table, so one changed at run time
    // counts. A disabled action is passed over, and its key goes on to the default handling.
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
  // Qt marks keys of the numeric pad with KeypadModifier. DoKeyDown compares the whole
  // combination, so with that bit left in, such a key would not equal a shortcut written without
  // it.
  if (DoKeyDown(this, key, int(event->modifiers() & ~Qt::KeypadModifier)))
    event->accept();
  else
    CForm::keyPressEvent(event);
}

// Finds the row by handler and runs its action inside Guarded. False means that the handler is
// unknown. True says only that the row exists: the command may have been dropped because Busy was
// set, cancelled by the user, or ended by an error that Guarded reported.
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
  // These log names go to Env.DebugCommand unchanged, so renaming one in kCommands means renaming
  // it here and in the engine.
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
    // Rows that open a processor view are done here, which is why "Dump" or "Stack" has no branch
    // below. A return inside this lambda ends the command's body only; RunCommand still returns
    // true.
    if (command->View) return view(command->View);
    for (const char* d : debugCommands)
      if (action == d) {
        Env.DebugCommand(action);
        return;
      }
    // The map is static and shared by all calls, so its functions capture nothing and are handed
    // the form instead.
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
      // The order matters. CloseQuery can still refuse, and until then nothing has changed because
      // file is a copy. SaveOnExit writes to Context.Shell.DesktopFileName, so it must run while
      // that is still the old desktop's name; after the assignment it would write the old desktop
      // over the chosen file. OpenDesktop(true) then makes the name absolute and moves the start
      // folder to it.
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
        // The name is resolved against the present start folder before SetStartPath is given the
        // new one. WriteDesktop resolves it once more, which needs the full path to find the same
        // file.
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
      // The states stand in the order of the names above and are copied back by position, only
      // when the dialog is accepted. GetDesktopOptions packs the same flags into the desktop's
      // option byte as 1, 8 and 4, so all three on add 13 to it.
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
      // The tester lives for this one command and is set up completely before Verify runs. The
      // report window is passed by address and stays open after the tester is gone. Verify
      // finishes first, and its result then goes to ReportTestRun.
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
          // Members are initialised in the order of their declaration, so Env must stay first: the
          // three initialisers that follow read the project through it.
          const bool Had = Env.HasProject();
          const std::string Name = Env.ProjectName();
          const std::vector<std::string> Sources = Env.ProjectSources();
          CStringList Tree;
          explicit CProjectKeeper(CEnvironment& env) : Env(env) { Env.GetProjectTree(Tree); }
          // Runs while an error of the run may be on its way out: its own errors are logged,
          // never thrown from here.
          ~CProjectKeeper() {
            // Without a current project the run changed none: the tester's project steps act on the
            // current project alone, and one is current whenever the desktop has a processor.
            if (!Had) return;
            // Destructors are noexcept by default, so an exception leaving this one would end the
            // program.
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
          // Locals are destroyed in reverse order, so the run goes first and the keeper then
          // restores the project. The inner block makes that happen before FillProjectIndex, which
          // therefore lists the user's project and not the last one tested.
          CProjectKeeper keeper(Env);
          const std::unique_ptr<CPacketTester> run = NewPacketRun();
          // This stands outside the try block, so EndVerify is called only for a run whose
          // BeginVerify has returned.
          run->BeginVerify(1);
          try {
            run->DoVerify();
          } catch (...) {
            run->EndVerify();  // the report is written and the progress display closed all the same
            // The error goes on through the keeper's destructor to Guarded, which reports it. The
            // index refill, the beep and the report window after the block are then skipped.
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
      // Begin and End have to be paired on each way out. No object does this by its destructor, so
      // the catch block ends the operation before it passes the error on, and the normal path ends
      // it after the block.
      BeginRelativeOperation(Context.App.StartPath);
      try {
        if (action == "SaveProject") {
          for (const std::string& f : Env.ProjectSources()) lines.Add(f);
          lines.SaveToFile(ExpandFileName(dialog.FileName));
        } else {
          lines.LoadFromFile(ExpandFileName(dialog.FileName));
          // The list is read completely before the project is touched, so a file that cannot be
          // read leaves the present sources as they were.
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
      // The title comes from the menu item, so it follows the current language; the '&' that marks
      // the access key is taken out. Both the window and the action may be null.
      if (QAction* a = CommandAction(command->Handler); f && a) f->setWindowTitle(a->text().remove('&'));
    } else if (action == "WindowsList") {
      std::string chosen;
      // Without a current processor the choice is ignored quietly, as is an empty one; this
      // command does not call needProcessors.
      if (WindowsListExecute(Env.ProjectFilesList(), chosen) && !chosen.empty() && !Env.CurrentProcessor().empty())
        OpenSourceView(Env.CurrentProcessor(), chosen);
    } else if (action == "SwitchBreakpoint") {
      Env.SwitchBreakpoint();
    }
  });
  return true;
}
