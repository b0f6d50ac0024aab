// From an empty desktop to a program that runs, all through the main window's menus, and
// the windows that open on the way: where they open and what they show.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/dialogs/dialogforms.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/indexes.h"
#include "controls/trees.h"
#include "project/messages.h"
#include "project/tester/tester.h"
#include "shell/commandline.h"
#include "shell/areaplacement.h"
#include "shell/mainform.h"
#include "shell/shellcommands.h"
#include "shell/tests/dialoganswers.h"
#include "shell/tests/formfixture.h"
#include "shell/tests/shellenv.h"
#include "views/cellviews.h"
#include "views/editor/srcview.h"
#include "views/memviews.h"

using controls::CFolderIndex;
using controls::CForm;
using controls::SetFilePicker;
using core::CFileDialogModel;

namespace {

using namespace shelltest;

// The string-selection dialog answered with the line of that text.
CDialogAnswers::CAnswer Choose(const std::string& text) {
  return [text](QDialog& d) {
    auto* list = d.findChild<QListWidget*>();
    if (list) {
      const QList<QListWidgetItem*> items = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
      if (!items.isEmpty()) {
        list->setCurrentItem(items.front());
        d.accept();
        return;
      }
    }
    d.reject();
  };
}

class FromScratchTest : public MainFormFixture {
 protected:
  // A new desktop (the template), its window shown.
  void OpenNewDesktop() {
    ShellContext().DesktopFileName = Folder.File("new.TKD");
    Form->LoadDefaultDesktop();
    Show();
  }
  void OpenShown(const std::string& desktop) {
    Open(desktop);
    ASSERT_TRUE(Form->DesktopLoaded);
    Show();
  }
  void Show() {
    Form->resize(1000, 700);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }
  void Menu(const char* handler) {
    QAction* a = Form->CommandAction(handler);
    ASSERT_TRUE(a) << handler;
    a->trigger();
  }
  std::string MessagesText() { return Form->Env.Messages().All().GetText("\n"); }
  CSrcView* SourceView(const std::string& file) {
    for (CForm* f : Form->ViewWindows())
      for (CSrcView* v : f->findChildren<CSrcView*>(Qt::FindDirectChildrenOnly))
        if (GetFileName(v->GetFileName().toStdString()) == file) return v;
    return nullptr;
  }
  static std::string GetFileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
  // Devices > Devices list, and a double click on the type in its tree.
  void AddProcessorOfType(const std::string& type) {
    Menu("DevicesListMIClick");
    ASSERT_TRUE(Form->IndexWindow());
    auto* types = Form->IndexWindow()->findChild<CFolderIndex*>("DevicesIndex");
    ASSERT_TRUE(types && types->Tree());
    QTreeWidgetItem* item = types->FindByItem(type);
    ASSERT_TRUE(item) << type;
    QTreeWidget* tree = types->Tree();
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    ASSERT_TRUE(rect.isValid() && tree->viewport()->rect().contains(rect.center()))
        << rect.x() << "," << rect.y() << " " << tree->isVisible();
    // A double click is two clicks and the double click itself, as a mouse gives them.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
  }
};

// Every project command on a desktop without a processor says that there is none.
TEST_F(FromScratchTest, ProjectCommandsWithoutAProcessorSaySo) {
  OpenNewDesktop();
  CDialogAnswers answers;
  for (const char* handler : {"NewProjectMIClick", "SelectPlatformMIClick", "ProjectOptionsMIClick",
                              "ExportHEXMIClick", "BuildMIClick", "NewMIClick"}) {
    SCOPED_TRACE(handler);
    answers.Texts.clear();
    Menu(handler);
    ASSERT_EQ(answers.Texts.size(), 1u) << answers.All();
    EXPECT_EQ(answers.Texts[0], "No processor is ready");
  }
}

// Project > Select platform on an example desktop offers the platforms of its processor, the
// project's own chosen; another choice gives the project that platform's tools.
TEST_F(FromScratchTest, SelectPlatformOffersThePlatformsOfTheProcessor) {
  OpenShown("counter8051.TKD");
  CDialogAnswers answers;
  std::vector<std::string> offered;
  std::string current;
  answers.Answers["TSelectString"] = [&](QDialog& d) {
    auto* list = d.findChild<QListWidget*>();
    for (int i = 0; list && i < list->count(); ++i) offered.push_back(list->item(i)->text().toStdString());
    if (list && list->currentItem()) current = list->currentItem()->text().toStdString();
    Choose("8051 (sdcc)")(d);
  };
  Menu("SelectPlatformMIClick");
  ASSERT_FALSE(offered.empty()) << answers.All();
  EXPECT_EQ(current, "8051");
  EXPECT_NE(std::find(offered.begin(), offered.end(), "8051 (sdcc)"), offered.end());
  EXPECT_EQ(Form->Env.Platform(), "8051 (sdcc)");
  // The processor's pop-up in the index window reaches the same choice.
  answers.Answers["TSelectString"] = Choose("8051");
  Menu("DevicesListMIClick");
  Form->Env.DeviceCommand("SelectPlatform", "cpu");
  EXPECT_EQ(Form->Env.Platform(), "8051");
}

// The whole road from nothing: a processor added from the devices list, its platform chosen
// as it comes, a new source typed and saved, built and run. Where a step is missing the
// messages say which.
TEST_F(FromScratchTest, FromAnEmptyDesktopToARunningProgram) {
  OpenNewDesktop();
  CDialogAnswers answers;
  answers.Answers["TEnterDeviceName"] = [](QDialog& d) { d.accept(); };
  // First the platform is not chosen: the dialog is cancelled.
  AddProcessorOfType("Cpu8051");
  ASSERT_EQ(Form->Env.ProcessorNames(), std::vector<std::string>{"Cpu8051"}) << answers.All() << answers.Texts.size();
  EXPECT_NE(answers.All().find("TSelectString"), std::string::npos) << "the platform is asked for at once";
  EXPECT_EQ(Form->Env.Platform(), "");

  // Without a platform a new source cannot join the project, and the build says why.
  SetFilePicker([this](CFileDialogModel& dialog) {
    dialog.FileName = Folder.File("first.asm");
    return true;
  });
  Menu("NewMIClick");
  const std::string noPlatform = "has no platform: choose one with Project > Select platform";
  EXPECT_NE(MessagesText().find(noPlatform), std::string::npos) << MessagesText();
  Menu("BuildMIClick");
  EXPECT_NE(MessagesText().find(noPlatform), std::string::npos) << MessagesText();

  // The platform chosen from the menu; a new project then has no source yet.
  answers.Answers["TSelectString"] = Choose("8051");
  Menu("SelectPlatformMIClick");
  ASSERT_EQ(Form->Env.Platform(), "8051");
  Menu("NewProjectMIClick");
  Menu("BuildMIClick");
  EXPECT_NE(MessagesText().find("The project has no source files"), std::string::npos) << MessagesText();

  // File > New: the source joins the project and opens in an editor.
  Menu("NewMIClick");
  SetFilePicker(nullptr);
  EXPECT_EQ(Form->Env.ProjectSources(), std::vector<std::string>{"first.asm"});
  CSrcView* view = SourceView("first.asm");
  ASSERT_TRUE(view) << "the new file opens in an editor";
  view->Editor()->setFocus();
  for (const char* line : {"        mov   r7, #2Ah", "        mov   r6, #0C3h", "        sjmp  $", "        end"}) {
    QTest::keyClicks(view->Editor(), line);
    QTest::keyClick(view->Editor(), Qt::Key_Return);
  }
  Menu("BuildMIClick");
  EXPECT_EQ(Form->Env.Messages().GetCountErrors(), 0) << MessagesText();
  EXPECT_TRUE(fs::exists(Folder.File("first.esi"))) << MessagesText();

  // Run until stopped: the program has set its two registers.
  ITesterTarget& cpu = Form->Env.TesterTarget();
  Menu("RunMIClick");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Env.IsRunning(); }, 20000)) << MessagesText();
  ASSERT_TRUE(QTest::qWaitFor([&] { return cpu.Cycles() > 1000; }, 20000)) << Form->Env.Status();
  Menu("StopMIClick");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Env.IsRunning(); }, 20000));
  EXPECT_EQ(Form->Env.Messages().GetCountErrors(), 0) << MessagesText();
  for (auto [line, expected] : {std::pair{"$Cpu8051.Register.R7 hex: 00", 0x2A}, {"$Cpu8051.Register.R6 hex: 00", 0xC3}}) {
    SCOPED_TRACE(line);
    CTestValue value;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(cpu.DescribeValue(line, value));
    ASSERT_TRUE(cpu.ReadValue(value, bytes));
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes[0], expected);
  }
}

// A project named by its full name (`Tarlin --set-project /home/.../endless.asm`, or a
// desktop that stores full names): its tools are given the source by its name relative to
// the start folder, and the debug information names it so. Reload in the window still stops
// at the program's first line (the 8051 platform skips the start-up code of other files, so
// only the project's own lines are stop points) before anything ran; Trace steps on from it.
TEST_F(FromScratchTest, ReloadOfAProjectNamedByItsFullNameStopsAtTheFirstLine) {
  fs::create_directories(Folder.File("work"));
  const std::string source = Folder.File("work/endless.asm");
  WriteFile(source,
            "        cseg  at 0\n        ljmp  start\n        org   30h\nstart:  mov   r7, #0\n"
            "again:  inc   r7\n        sjmp  again\n        end\n");
  CShellCommands commands(*Form);
  ExecuteCommandLine(commands, {"--load", Folder.File("counter8051.TKD"), "--set-project", source});
  ASSERT_FALSE(commands.Failed);
  Show();
  ITesterTarget& cpu = Form->Env.TesterTarget();
  Menu("ReLoadMIClick");
  const bool stopped = QTest::qWaitFor([&] { return !Form->Env.IsRunning(); }, 20000);
  if (!stopped) Menu("StopMIClick");
  ASSERT_TRUE(stopped) << "the run to the first line went on";
  ASSERT_TRUE(cpu.IsLoaded()) << MessagesText();
  EXPECT_EQ(cpu.Instructions(), 0u);
  Menu("TraceMIClick");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Env.IsRunning(); }, 20000));
  EXPECT_EQ(cpu.Instructions(), 1u) << "Trace steps to the next line, mov r7 at 30h";
}

// Every window a command opens lies wholly inside what the document area shows, on the
// example desktop whose windows fill the area already.
TEST_F(FromScratchTest, NewWindowsOpenInsideTheVisibleArea) {
  for (const char* file : {"second.asm", "third.asm"}) WriteFile(Folder.File(file), "; another\n        end\n");
  OpenShown("counter8051.TKD");
  QMdiArea* area = Form->Area();
  const auto picked = [this](const char* file) {
    return [this, file] {
      SetFilePicker([this, file](CFileDialogModel& dialog) {
        dialog.FileName = Folder.File(file);
        return true;
      });
    };
  };
  struct Way {
    const char* Name;
    std::function<void()> Before;
    std::function<void()> Open;
  };
  const Way ways[] = {
      {"Watch", {}, [this] { Menu("WatchMIClick"); }},
      {"Statistics", {}, [this] { Menu("StatisticsMIClick"); }},
      {"Pins", {}, [this] { Menu("PinMIClick"); }},
      {"Index", {}, [this] { Menu("ProjectFilesMIClick"); }},
      {"Help", {}, [this] { Menu("TarlinDescribeMIClick"); }},
      {"device view", {}, [this] { Form->OpenView("CCustomView", "Indicator"); }},
      {"File > Open", picked("second.asm"), [this] { Menu("LoadMIClick"); }},
      {"Open as project", picked("third.asm"), [this] { Menu("OpenAsProjectMIClick"); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    if (way.Before) way.Before();
    const QList<QMdiSubWindow*> before = area->subWindowList();
    way.Open();
    SetFilePicker(nullptr);
    QCoreApplication::processEvents();
    const QRect view(QPoint(0, 0), area->viewport()->size());
    int opened = 0;
    for (QMdiSubWindow* sub : area->subWindowList()) {
      if (before.contains(sub) || !sub->isVisible()) continue;
      ++opened;
      EXPECT_TRUE(view.contains(sub->geometry()))
          << sub->widget()->metaObject()->className() << " at " << sub->x() << "," << sub->y() << " "
          << sub->width() << "x" << sub->height() << " in " << view.width() << "x" << view.height();
      EXPECT_GT(sub->height(), 100) << "more than its title bar";
    }
    EXPECT_GT(opened, 0);
  }
}

// The windows of a stored desktop keep the places it gives them, even in a main window too
// small to show them all: the layout is the user's; only windows opened later are moved.
TEST_F(FromScratchTest, AStoredLayoutKeepsItsPlacesInASmallWindow) {
  Open("counter_avr.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  std::map<QMdiSubWindow*, QRect> stored;
  for (QMdiSubWindow* sub : Form->Area()->subWindowList()) stored[sub] = sub->geometry();
  ASSERT_GE(stored.size(), 4u);
  Form->resize(640, 420);
  Form->show();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QCoreApplication::processEvents();
  const QRect view(QPoint(0, 0), Form->Area()->viewport()->size());
  int outside = 0;
  for (const auto& [sub, place] : stored) {
    EXPECT_EQ(sub->geometry(), place) << sub->widget()->metaObject()->className();
    if (!view.contains(place)) ++outside;
  }
  EXPECT_GT(outside, 0) << "the window is small enough to leave some stored window partly outside";
}

// A --job run shows no window at all: neither the main window nor, for a moment, one of the
// desktop's windows before it finds its place in the document area.
TEST_F(FromScratchTest, JobModeShowsNoWindowOfTheDesktop) {
  struct CWindowShows : QObject {
    std::vector<std::string> Shown;
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::Show)
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
          Shown.push_back(std::string(w->metaObject()->className()) + " \"" + w->objectName().toStdString() + "\" in " + (w->parentWidget() ? w->parentWidget()->metaObject()->className() : "-"));
      return false;
    }
  };
  for (const char* desktop : {"counter8051.TKD", "ledpanel8051.TKD", "display8051.TKD"}) {
    SCOPED_TRACE(desktop);
    Form = std::make_unique<TMainForm>(ProgramContexts());
    Form->LoadLanguage("English");
    CWindowShows shows;
    qApp->installEventFilter(&shows);
    CShellCommands commands(*Form);
    ExecuteCommandLine(commands, {"--job", "--load", Folder.File(desktop), "--build"});
    qApp->removeEventFilter(&shows);
    EXPECT_FALSE(commands.Failed);
    std::string all;
    for (const std::string& s : shows.Shown) all += s + "\n";
    EXPECT_TRUE(shows.Shown.empty()) << all;
  }
}

// File > Exit on an example desktop asks before it throws away what the user added; the
// answer Save keeps it for the next start.
TEST_F(FromScratchTest, ExitFromAnExampleDesktopAsksToSaveIt) {
  for (const char* desktop : {"counter8051.TKD", "counter_avr.TKD", "serial8051.TKD", "serial_avr.TKD",
                              "display8051.TKD", "ledpanel8051.TKD"}) {
    SCOPED_TRACE(desktop);
    OpenShown(desktop);
    CDialogAnswers answers;
    Menu("ExitMIClick");  // the question cancelled: nothing closes
    EXPECT_NE(answers.All().find("TConditionConfirm"), std::string::npos) << answers.All();
    EXPECT_TRUE(Form->isVisible());
  }
  OpenShown("counter8051.TKD");
  const size_t windows = Form->ViewWindows().size();
  Menu("WatchMIClick");
  ASSERT_EQ(Form->ViewWindows().size(), windows + 1);
  {
    CDialogAnswers answers;
    answers.Answers["TConditionConfirm"] = [](QDialog& d) {
      if (auto* confirm = qobject_cast<controls::TConditionConfirm*>(&d)) confirm->Answer->setChecked(true);
      d.accept();
    };
    Menu("ExitMIClick");
    EXPECT_FALSE(Form->isVisible());
  }
  Form->SaveOnExit();
  Form = std::make_unique<TMainForm>(ProgramContexts());
  Form->LoadLanguage("English");
  OpenShown("counter8051.TKD");
  EXPECT_EQ(Form->ViewWindows().size(), windows + 1) << "the watch window was kept";
}

// The register view of the AVR example scrolls to its last register in its own window, and
// the memory grid takes as many lines as its window has room for.
TEST_F(FromScratchTest, ViewsScrollAndGridsFollowTheirWindow) {
  OpenShown("counter_avr.TKD");
  CRegView* regs = nullptr;
  CMemView* mem = nullptr;
  for (CForm* f : Form->ViewWindows()) {
    if (!regs) regs = f->findChild<CRegView*>();
    if (!mem) mem = f->findChild<CMemView*>();
  }
  ASSERT_TRUE(regs && regs->Cells() && mem);
  const auto frameOf = [](QWidget* w) {
    QMdiSubWindow* sub = nullptr;
    for (QWidget* p = w; p && !sub; p = p->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(p);
    return sub;
  };
  QMdiSubWindow* regsFrame = frameOf(regs);
  ASSERT_TRUE(regsFrame);
  // Every column the cells have lies inside the view; rows that do not fit scroll.
  for (QSize size : {QSize(220, 160), QSize(420, 500), QSize(900, 140)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    regsFrame->resize(size);
    QCoreApplication::processEvents();
    auto* bar = regs->findChild<QScrollBar*>();
    const bool scrolls = bar && bar->isVisible();
    EXPECT_LE(regs->Cells()->width(), regs->width() - (scrolls ? bar->width() : 0));
    EXPECT_EQ(scrolls, regs->Cells()->height() > regs->height());
    if (!scrolls) continue;
    bar->setValue(bar->maximum());
    EXPECT_LE(regs->Cells()->geometry().bottom(), regs->height()) << "the last register comes into view";
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 4));  // the arrow up
    EXPECT_LT(bar->value(), bar->maximum());
  }
  EXPECT_NE(regs->findChild<QScrollBar*>(), nullptr) << "the small window scrolled";

  QMdiSubWindow* sub = frameOf(mem);
  ASSERT_TRUE(sub);
  const int lines = mem->Model().CountLines;
  sub->resize(sub->width(), sub->height() + 200);
  QCoreApplication::processEvents();
  EXPECT_GT(mem->Model().CountLines, lines) << "the grid takes the window's new height";
  sub->resize(sub->width(), sub->height() - 300);
  QCoreApplication::processEvents();
  EXPECT_LT(mem->Model().CountLines, lines);
}

}  // namespace

namespace {

TEST(FreePlaceTest, FirstFreePlaceElseCascadeInsideTheView) {
  const QRect view(0, 0, 1000, 600);
  struct Case {
    const char* Name;
    QSize Size;
    std::vector<QRect> Others;
    int Index;
    QRect Expected;
  };
  const Case cases[] = {
      {"empty area: top left", {300, 200}, {}, 0, {0, 0, 300, 200}},
      {"beside the first window, on the grid", {300, 200}, {{0, 0, 300, 200}}, 1, {304, 0, 300, 200}},
      {"below a full row", {300, 200}, {{0, 0, 1000, 150}}, 1, {0, 160, 300, 200}},
      {"larger than the view: cut to it", {1500, 900}, {}, 0, {0, 0, 1000, 600}},
      {"all covered: the cascade", {200, 100}, {{0, 0, 1000, 600}}, 3, {72, 72, 200, 100}},
      {"the cascade starts again before it leaves the view", {900, 500}, {{0, 0, 1000, 600}}, 6, {24, 24, 900, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QRect place = FreePlace(c.Size, view, c.Others, 16, c.Index);
    EXPECT_EQ(place, c.Expected);
    EXPECT_TRUE(view.contains(place));
  }
}

}  // namespace
