// The main window offscreen: desktops, options byte, guarded commands, add-file modes, the
// start folder, the language switch, the status line and the messages pane.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <map>
#include <memory>
#include <set>

#include <Qsci/qsciscintilla.h>

#include "controls/commonctrls.h"
#include "controls/dialogs/dialogforms.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/flatcontrols.h"
#include "controls/flatlists.h"
#include "controls/flatstartup.h"
#include "controls/htmlviewer.h"
#include "controls/indexes.h"
#include "controls/numsystems.h"
#include "core/components/language.h"
#include "core/components/propertypath.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "debugger/engine.h"
#include "gui/messageboxes.h"
#include "project/messages.h"
#include "project/texts.h"
#include "shell/components.h"
#include "shell/mainform.h"
#include "shell/systemobject.h"
#include "shell/tests/formfixture.h"
#include "shell/tests/shellenv.h"
#include "views/cellviews.h"
#include "views/editor/srcview.h"
#include "views/frame/messagesview.h"
#include "views/frame/statusbar.h"
#include "views/memviews.h"
#include "views/otherviews.h"

using controls::CApplication;
using controls::CFlatButtons;
using controls::CFlatListBox;
using controls::CFlatSimpleListBox;
using controls::CFolderIndex;
using controls::CForm;
using controls::CHTMLViewer;
using controls::CNumSystems;
using controls::CPageControl;
using controls::CQtFileDialog;
using controls::FlatShutdown;
using controls::FlatStartup;
using controls::SetDialogDriver;
using controls::SetFilePicker;
using controls::TWindowsList;
using core::AppContext;
using core::CStringList;
using core::IsFileExists;
using core::SafeMethod;
using core::SetLogFileName;
using core::SetStartPath;

using gui::SetJobMode;

namespace {

using namespace shelltest;

class App : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<CApplication>(argc, argv);
    FlatStartup();
    SetJobMode(true);  // no box waits for a person
    TarlinInit();
  }
  void TearDown() override {
    TarlinDone();
    FlatShutdown();
    app.reset();
  }
  std::unique_ptr<CApplication> app;
};
const auto* const AppEnv = ::testing::AddGlobalTestEnvironment(new App);

using MainFormTest = shelltest::MainFormFixture;

TEST_F(MainFormTest, ExampleDesktopOpensItsProcessorDevicesProjectAndWindows) {
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  EXPECT_EQ(Form->Env.ProcessorNames(), std::vector<std::string>{"cpu"});
  std::vector<std::string> devices = Form->Env.DeviceNames();
  std::sort(devices.begin(), devices.end());
  EXPECT_EQ(devices, (std::vector<std::string>{"Indicator"}));
  EXPECT_EQ(Form->Env.Platform(), "8051");
  EXPECT_EQ(Form->Env.ProjectSources(), std::vector<std::string>{"counter8051.asm"});
  EXPECT_TRUE(Form->ProgramStatus());
  EXPECT_TRUE(Form->MessagesWindow());
  // Every view the desktop asks for is a registered class: all of them are opened.
  EXPECT_EQ(Form->OpenViews.Count(), 0);
  EXPECT_EQ(Form->ProgramStatus()->Text(), "Ready");
  EXPECT_EQ(AppContext().StartPath, Folder.Path);
}

// The view of each window of the document area, by the view's class.
std::multimap<std::string, QWidget*> OpenedViews(TMainForm& form) {
  std::multimap<std::string, QWidget*> views;
  for (CForm* f : form.ViewWindows())
    for (QWidget* w : f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->inherits("CDeviceView") || w->inherits("CSrcView")) views.emplace(w->metaObject()->className(), w);
  return views;
}

// Every window of the 8051 example is there, bound and showing its contents.
void ExpectExampleViews(TMainForm& form) {
  const std::multimap<std::string, QWidget*> views = OpenedViews(form);
  struct Expected {
    const char* Class;
    const char* Device;
    const char* CaptionStart;
  };
  const Expected expected[] = {{"CSrcView", "cpu", "counter8051.asm"},
                               {"CRegView", "cpu", "Registers"},
                               {"CMemView", "cpu", "Memory: "},
                               {"CDisAsmView", "cpu", "Disassembly: "},
                               {"CCustomView", "Indicator", ""}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.Class) + " " + e.Device);
    QWidget* view = nullptr;
    for (auto [it, end] = views.equal_range(e.Class); it != end; ++it)
      if (it->second->property("DeviceName").toString().toStdString() == e.Device) view = it->second;
    EXPECT_TRUE(view) << "the window is there";
    if (!view) continue;
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->parentWidget()->windowTitle().startsWith(QString::fromUtf8(e.CaptionStart)))
        << view->parentWidget()->windowTitle().toStdString();
    const std::string cls = e.Class;
    if (cls == "CSrcView") {
      auto* source = static_cast<CSrcView*>(view);
      EXPECT_EQ(view->property("FileName").toString().toStdString(), "counter8051.asm");
      QWidget* window = view->parentWidget();
      window->resize(window->size() + QSize(40, 30));
      EXPECT_EQ(view->size(), window->size()) << "the editor follows its window";
      ASSERT_TRUE(source->Editor());
      EXPECT_TRUE(source->Editor()->text().contains("ljmp")) << "the source text is shown";
      continue;
    }
    EXPECT_TRUE(view->property("Ready").toBool()) << "bound to its device";
    // Each view shows what it is for: registers, dump and listing rows, the plug-in's own window.
    if (cls == "CRegView") {
      EXPECT_GT(static_cast<CRegView*>(view)->Model().Count(), 2);
    } else if (cls == "CMemView" || cls == "CDisAsmView") {
      const CFlatListBox* box =
          cls == "CMemView" ? static_cast<CMemView*>(view)->Box() : static_cast<CDisAsmView*>(view)->Box();
      ASSERT_TRUE(box);
      ASSERT_GT(box->Lines().Count(), 0);
      EXPECT_NE(box->Lines().Get(0).find_first_not_of(' '), std::string::npos);
    } else {
      EXPECT_TRUE(static_cast<CCustomView*>(view)->PluginView()) << "the plug-in's window is made";
    }
  }
  EXPECT_EQ(views.size(), std::size(expected));
  EXPECT_EQ(form.ViewWindows().size(), std::size(expected)) << "no window without its view";
}

TEST_F(MainFormTest, ExampleDesktopShowsItsSourceResourceAndDeviceViews) {
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  ExpectExampleViews(*Form);
  // Only the project's sources open in an editor: the program the debugger could not load
  // yet gives no window of its own.
  EXPECT_EQ(OpenedViews(*Form).count("CSrcView"), 1u);
  Form->Env.Build();
  EXPECT_EQ(OpenedViews(*Form).count("CSrcView"), 1u);
}

// Leaving the program rewrites the desktop: every window comes back from what was written, and
// again from the desktop of a program that had read them back.
TEST_F(MainFormTest, ExampleDesktopKeepsEveryWindowThroughSaveAndReadBack) {
  const std::string log = Folder.File("read.log");
  SetLogFileName(log);
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Form->WriteDesktop();
    Form = std::make_unique<TMainForm>(ProgramContexts());
    Form->LoadLanguage("English");
    Open("counter8051.TKD");
    ASSERT_TRUE(Form->DesktopLoaded);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // windows dropped while reading go
    EXPECT_EQ(Form->OpenViews.Count(), 0);
    ExpectExampleViews(*Form);
  }
  SetLogFileName("");
  // Nothing written was unreadable (a person would have been asked about each such part).
  EXPECT_EQ(ReadFile(log).find("Error reading"), std::string::npos) << ReadFile(log);
}

TEST_F(MainFormTest, DialogCommandsAreEnabledAndCancelledInJobMode) {
  Open("counter8051.TKD");
  // Job mode answers every dialog with Cancel: the commands return and change nothing.
  const std::string project = Form->Env.ProjectName();
  for (const char* handler :
       {"BreaksEditMIClick", "DebugOptionsMIClick", "ProcessorParametersEditMIClick", "ProjectOptionsMIClick",
        "ExportHEXMIClick", "TestsEditMIClick", "PacketTestingMIClick"}) {
    SCOPED_TRACE(handler);
    QAction* action = Form->CommandAction(handler);
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(Form->RunCommand(handler));
  }
  EXPECT_EQ(Form->Env.ProjectName(), project);
  EXPECT_FALSE(fs::exists(Folder.File("counter8051.hex")));
  EXPECT_EQ(WritePacketSettings(Form->Packet), WritePacketSettings(CPacketSettings()));
}

// The menu's VerifyFiles runs one packet on the window's settings: the report lands in the
// start folder, the progress display follows the run to its end, and the report is shown
// (in job mode read, not shown). ShowReport of a report that is not there says so.
TEST_F(MainFormTest, VerifyFilesRunsAPacketWithProgress) {
  Open("counter8051.TKD");
  for (const char* f : {"progs", "work", "res/NotCompiled", "res/NotLoaded", "res/NotExecuted"})
    fs::create_directories(Folder.File(f));
  fs::copy_file(Folder.File("counter8051.asm"), Folder.File("progs/counter8051.asm"));
  Form->Packet = {"progs/*.asm", "work", "res", "packet.txt", false, 30, 10, 1};
  const std::string log = Folder.File("packet.log");
  SetLogFileName(log);
  QAction* verify = Form->CommandAction("VerifyFilesMIClick");
  ASSERT_TRUE(verify);
  EXPECT_TRUE(verify->isEnabled());
  EXPECT_TRUE(Form->RunCommand("VerifyFilesMIClick"));
  const std::string report = ReadFile(Folder.File("packet.txt"));
  EXPECT_NE(report.find("counter8051 "), std::string::npos) << report;
  EXPECT_EQ(Form->LastPercent, 100);
  EXPECT_EQ(Form->LastProgressText, "counter8051.asm");
  EXPECT_NE(ReadFile(log).find("ShowFile: " + Folder.File("packet.txt")), std::string::npos) << ReadFile(log);

  Form->Packet.ReportName = "none.txt";
  EXPECT_TRUE(Form->RunCommand("ShowReportMIClick"));
  SetLogFileName("");
  EXPECT_NE(ReadFile(log).find("File \"" + Folder.File("none.txt") + "\" not exists."), std::string::npos)
      << ReadFile(log);
}

// The menu's Verify runs the window's test description; its report file lands in the start
// folder.
TEST_F(MainFormTest, VerifyRunsTheTestDescription) {
  Open("counter8051.TKD");
  const std::vector<std::string> test = {"Cycles = 5", "CheckCycles = false", "Segment = 0", "Offset = 0x37", "", ""};
  Form->TestsDescribe = {"Report = r.txt", "StopOnError = false", "", "[first]"};
  Form->TestsDescribe.insert(Form->TestsDescribe.end(), test.begin(), test.end());
  Form->TestsDescribe.insert(Form->TestsDescribe.end(), {"", "$cpu.Register.R7 hex: 00", "", "[second]"});
  Form->TestsDescribe.insert(Form->TestsDescribe.end(), test.begin(), test.end());
  Form->TestsDescribe.insert(Form->TestsDescribe.end(), {"", "$cpu.Register.R7 hex: 05", ""});
  QAction* verify = Form->CommandAction("VerifyMIClick");
  ASSERT_TRUE(verify);
  EXPECT_TRUE(verify->isEnabled());
  EXPECT_TRUE(Form->RunCommand("VerifyMIClick"));
  EXPECT_EQ(ReadFile(Folder.File("r.txt")),
            "[first]: Test passed.\r\n[second]: Test failed: $cpu.Register.R7 hex: 05.\r\n");
}

TEST_F(MainFormTest, DesktopSavedAndLoadedBackEqualWithBackup) {
  Open("counter8051.TKD");
  Form->ActiveSource = "counter8051.asm";
  Form->Env.SetProjectName("renamed.esi");
  ShellContext().DesktopFileName = Folder.File("copy.TKD");
  Form->WriteDesktop();
  const std::string first = ReadFile(Folder.File("copy.TKD"));
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(fs::exists(Folder.File("copy.~TK")));
  Form->WriteDesktop();
  EXPECT_EQ(ReadFile(Folder.File("copy.~TK")), first);  // the previous content is the backup

  auto other = std::make_unique<TMainForm>(ProgramContexts());
  other->LoadLanguage("English");
  other->OpenDesktop(true);
  EXPECT_EQ(other->ActiveSource, "counter8051.asm");
  EXPECT_EQ(other->Env.ProcessorNames(), Form->Env.ProcessorNames());
  EXPECT_EQ(other->Env.ProjectName(), "renamed.esi");
  EXPECT_EQ(other->Env.Platform(), "8051");
  EXPECT_EQ(other->OpenViews.ToVector(), Form->OpenViews.ToVector());
}

TEST_F(MainFormTest, OptionsOnlyRewriteChangesOneByteAndMakesNoBackup) {
  Open("counter8051.TKD");
  const std::string before = ReadFile(Folder.File("counter8051.TKD"));
  Form->WriteDesktopOptions();  // nothing changed: the file is not touched
  EXPECT_EQ(ReadFile(Folder.File("counter8051.TKD")), before);
  Form->ShowSaveConfirm = true;
  Form->AddFileMode = 2;
  Form->SaveOnExit();  // ExitSaveDesktop is off: only the options byte
  const std::string after = ReadFile(Folder.File("counter8051.TKD"));
  ASSERT_EQ(after.size(), before.size());
  int differ = 0;
  for (size_t i = 0; i < after.size(); ++i) differ += after[i] != before[i];
  EXPECT_EQ(differ, 1);
  EXPECT_FALSE(fs::exists(Folder.File("counter8051.~TK")));

  auto other = std::make_unique<TMainForm>(ProgramContexts());
  other->LoadLanguage("English");
  other->OpenDesktop(true);
  EXPECT_TRUE(other->ShowSaveConfirm);
  EXPECT_EQ(other->AddFileMode, 2);
}

TEST_F(MainFormTest, OptionsByteRoundTrip) {
  struct Case {
    uint8_t In, Out;
    bool Confirm, ExitSave, Tip, Ask;
    int Mode;
  };
  const Case cases[] = {{0x00, 0x00, false, false, false, false, 0}, {0x01, 0x01, true, false, false, false, 0},
                        {0x02, 0x02, false, true, false, false, 0},  {0x04, 0x04, false, false, true, false, 0},
                        {0x08, 0x08, false, false, false, true, 0},  {0x10, 0x10, false, false, false, false, 1},
                        {0x20, 0x20, false, false, false, false, 2}, {0x30, 0x30, false, false, false, false, 3},
                        {0xFF, 0x3F, true, true, true, true, 3}};
  for (const Case& c : cases) {
    Form->SetDesktopOptionsByte(c.In);
    EXPECT_EQ(Form->ShowSaveConfirm, c.Confirm) << int(c.In);
    EXPECT_EQ(Form->ExitSaveDesktop, c.ExitSave) << int(c.In);
    EXPECT_EQ(Form->FullWindowTipFlag, c.Tip) << int(c.In);
    EXPECT_EQ(Form->AskAddFileMode, c.Ask) << int(c.In);
    EXPECT_EQ(Form->AddFileMode, c.Mode) << int(c.In);
    EXPECT_EQ(Form->GetDesktopOptions(), c.Out) << int(c.In);
  }
}

TEST_F(MainFormTest, MissingOrEmptyDesktopNameOpensTheTemplate) {
  Open("");
  EXPECT_TRUE(Form->DesktopLoaded);
  EXPECT_EQ(ShellContext().DesktopFileName, "Tarlin.TKD");
  Form->WriteDesktop();
  EXPECT_TRUE(fs::exists(Folder.File("Tarlin.TKD")));
  Form->ClearDesktop();
  Open("new.TKD");
  EXPECT_TRUE(Form->DesktopLoaded);
  EXPECT_FALSE(fs::exists(Folder.File("new.TKD")));
}

TEST_F(MainFormTest, DamagedDesktopFallsBackToTheTemplateWhenAPersonIsThere) {
  WriteFile(Folder.File("bad.TKD"), std::string("\x04\0\0\0garbage", 11));
  Open("bad.TKD");
  EXPECT_TRUE(Form->DesktopLoaded);
  EXPECT_TRUE(Form->Env.ProcessorNames().empty());
  EXPECT_EQ(ReadFile(Folder.File("bad.TKD")), std::string("\x04\0\0\0garbage", 11));  // nothing lost
}

TEST_F(MainFormTest, GuardedCommandsRefuseWhileBusyAndReportFailures) {
  const std::string log = Folder.File("test.log");
  SetLogFileName(log);
  Open("counter8051.TKD");
  QAction* status = Form->CommandAction("StatusBarMIClick");
  ASSERT_TRUE(status && status->isChecked());
  Form->Busy = true;
  Form->RunCommand("StatusBarMIClick");
  EXPECT_TRUE(Form->ProgramStatus());  // refused, silently
  Form->Busy = false;

  Form->Guarded("Run", [] { throw std::runtime_error("no program"); });
  Form->Guarded("Stop", [] { throw 42; });
  EXPECT_FALSE(Form->Busy);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("Exception in action \"Run\""), std::string::npos);
  EXPECT_NE(text.find("no program"), std::string::npos);
  EXPECT_NE(text.find("Unknown exception"), std::string::npos);

  Form->RunCommand("StatusBarMIClick");  // the window stays usable
  EXPECT_FALSE(Form->ProgramStatus());
  EXPECT_FALSE(status->isChecked());
  EXPECT_FALSE(Form->RunCommand("NoSuchMIClick"));
  SetLogFileName("");
}

TEST_F(MainFormTest, ButtonIndicesMapToCommands) {
  EXPECT_STREQ(ButtonCommand(0), "NewMIClick");
  EXPECT_STREQ(ButtonCommand(11), "RunMIClick");
  EXPECT_STREQ(ButtonCommand(20), "DisAsmMIClick");
  EXPECT_EQ(ButtonCount(), 21);
  EXPECT_EQ(ButtonCommand(21), nullptr);
  EXPECT_EQ(ButtonCommand(-1), nullptr);
}

// Every menu item and popup item takes its caption from each language file by its name: a
// language without a caption for one leaves it blank here, a caption for a name no item has
// stops the rest of its block. English gives the table's own captions.
TEST_F(MainFormTest, EveryItemHasItsCaptionByNameInEveryLanguage) {
  Open("counter8051.TKD");
  Form->RunCommand("DevicesListMIClick");
  ASSERT_TRUE(Form->IndexWindow());
  QMenu* processors = Form->PrepareProcessorsMenu();
  QMenu* devices = Form->PrepareDevicesMenu();
  ASSERT_TRUE(processors && devices);
  // name -> English caption, for every item
  std::vector<std::pair<QAction*, std::string>> items;
  for (const CMenuCommand& c : MenuCommands()) {
    QAction* a = Form->CommandAction(c.Handler);
    ASSERT_TRUE(a) << c.Handler;
    EXPECT_EQ(a->objectName().toStdString(), CommandItemName(c));
    items.emplace_back(a, c.Caption);
  }
  auto popup = [&](QMenu* menu, std::span<const CIndexMenuItem> table) {
    for (const CIndexMenuItem& item : table) {
      auto* a = menu->findChild<QAction*>(QString::fromLatin1(item.Name));
      ASSERT_TRUE(a) << item.Name;
      items.emplace_back(a, item.Caption);
    }
  };
  for (const CTopMenu& top : TopMenus()) {
    auto* menu = Form->Menu()->findChild<QMenu*>(QString::fromLatin1(top.Name));
    ASSERT_TRUE(menu) << top.Name;
    items.emplace_back(menu->menuAction(), top.Title);
  }
  popup(processors, ProcessorsMenuItems());
  popup(processors, ViewsMenuItems());
  popup(devices, DevicesMenuItems());
  ASSERT_EQ(items.size(), TopMenus().size() + MenuCommands().size() + 7 + 6 + 1);
  for (const char* language : {"Russian", "English"}) {
    SCOPED_TRACE(language);
    for (auto& [a, caption] : items) a->setText(QString());
    Form->LoadLanguage(language);
    ASSERT_EQ(Form->CurrentLanguage, language);
    for (auto& [a, caption] : items) {
      EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
      if (std::string(language) == "English") {
        EXPECT_EQ(a->text().toStdString(), caption);
      }
    }
  }
  // The tool buttons' hints are the captions of their commands.
  Form->LoadLanguage("Russian");
  if (!Form->ButtonBar(0)) Form->RunCommand("MainButtonsMIClick");
  CFlatButtons* bar = Form->ButtonBar(0);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetButtonsHints()->Get(0), QString::fromUtf8("Новый...").toStdString());
}

TEST_F(MainFormTest, AddFileModes) {
  struct Case {
    int Mode;
    std::vector<std::string> Sources;
    std::string Name;
  };
  const Case cases[] = {{0, {"other.asm"}, "other.esi"},
                        {1, {"counter8051.asm", "other.asm"}, "counter8051.esi"},
                        {2, {"counter8051.asm"}, "counter8051.esi"},
                        {3, {"counter8051.asm"}, "counter8051.esi"}};
  for (const Case& c : cases) {
    Open("counter8051.TKD");
    Form->AddFileMode = c.Mode;
    Form->AddFileStep("other.asm", false);
    std::vector<std::string> sources = Form->Env.ProjectSources();
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, c.Sources) << c.Mode;
    EXPECT_EQ(Form->Env.ProjectName(), c.Name) << c.Mode;
    Form->ClearDesktop();
  }
  Open("counter8051.TKD");
  EXPECT_FALSE(Form->AddFileStep("counter8051.asm", false));  // known to the project: nothing happens
  EXPECT_EQ(Form->Env.ProjectName(), "counter8051.esi");
  EXPECT_TRUE(Form->AddFileStep("prog.HEX", false));  // a program file names the project itself
  EXPECT_EQ(Form->Env.ProjectName(), "prog.HEX");
}

TEST_F(MainFormTest, StartFolderMoveRebasesTheProjectFiles) {
  Open("counter8051.TKD");
  CStringList before;
  Form->Env.GetProjectTree(before);
  fs::create_directory(Folder.File("sub"));
  SetStartPath(Folder.File("sub"));
  CStringList after;
  Form->Env.GetProjectTree(after);
  ASSERT_EQ(after.Count(), before.Count());
  bool rebased = false;
  for (int i = 0; i < after.Count(); ++i) {
    if (before[i].find(" | ") == std::string::npos) {
      EXPECT_EQ(after[i], before[i]);  // lines without a file part stay
    } else if (after[i] != before[i]) {
      rebased = true;
      EXPECT_NE(after[i].find("../counter8051.asm"), std::string::npos) << after[i];
    }
  }
  EXPECT_TRUE(rebased);
  SetStartPath(Folder.Path);
}

TEST_F(MainFormTest, LanguageSwitchRetextsTheWindowAndBack) {
  Open("counter8051.TKD");
  QAction* run = Form->CommandAction("RunMIClick");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->text(), "Run");
  Form->SetLanguage("Russian");
  EXPECT_EQ(Form->CurrentLanguage, "Russian");
  EXPECT_EQ(run->text(), QString::fromUtf8("Пуск"));
  EXPECT_EQ(Form->Menu()->actions().first()->text(), QString::fromUtf8("&Файл"));
  EXPECT_EQ(ShellContext().TarlinSystemObject->StatusName[1], "Готов");
  Form->SetLanguage("Klingon");  // no such file: the language stays
  EXPECT_EQ(Form->CurrentLanguage, "Russian");
  Form->SetLanguage("English");
  EXPECT_EQ(run->text(), "Run");
  EXPECT_EQ(ShellContext().TarlinSystemObject->StatusName[1], "Ready");
}

// The engine fills the message tables' lines by index with a fixed number of values: a line
// of another meaning or with other conversions prints a wrong message ("Can't load the
// program 0.001" after a load that worked).
TEST_F(MainFormTest, MessageTablesKeepTheEngineLines) {
  auto conversions = [](const std::string& text) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '%') n += text[i + 1] == '%' ? (++i, 0) : 1;
    return n;
  };
  // every named line -> values it is formatted with
  const std::map<int, int> debugger = {{dmLoading, 1},
                                       {dmProgramLoaded, 1},
                                       {dmProgramNotLoaded, 1},
                                       {dmNotOnWordBoundary, 3},
                                       {dmNotWholeWords, 3},
                                       {dmOutsideMemory, 2},
                                       {dmPastMemoryEnd, 2},
                                       {dmNoMemory, 1},
                                       {dmNoPointerRegister, 0},
                                       {dmMemoryWords, 2},
                                       {dmNoProgramFile, 1},
                                       {dmNoCodeMemory, 1},
                                       {dmNoInstructionPointer, 2},
                                       {dmLoadingPrograms, 0},
                                       {dmNoWordsToWrite, 1}};
  const std::map<int, int> applicationLines = {{CProjectTexts::amNoProcessor, 0}, {CProjectTexts::amRebuildLoaded, 0},
                                               {CProjectTexts::amNoLineInfo, 0},  {CProjectTexts::amNoCodeOnLine, 0},
                                               {CProjectTexts::amCantLoad, 1},    {CProjectTexts::amCantWrite, 1},
                                               {CProjectTexts::amNameExists, 1}};
  for (const char* language : {"Russian", "English"}) {
    SCOPED_TRACE(language);
    Form->LoadLanguage(language);
    const std::vector<std::string>& table = Form->Env.DebuggerMessages;
    ASSERT_GE(table.size(), 17u);
    for (const auto& [line, values] : debugger) {
      EXPECT_FALSE(table[line].empty()) << line;  // a line without its translation
      EXPECT_EQ(conversions(table[line]), values) << line;
    }
    EXPECT_NE(table[2], table[3]);  // a load that worked and one that failed read differently
    const std::vector<std::string>& application = Form->Env.ApplicationMessages;
    ASSERT_GE(application.size(), 14u);
    for (const auto& [line, values] : applicationLines) {
      EXPECT_FALSE(application[line].empty()) << line;
      EXPECT_EQ(conversions(application[line]), values) << line;
    }
    // The code loader's: the HEX reader's rejected lines (1 to 5), its unreadable file (6) and
    // count of rejected lines (7), the object file that is not one (8) or is missing (9).
    const std::vector<std::string>& loader = Form->Env.DebugLoaderMessages;
    ASSERT_GE(loader.size(), 10u);
    for (int line = 1; line <= 9; ++line)
      EXPECT_EQ(conversions(loader[line]), line == 7 || line == 9 ? 1 : 0) << "loader line " << line;
    for (int line = 1; line <= 9; ++line) EXPECT_FALSE(loader[line].empty()) << "loader line " << line;
  }
  EXPECT_EQ(Form->Env.DebuggerMessages[2], "Program loaded in %s s");
  EXPECT_EQ(Form->Env.DebugLoaderMessages[7], "%s lines rejected");
}

TEST_F(MainFormTest, MessagesPaneJumpsToFileAndLine) {
  Open("counter8051.TKD");
  std::string jumped;
  Form->OnGoToFileLine = [&jumped](const std::string& file, int line) { jumped = file + ":" + std::to_string(line); };
  CMessages* pane = Form->MessagesPane();
  ASSERT_TRUE(pane);
  ASSERT_TRUE(pane->ListBox());
  CMessagesManager& m = Form->Env.Messages();
  m.DoAdd("Building");
  m.DoAdd(12, 5, "cpu", "counter8051.asm", 8, "Invalid instruction");
  m.Apply();
  EXPECT_EQ(pane->ListBox()->GetItems()->Count(), m.GetCount());
  int errorRow = -1;
  for (int i = 0; i < m.GetCount(); ++i)
    if (m.GetLine(i)->FileName == "counter8051.asm") errorRow = i;
  ASSERT_GE(errorRow, 0);
  pane->ListBox()->SetItemIndex(errorRow);
  pane->ListBox()->OnClick(pane->ListBox());
  EXPECT_EQ(jumped, "counter8051.asm:12");
  m.Clear();
  EXPECT_EQ(pane->ListBox()->GetItems()->Count(), 0);
}

TEST_F(MainFormTest, StatusBarShowsTheStatusAtOnceAndOutlivesNothing) {
  Open("counter8051.TKD");
  CDebuggerState* debugger = Form->DebuggerComponent();
  ASSERT_TRUE(debugger);
  debugger->SetStatus("Running");
  CStatusBar bar;
  bar.SetDebugger(debugger);
  EXPECT_EQ(bar.Text(), "Running");  // shown at once, before any change
  bar.SetFontName("Sans");
  EXPECT_EQ(bar.font().pointSize(), 8);
  Form->RunCommand("StatusBarMIClick");  // the window's own bar goes
  EXPECT_FALSE(Form->ProgramStatus());
  debugger->SetStatus("Ready");
  EXPECT_EQ(bar.Text(), "Ready");
}

TEST_F(MainFormTest, ProgressInTheTrayTip) {
  Form->StartJobMode();
  Form->DoProgressCmd(1, 2, {});
  EXPECT_EQ(Form->TrayTipText, "Tarlin [0%]");
  Form->DoProgressCmd(4, 0, "Testing");
  Form->DoProgressCmd(3, 1, {});
  EXPECT_EQ(Form->TrayTipText, "Tarlin [49% - Testing]");
  Form->DoProgressCmd(5, 0, {});
  EXPECT_EQ(Form->TrayTipText, "Tarlin [100%]");
  Form->EndJobMode();
  EXPECT_TRUE(Form->TrayTipText.empty());
}

TEST_F(MainFormTest, SafeActionsMergeRepeatedRequests) {
  Form->SafeActions.Call(SafeMethod(Form.get(), &TMainForm::RebuildHelpIndex), nullptr, 0);
  Form->SafeActions.Call(SafeMethod(Form.get(), &TMainForm::RebuildHelpIndex), nullptr, 0);
  for (int i = 0; i < 100 && Form->HelpIndexBuilds == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Form->HelpIndexBuilds, 1);
}

}  // namespace

namespace {

using namespace shelltest;

// A trace from the menu: the project is made first, the program loaded and one step run;
// what the simulation hands to the main thread runs from the event loop.
TEST_F(MainFormTest, TraceFromTheMenuBuildsLoadsAndStops) {
  Open("counter8051.TKD");
  Form->RunCommand("TraceMIClick");
  for (int i = 0; i < 100000 && Form->Env.IsRunning(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(Form->Env.IsRunning());
  EXPECT_TRUE(fs::exists(Folder.File("counter8051.esi")));
  EXPECT_FALSE(Form->Busy);
}

// The number converter, the list of the project's files (the chosen one opens in a source
// window) and the breakpoint switch at the cursor of the source window.
TEST_F(MainFormTest, NumberSystemsWindowsListAndBreakpointSwitch) {
  Open("counter8051.TKD");
  for (const char* handler : {"NumSystemsMIClick", "WindowsListMIClick", "SwitchBreakpointMIClick"})
    ASSERT_TRUE(Form->CommandAction(handler)->isEnabled()) << handler;
  const size_t windows = Form->ViewWindows().size();
  Form->RunCommand("NumSystemsMIClick");
  ASSERT_EQ(Form->ViewWindows().size(), windows + 1);
  EXPECT_TRUE(Form->ViewWindows().back()->findChild<CNumSystems*>());
  EXPECT_EQ(Form->ViewWindows().back()->windowTitle(), "Number systems");

  // The program is loaded, then the source window closed: the list opens it again.
  Form->RunCommand("TraceMIClick");
  for (int i = 0; i < 100000 && Form->Env.IsRunning(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_FALSE(Form->Env.IsRunning());
  ASSERT_EQ(OpenedViews(*Form).count("CSrcView"), 1u);
  delete OpenedViews(*Form).find("CSrcView")->second->parentWidget();
  ASSERT_EQ(OpenedViews(*Form).count("CSrcView"), 0u);
  std::vector<std::string> offered;
  SetJobMode(false);
  SetDialogDriver([&offered](QDialog* d) {
    auto* list = qobject_cast<TWindowsList*>(d);
    ASSERT_TRUE(list);
    for (int i = 0; i < list->Openable->count(); ++i) offered.push_back(list->Openable->item(i)->text().toStdString());
    list->Pages->setCurrentIndex(1);
    list->Openable->setCurrentRow(0);
    list->Open->click();
  });
  Form->RunCommand("WindowsListMIClick");
  SetDialogDriver(nullptr);
  SetJobMode(true);
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), "counter8051.asm");
  const std::multimap<std::string, QWidget*> views = OpenedViews(*Form);
  const auto source = views.find("CSrcView");
  ASSERT_NE(source, views.end());
  auto* view = static_cast<CSrcView*>(source->second);
  EXPECT_EQ(view->property("FileName").toString().toStdString(), "counter8051.asm");

  // Line 11 holds "inc r7": the switch sets a breakpoint there and takes it away again. The
  // command works on the active window, as F5 does for the user.
  auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget()->parentWidget());
  ASSERT_TRUE(sub);
  Form->show();
  Form->activateWindow();
  sub->mdiArea()->setActiveSubWindow(sub);
  QApplication::processEvents();
  ASSERT_EQ(view->MarkTypeAt(11), mkCode);
  view->SetCursorY(11);
  Form->RunCommand("SwitchBreakpointMIClick");
  EXPECT_EQ(view->MarkTypeAt(11), mkBreak);
  QApplication::processEvents();
  Form->RunCommand("SwitchBreakpointMIClick");
  EXPECT_EQ(view->MarkTypeAt(11), mkCode);
}

}  // namespace

namespace {

using namespace shelltest;

TEST_F(MainFormTest, HelpPagesOpenInTheHelpWindow) {
  Open("counter8051.TKD");
  EXPECT_FALSE(Form->HelpViewer());
  Form->DoOpenItem(Form.get(), "usage.htm#build", true);
  ASSERT_TRUE(Form->HelpViewer());
  auto* viewer = Form->HelpViewer()->findChild<CHTMLViewer*>();
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->FileName().rfind("usage.htm", 0), 0u);  // the viewer took the item (it goes to the target itself)
  CForm* first = Form->HelpViewer();
  Form->RunCommand("TarlinDescribeMIClick");
  EXPECT_EQ(Form->HelpViewer(), first);  // one help window
  EXPECT_NE(viewer->FileName().find("/Help/English/index.htm"), std::string::npos);
}

}  // namespace

namespace {

TEST(MessagesPane, ListIsMadeAtTheFirstBindingWithTheLinesAndTheCurrentOne) {
  CMessagesManager m;
  m.DoAdd("first");
  m.DoAdd("second");
  m.Apply();
  m.Select(1);
  CMessages pane;
  EXPECT_EQ(pane.ListBox(), nullptr);  // streamed without a list: nothing yet
  pane.SetMessagesManager(&m);
  ASSERT_TRUE(pane.ListBox());
  EXPECT_EQ(pane.ListBox()->GetItems()->Count(), 2);
  EXPECT_EQ(pane.ListBox()->GetItemIndex(), 1);
  CFlatSimpleListBox* list = pane.ListBox();
  CMessagesManager other;
  pane.SetMessagesManager(&other);  // another list: the same list box, refilled
  EXPECT_EQ(pane.ListBox(), list);
  EXPECT_EQ(list->GetItems()->Count(), 0);
  m.DoAdd("third");  // the first list no longer reaches the pane
  m.Apply();
  EXPECT_EQ(list->GetItems()->Count(), 0);
}

// A manager destroyed before its pane: the pane forgets it (its own end then reaches nothing
// destroyed) and keeps what it shows.
TEST(MessagesPane, AManagerDestroyedFirstIsForgotten) {
  CMessages pane;
  {
    CMessagesManager m;
    m.DoAdd("line");
    m.Apply();
    pane.SetMessagesManager(&m);
    ASSERT_EQ(pane.Manager(), &m);
  }
  EXPECT_EQ(pane.Manager(), nullptr);
  ASSERT_TRUE(pane.ListBox());
  EXPECT_EQ(pane.ListBox()->GetItems()->Count(), 1);
}

}  // namespace

namespace {

using namespace shelltest;

TEST_F(MainFormTest, FullWindowHidesTheFrameAndBringsTheStatusLineBack) {
  Open("counter8051.TKD");
  Form->show();
  Form->RunCommand("FullWindowMIClick");
  EXPECT_TRUE(Form->FullWindow);
  EXPECT_FALSE(Form->Menu()->isVisible());
  EXPECT_FALSE(Form->ProgramStatus()->isVisible());
  Form->RunCommand("FullWindowMIClick");
  EXPECT_TRUE(Form->Menu()->isVisible());
  ASSERT_TRUE(Form->ProgramStatus()->isVisible());
  QCoreApplication::processEvents();
  // Under the document area, at the bottom of the window.
  EXPECT_GE(Form->ProgramStatus()->geometry().top(), Form->Area()->geometry().bottom());
}

}  // namespace

namespace {

using namespace shelltest;

// A build with errors opens the messages window the user had closed; a window the user
// opened is not closed by the list.
TEST_F(MainFormTest, MessagesWindowOpensForABuildsErrors) {
  WriteFile(Folder.File("counter8051.asm"), "        mov   a, #\n");
  Open("counter8051.TKD");
  Form->RunCommand("MessagesMIClick");
  ASSERT_FALSE(Form->MessagesWindow());
  Form->RunCommand("BuildMIClick");
  ASSERT_TRUE(Form->MessagesWindow());
  EXPECT_TRUE(Form->CloseMessages);
  ASSERT_TRUE(Form->MessagesPane());
  EXPECT_GT(Form->MessagesPane()->ListBox()->GetItems()->Count(), 0);
  Form->DoShowMessages(Form.get(), false);  // opened by the list: closed by it
  EXPECT_FALSE(Form->MessagesWindow());
  Form->RunCommand("MessagesMIClick");
  Form->DoShowMessages(Form.get(), false);  // opened by the user: stays
  EXPECT_TRUE(Form->MessagesWindow());
  // The window asks the pane for its size: the pane and its list take the new size and the
  // number of lines follows the list's rows.
  CForm* window = Form->MessagesWindow();
  CMessages* pane = Form->MessagesPane();
  ASSERT_TRUE(window->OnSize.IsAssigned());
  ASSERT_TRUE(window->OnSizing.IsAssigned());
  window->resize(400, 60);
  const int few = pane->CountLines;
  window->resize(400, 240);
  EXPECT_EQ(pane->size(), QSize(window->ClientWidth(), window->ClientHeight()));
  EXPECT_GT(pane->CountLines, few);
  EXPECT_EQ(pane->CountLines, pane->ListBox()->GetCountRows());
}

}  // namespace

namespace {

using namespace shelltest;

TEST_F(MainFormTest, IndexWindowShowsTheProjectAndTheProcessors) {
  Open("counter8051.TKD");
  Form->RunCommand("DevicesListMIClick");
  ASSERT_TRUE(Form->IndexWindow());
  auto* pages = Form->IndexWindow()->findChild<CPageControl*>();
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->currentIndex(), 2);
  auto text = [this](const char* name) {
    auto* index = Form->IndexWindow()->findChild<CFolderIndex*>(name);
    return index ? index->GetIndex()->GetText("\n") : std::string();
  };
  EXPECT_NE(text("ProcessorsIndex").find("cpu"), std::string::npos) << text("ProcessorsIndex");
  EXPECT_NE(text("ProjectIndex").find("counter8051.asm"), std::string::npos) << text("ProjectIndex");
  EXPECT_NE(text("DevicesIndex").find("Cpu8051"), std::string::npos);
  CForm* first = Form->IndexWindow();
  Form->RunCommand("ProjectFilesMIClick");
  EXPECT_EQ(Form->IndexWindow(), first);  // one index window, another page
  EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(MainFormTest, ButtonBarsRunTheirCommandsAndStayWithTheDesktop) {
  Open("counter8051.TKD");
  const char* const handlers[3] = {"MainButtonsMIClick", "DebugButtonsMIClick", "ObjectButtonsMIClick"};
  const int counts[3] = {7, 8, 6};
  for (int bar = 0; bar < 3; ++bar) {
    SCOPED_TRACE(handlers[bar]);
    ASSERT_TRUE(Form->CommandAction(handlers[bar])->isEnabled());
    EXPECT_FALSE(Form->ButtonBar(bar));
    Form->RunCommand(handlers[bar]);
    ASSERT_TRUE(Form->ButtonBar(bar));
    EXPECT_TRUE(Form->CommandAction(handlers[bar])->isChecked());
    EXPECT_EQ(Form->ButtonBar(bar)->GetButtonsCount(), counts[bar]);
    EXPECT_TRUE(Form->ButtonBar(bar)->isVisible());
  }
  // The buttons carry the commands' captions and run them: Full window, then Registers.
  CFlatButtons* main = Form->ButtonBar(0);
  EXPECT_EQ(main->Button(0)->toolTip(), "New...");
  main->Button(4)->click();
  EXPECT_TRUE(Form->FullWindow);
  EXPECT_FALSE(main->isVisible()) << "full-window mode hides the bars";
  main->Button(4)->click();
  EXPECT_FALSE(Form->FullWindow);
  const size_t windows = Form->ViewWindows().size();
  Form->ButtonBar(2)->Button(1)->click();
  EXPECT_EQ(Form->ViewWindows().size(), windows + 1) << "a register window more";

  // Removed by hand: the mark goes. The desktop keeps the others.
  Form->RunCommand("DebugButtonsMIClick");
  EXPECT_FALSE(Form->ButtonBar(1));
  EXPECT_FALSE(Form->CommandAction("DebugButtonsMIClick")->isChecked());
  Form->WriteDesktop();
  Form = std::make_unique<TMainForm>(ProgramContexts());
  Form->LoadLanguage("English");
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->ButtonBar(0));
  EXPECT_FALSE(Form->ButtonBar(1));
  ASSERT_TRUE(Form->ButtonBar(2));
  EXPECT_TRUE(Form->CommandAction("MainButtonsMIClick")->isChecked());
  EXPECT_FALSE(Form->CommandAction("DebugButtonsMIClick")->isChecked());
  Form->ButtonBar(0)->Button(4)->click();
  EXPECT_TRUE(Form->FullWindow) << "a bar read back is bound to its commands";
  // A desktop being cleared leaves the marks alone.
  Form->ClearDesktop();
  EXPECT_TRUE(Form->CommandAction("MainButtonsMIClick")->isChecked());
}

TEST(ProcessorsMenu, ItemsFollowWhatIsSelected) {
  CEnvironment::CDeviceFeatures none, cpu;
  cpu.Exists = cpu.Memories = cpu.Registers = cpu.Stack = true;
  struct Case {
    const char* Name;
    std::string Selected;
    bool IsProcessor, IsCurrent;
    CEnvironment::CDeviceFeatures Device;
    std::array<bool, 7> Enabled;
    int Default;
  };
  const Case cases[] = {
      {"nothing selected", "", false, false, none, {false, false, false, false, false, false, false}, -1},
      {"a device", "Terminal", false, false, none, {false, false, true, true, true, false, true}, 6},
      {"the current processor", "cpu", true, true, cpu, {false, true, true, true, true, true, true}, 5},
      {"another processor", "cpu2", true, false, cpu, {true, true, true, true, true, true, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const CProcessorsMenuState m = ProcessorsMenuState(c.Selected, c.IsProcessor, c.IsCurrent, c.Device);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m.Enabled[i], c.Enabled[size_t(i)]) << "item " << i;
    EXPECT_EQ(m.Default, c.Default);
  }
  // The view items: pins, memory, registers, bits, stack, own view, each by what the device has.
  const CProcessorsMenuState m = ProcessorsMenuState("cpu", true, true, cpu);
  const bool views[6] = {false, true, true, false, true, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.Views[i], views[i]) << "view " << i;
  cpu.Exists = false;
  for (bool v : ProcessorsMenuState("cpu", true, true, cpu).Views) EXPECT_FALSE(v);
}

TEST_F(MainFormTest, ProcessorsTreeMenuAndDeviceTypesMenu) {
  Open("counter8051.TKD");
  Form->RunCommand("DevicesListMIClick");
  ASSERT_TRUE(Form->IndexWindow());
  auto* processors = Form->IndexWindow()->findChild<CFolderIndex*>("ProcessorsIndex");
  ASSERT_TRUE(processors);
  EXPECT_EQ(processors->GetBoldedItem(), "cpu") << "the current processor is bold";
  ASSERT_TRUE(processors->SelectItem("Indicator"));
  QMenu* menu = Form->PrepareProcessorsMenu();
  ASSERT_TRUE(menu);
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 7);
  EXPECT_EQ(items[0]->text(), "Make current");
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_TRUE(items[6]->isEnabled());
  EXPECT_EQ(menu->defaultAction(), items[6]);
  ASSERT_TRUE(processors->SelectItem("cpu"));
  Form->PrepareProcessorsMenu();
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_EQ(menu->defaultAction(), items[5]);
  QMenu* views = items[3]->menu();
  ASSERT_TRUE(views);
  ASSERT_EQ(views->actions().size(), 6);
  EXPECT_TRUE(views->actions()[2]->isEnabled()) << "the 8051 has registers";
  // The register item opens a register window of the selected processor.
  const size_t windows = Form->ViewWindows().size();
  views->actions()[2]->trigger();
  EXPECT_EQ(Form->ViewWindows().size(), windows + 1);
  Form->SetLanguage("Russian");
  EXPECT_EQ(items[0]->text(), QString::fromUtf8("Сделать текущим"));
  Form->SetLanguage("English");
  EXPECT_EQ(items[0]->text(), "Make current");

  // A device type: its item adds a device named in the name dialog, then shows its
  // properties dialog.
  auto* types = Form->IndexWindow()->findChild<CFolderIndex*>("DevicesIndex");
  ASSERT_TRUE(types);
  ASSERT_TRUE(types->SelectItem("Terminal"));
  QMenu* add = Form->PrepareDevicesMenu();
  ASSERT_TRUE(add);
  ASSERT_TRUE(add->actions().front()->isEnabled());
  std::vector<std::string> shown;
  SetJobMode(false);
  SetDialogDriver([&shown](QDialog* d) {
    shown.push_back(d->metaObject()->className());
    if (d->inherits("TEnterDeviceName")) {
      ASSERT_TRUE(d->findChild<QLineEdit*>());
      d->findChild<QLineEdit*>()->setText("Terminal2");
      d->accept();
    } else {
      d->reject();
    }
  });
  add->actions().front()->trigger();
  SetDialogDriver(nullptr);
  SetJobMode(true);
  // A new device asks for its parameters when it is made.
  EXPECT_EQ(shown, (std::vector<std::string>{"TEnterDeviceName", "controls::TEditParameters", "TDeviceProperties"}));
  std::vector<std::string> devices = Form->Env.DeviceNames();
  EXPECT_NE(std::find(devices.begin(), devices.end(), "Terminal2"), devices.end());
  EXPECT_NE(processors->GetIndex()->GetText("\n").find("Terminal2"), std::string::npos) << "the tree follows";
}

TEST_F(MainFormTest, KeysHandedOnRunTheirMenuCommand) {
  int key = Qt::Key_F11;
  EXPECT_TRUE(Form->DoKeyDown(nullptr, key, 0));
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(Form->FullWindow);
  key = Qt::Key_Q;
  EXPECT_FALSE(Form->DoKeyDown(nullptr, key, int(Qt::AltModifier)));
  EXPECT_EQ(key, int(Qt::Key_Q)) << "a key that is no shortcut is passed on unchanged";
  EXPECT_TRUE(Form->FullWindow);
}

TEST_F(MainFormTest, DeviceHostCommandsOpenTheirDialogs) {
  Open("counter8051.TKD");
  struct Case {
    const char* Handler;
    const char* Dialog;  // null: without a device library there is only the box that says so
  };
  const Case cases[] = {{"LinksEditMIClick", "TLinksEdit"},
                        {"DevicesOptionsMIClick", "TDevicesOptions"},
                        {"DeviceManagerMIClick", "TDeviceManager"},
                        {"FileOperationsMIClick", nullptr},
                        {"DeviceMIClick", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Handler);
    SetJobMode(c.Dialog == nullptr);  // a box is answered by its default
    ASSERT_TRUE(Form->CommandAction(c.Handler)->isEnabled());
    std::vector<std::string> shown;
    SetDialogDriver([&shown](QDialog* d) {
      shown.push_back(d->metaObject()->className());
      d->reject();
    });
    const size_t windows = Form->ViewWindows().size();
    EXPECT_TRUE(Form->RunCommand(c.Handler));
    SetDialogDriver(nullptr);
    EXPECT_EQ(shown, c.Dialog ? std::vector<std::string>{c.Dialog} : std::vector<std::string>{});
    EXPECT_EQ(Form->ViewWindows().size(), windows);
    SetJobMode(true);
  }
  EXPECT_EQ(Form->Env.ProcessorNames(), std::vector<std::string>{"cpu"});
}

// A processor's settings file, written and read back through its properties dialog, brings its
// views back in windows of their own, bound to it and showing; the windows of the views the
// reading ended go with them.
TEST_F(MainFormTest, DeviceSettingsFileBringsTheViewsBackInTheirWindows) {
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  auto cpuViews = [this] {
    std::multiset<std::string> found;
    for (auto& [cls, view] : OpenedViews(*Form))
      if (view->inherits("CDeviceView") && view->property("DeviceName").toString() == "cpu")
        found.insert(cls + " " + view->property("WindowCaption").toString().toStdString());
    return found;
  };
  const std::multiset<std::string> before = cpuViews();
  ASSERT_EQ(before.size(), 3u);
  const size_t windows = Form->ViewWindows().size();
  std::vector<QPointer<QWidget>> old;
  for (auto& [cls, view] : OpenedViews(*Form))
    if (view->property("DeviceName").toString() == "cpu" && view->inherits("CDeviceView")) old.push_back(view);

  const std::string file = Folder.File("cpu.dev");
  SetFilePicker([file](CQtFileDialog& d) {
    d.FileName = file;
    return true;
  });
  SetJobMode(false);
  for (const char* button : {"Button2", "Button3"}) {  // save, then load
    SCOPED_TRACE(button);
    int driven = 0;
    SetDialogDriver([&driven, button](QDialog* d) {
      // A view made from the file asks what to show as a new one does: it takes what is proposed.
      if (!d->inherits("TDeviceProperties")) return d->accept();
      if (auto* b = d->findChild<QPushButton*>(button)) {
        b->click();
        ++driven;
      }
      d->reject();
    });
    Form->Env.DeviceCommand("Properties", "cpu");
    EXPECT_EQ(driven, 1);
  }
  SetDialogDriver(nullptr);
  SetFilePicker(nullptr);
  SetJobMode(true);
  ASSERT_TRUE(IsFileExists(file));
  // The ended views go, then their windows.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::sendPostedEvents();
  for (const QPointer<QWidget>& view : old) EXPECT_FALSE(view) << "the views the reading ended are gone";
  EXPECT_EQ(cpuViews(), before) << "made again from the file";
  EXPECT_EQ(Form->ViewWindows().size(), windows) << "no empty window is left";
  for (auto& [cls, view] : OpenedViews(*Form)) {
    if (view->property("DeviceName").toString() != "cpu" || !view->inherits("CDeviceView")) continue;
    SCOPED_TRACE(cls);
    EXPECT_TRUE(view->property("Ready").toBool());
    EXPECT_TRUE(view->isVisible());
  }
}

// The file dialogs of File > New, Open and Open as project are titled by their commands
// (without the dots of the menu item), in the user's language.
TEST_F(MainFormTest, FileDialogsAreTitledByTheirCommands) {
  Open("counter8051.TKD");
  std::vector<std::string> titles;
  SetFilePicker([&titles](CQtFileDialog& d) {
    titles.push_back(d.Title);
    return false;
  });
  for (const char* language : {"English", "Russian"})
    for (const char* command : {"NewMIClick", "LoadMIClick", "OpenAsProjectMIClick"}) {
      Form->SetLanguage(language);
      Form->RunCommand(command);
    }
  SetFilePicker(nullptr);
  Form->SetLanguage("English");
  EXPECT_EQ(titles, (std::vector<std::string>{"New", "Load", "Open as project", "Новый", "Открыть",
                                              "Открыть как проект"}));
}

}  // namespace

