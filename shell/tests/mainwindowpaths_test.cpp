// The main window of the start folder as a user drives it: keys and mouse through QTest,
// the menu's commands as their items fire, files checked on disk.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>

#include <Qsci/qsciscintilla.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/commonctrls.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/flatcontrols.h"
#include "controls/flatlistbox.h"
#include "controls/flatlists.h"
#include "controls/htmlviewer.h"
#include "core/logsupport.h"
#include "core/stringlist.h"
#include "gui/messageboxes.h"
#include "project/messages.h"
#include "project/tester/windows/packettesting.h"
#include "shell/commandline.h"
#include "shell/mainform.h"
#include "shell/shellcommands.h"
#include "shell/tests/dialoganswers.h"
#include "shell/tests/formfixture.h"
#include "shell/tests/shellenv.h"
#include "views/editor/srcview.h"
#include "views/frame/messagesview.h"
#include "views/memviews.h"

using controls::CFlatSimpleListBox;
using controls::CFlatText;
using controls::CForm;
using controls::SetFilePicker;
using core::CFileDialogModel;


namespace {

using namespace shelltest;

// Every modal window that comes up while it lives is written down and closed, as a person
// who did not expect it would.
using CModalWatcher = CDialogAnswers;

// Qt's own warnings while a window is driven (an ambiguous shortcut among them).
std::vector<std::string>* Warnings = nullptr;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (Warnings && type != QtDebugMsg && type != QtInfoMsg) Warnings->push_back(text.toStdString());
}
class CWarningsCatcher {
 public:
  CWarningsCatcher() {
    Warnings = &List;
    Previous = qInstallMessageHandler(CollectWarnings);
  }
  ~CWarningsCatcher() {
    qInstallMessageHandler(Previous);
    Warnings = nullptr;
  }
  std::string Text() const {
    std::string all;
    for (const std::string& w : List) all += w + "\n";
    return all;
  }
  std::vector<std::string> List;
  QtMessageHandler Previous = nullptr;
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class MainWindowPathsTest : public MainFormFixture {
 protected:
  // The desktop opened and its window shown and active, as after a start.
  void OpenShown(const std::string& desktop) {
    Open(desktop);
    ASSERT_TRUE(Form->DesktopLoaded);
    Form->resize(1000, 700);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }
  CSrcView* SourceView(const std::string& file) {
    for (CForm* f : Form->ViewWindows())
      for (CSrcView* v : f->findChildren<CSrcView*>(Qt::FindDirectChildrenOnly))
        if (v->GetFileName().toStdString() == file) return v;
    return nullptr;
  }
  QMdiSubWindow* SubWindow(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return sub;
    return nullptr;
  }
  // The view's window made the current one, the caret in its editor.
  void Activate(CSrcView* view) {
    QMdiSubWindow* sub = SubWindow(view);
    ASSERT_TRUE(sub);
    Form->Area()->setActiveSubWindow(sub);
    view->Editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view->Editor(); }, 2000));
  }
  // Line 11 of the example ("inc r7") made one the assembler refuses.
  void BreakLineEleven() {
    const std::string source = ReadFile(Folder.File("counter8051.asm"));
    const size_t inc = source.find("        inc   r7");
    ASSERT_NE(inc, std::string::npos);
    WriteFile(Folder.File("counter8051.asm"),
              source.substr(0, inc) + "        inc   r7, ,\n" + source.substr(inc + 17));
  }
  std::vector<CDisAsmView*> DisAsmWindows() {
    std::vector<CDisAsmView*> views;
    for (CForm* f : Form->ViewWindows())
      for (CDisAsmView* v : f->findChildren<CDisAsmView*>(Qt::FindDirectChildrenOnly)) views.push_back(v);
    return views;
  }
};

TEST_F(MainWindowPathsTest, ExampleDesktopOpensWithoutAnyDialog) {
  CModalWatcher watcher;
  OpenShown("counter8051.TKD");
  QCoreApplication::processEvents();  // what the desktop posted runs
  EXPECT_TRUE(watcher.Seen.empty()) << watcher.Seen.front();
  // Every window of the desktop came up with its stored settings.
  EXPECT_EQ(Form->OpenViews.Count(), 0);
  EXPECT_EQ(Form->ViewWindows().size(), 5u);  // source, registers, memory, disassembly, digit
}

// Debug > Reload builds and loads the program; the load is reported by the file's name,
// without the brackets of a message kind.
TEST_F(MainWindowPathsTest, ReloadReportsTheLoadedProgramByItsName) {
  OpenShown("counter8051.TKD");
  Form->CommandAction("ReLoadMIClick")->trigger();
  CMessagesManager& m = Form->Env.Messages();
  const auto loaded = [&m] {
    for (int i = 0; i < m.GetCount(); ++i)
      if (m.GetLine(i)->Text.find("Program loaded in") != std::string::npos) return m.GetLine(i)->Text;
    return std::string();
  };
  QTRY_VERIFY_WITH_TIMEOUT(!loaded().empty(), 20000);
  EXPECT_EQ(loaded().rfind("counter8051.esi: Program loaded in ", 0), 0u) << m.All().GetText("\n");
}

TEST_F(MainWindowPathsTest, MissingDesktopIsReportedAndOpensTheTemplateUnderItsName) {
  CModalWatcher watcher;
  Open("nothere.TKD");
  ASSERT_EQ(watcher.Texts.size(), 1u) << (watcher.Seen.empty() ? "" : watcher.Seen.front());
  EXPECT_EQ(watcher.Texts[0], "File \"" + Folder.File("nothere.TKD") + "\" not exists.");
  EXPECT_TRUE(Form->DesktopLoaded);
  Form->WriteDesktop();
  EXPECT_TRUE(fs::exists(Folder.File("nothere.TKD")));
}

// Typed into the editor, Ctrl+S there writes the file; F5 there switches the breakpoint of
// the caret's line once. Neither key is claimed twice.
TEST_F(MainWindowPathsTest, KeysOfTheEditorSaveAndSwitchTheBreakpoint) {
  CWarningsCatcher warnings;
  OpenShown("counter8051.TKD");
  CSrcView* view = SourceView("counter8051.asm");
  ASSERT_TRUE(view);
  Activate(view);
  QTest::keyClicks(view->Editor(), "; typed");
  QTest::keyClick(view->Editor(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadFile(Folder.File("counter8051.asm")).rfind("; typed; A counter", 0), 0u)
      << ReadFile(Folder.File("counter8051.asm"));
  EXPECT_FALSE(view->GetModified());

  // Line 11 holds "inc r7".
  QTest::keyClick(view->Editor(), Qt::Key_F7);  // Trace: built and loaded, the lines with code marked
  // The stop is handed over once the view shows where the program stands (the caret goes
  // there too): only then is the caret the user's again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Env.IsRunning() && view->IPLine() > 0; }, 60000));
  Activate(view);
  ASSERT_EQ(view->MarkTypeAt(11), mkCode);
  view->SetCursorY(11);
  QTest::keyClick(view->Editor(), Qt::Key_F5);
  EXPECT_EQ(view->MarkTypeAt(11), mkBreak);
  QTest::keyClick(view->Editor(), Qt::Key_F5);
  EXPECT_EQ(view->MarkTypeAt(11), mkCode);
  EXPECT_EQ(warnings.Text().find("Ambiguous"), std::string::npos) << warnings.Text();
}

// A build with an error: the messages window comes to the front; the error line, made
// current with Enter or a double click, brings the source to the front with the caret and
// the mark on its line. Fixed and built again, the messages say so.
TEST_F(MainWindowPathsTest, BuildErrorLeadsToItsSourceLine) {
  const std::string source = ReadFile(Folder.File("counter8051.asm"));
  BreakLineEleven();
  OpenShown("counter8051.TKD");
  CSrcView* view = SourceView("counter8051.asm");
  ASSERT_TRUE(view);
  Activate(view);
  view->SetCursorY(2);
  // Make is Ctrl+F9; in the editor it is no key of the editor's, so the menu has it.
  QTest::keyClick(view->Editor(), Qt::Key_F9, Qt::ControlModifier);
  ASSERT_TRUE(Form->MessagesWindow());
  CMessagesManager& m = Form->Env.Messages();
  ASSERT_GT(m.GetCountErrors(), 0) << m.All().GetText("\n");
  EXPECT_EQ(Form->Area()->currentSubWindow(), SubWindow(Form->MessagesWindow())) << "the messages are in front";
  int errorRow = -1;
  for (int i = 0; i < m.GetCount(); ++i)
    if (m.GetLine(i)->Template == mtError && m.GetLine(i)->Line == 11) errorRow = i;
  ASSERT_GE(errorRow, 0) << m.All().GetText("\n");
  const CMessagesManager::CLine* error = m.GetLine(errorRow);
  EXPECT_NE(error->Text.find("counter8051.asm(11): "), std::string::npos) << error->Text;
  EXPECT_GT(error->Column, 0) << "the tool's column is kept";

  CFlatSimpleListBox* list = Form->MessagesPane()->ListBox();
  ASSERT_TRUE(list);
  CFlatText* text = list->Text();
  auto rowPoint = [&](int row) {
    const int y =
        text->ClientRect().top() + (row - list->GetTopIndex()) * text->Grid().CharHeight + text->Grid().CharHeight / 2;
    return QPoint(text->ClientRect().left() + 3 * text->Grid().CharWidth, y);
  };
  struct Way {
    const char* Name;
    std::function<void()> Activate;
  };
  const Way ways[] = {
      {"Enter",
       [&] {
         // The highlight moves to the first line with the arrow keys and back to the error.
         text->setFocus();
         for (int i = 0; i < m.GetCount(); ++i) QTest::keyClick(text, Qt::Key_Up);
         for (int i = 0; i < errorRow; ++i) QTest::keyClick(text, Qt::Key_Down);
         QTest::keyClick(text, Qt::Key_Return);
       }},
      {"double click", [&] { QTest::mouseDClick(text, Qt::LeftButton, {}, rowPoint(errorRow)); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    // The source window is closed and the user is elsewhere in the list.
    if (CSrcView* open = SourceView("counter8051.asm")) delete open->parentWidget();
    QTest::mouseClick(text, Qt::LeftButton, {}, rowPoint(0));
    ASSERT_EQ(m.GetCurrent(), 0);
    way.Activate();
    EXPECT_EQ(m.GetCurrent(), errorRow);
    CSrcView* shown = SourceView("counter8051.asm");
    ASSERT_TRUE(shown) << "the source is opened";
    EXPECT_EQ(Form->Area()->currentSubWindow(), SubWindow(shown));
    EXPECT_EQ(shown->MessageLine(), 11);
    EXPECT_EQ(shown->GetCursorY(), 11);
    EXPECT_EQ(shown->GetCursorX(), error->Column);
  }

  // Fixed in the editor and saved with its key, built again: no error is left.
  view = SourceView("counter8051.asm");
  Activate(view);
  view->Editor()->setText(QString::fromStdString(source));
  QTest::keyClick(view->Editor(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadFile(Folder.File("counter8051.asm")), source);
  QTest::keyClick(view->Editor(), Qt::Key_F9, Qt::ControlModifier);
  EXPECT_EQ(m.GetCountErrors(), 0) << m.All().GetText("\n");
  EXPECT_TRUE(fs::exists(Folder.File("counter8051.esi")));
}

// File > Save writes the active window's file only; Save all (its button) every changed one.
TEST_F(MainWindowPathsTest, SaveAndSaveAllWriteTheChangedFiles) {
  WriteFile(Folder.File("second.asm"), "; second\n        end\n");
  OpenShown("counter8051.TKD");
  Form->CommandAction("MainButtonsMIClick")->trigger();
  ASSERT_TRUE(Form->ButtonBar(0));
  ASSERT_TRUE(Form->OpenSourceView("cpu", "second.asm"));
  CSrcView* first = SourceView("counter8051.asm");
  CSrcView* second = SourceView("second.asm");
  ASSERT_TRUE(first && second);
  for (CSrcView* v : {first, second}) {
    Activate(v);
    QTest::keyClicks(v->Editor(), "; changed");
  }
  const std::string counter = ReadFile(Folder.File("counter8051.asm"));
  // The menu's Save (its item fires), with the second window the active one.
  Form->CommandAction("SaveMIClick")->trigger();
  EXPECT_EQ(ReadFile(Folder.File("second.asm")), "; changed; second\n        end\n");
  EXPECT_EQ(ReadFile(Folder.File("counter8051.asm")), counter) << "the other window is not the active one";
  EXPECT_TRUE(first->GetModified());
  // Save all from the main buttons (button 3).
  QTest::mouseClick(Form->ButtonBar(0)->Button(3), Qt::LeftButton);
  EXPECT_EQ(ReadFile(Folder.File("counter8051.asm")), "; changed" + counter);
  EXPECT_FALSE(first->GetModified());
  EXPECT_FALSE(second->GetModified());
}

// File > Load of an Intel HEX file puts the program into the processor and, with no source
// window to follow it, the disassembly window opens by itself and shows it.
TEST_F(MainWindowPathsTest, LoadedHexGoesIntoTheProcessorAndTheDisassemblyShowsIt) {
  // mov a, #2Ah; sjmp $
  WriteFile(Folder.File("prog.hex"), ":04000000742A80FEE0\n:00000001FF\n");
  OpenShown("counter8051.TKD");
  for (CForm* f : Form->ViewWindows())
    if (f->findChild<CSrcView*>() || f->findChild<CDisAsmView*>()) delete f;
  ASSERT_TRUE(DisAsmWindows().empty());
  SetFilePicker([this](CFileDialogModel& dialog) {
    dialog.FileName = Folder.File("prog.hex");
    return true;
  });
  QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
  SetFilePicker(nullptr);
  EXPECT_FALSE(SourceView("prog.hex")) << "a program is no source text";
  const std::vector<CDisAsmView*> views = DisAsmWindows();
  ASSERT_EQ(views.size(), 1u);
  ASSERT_TRUE(views[0]->Box());
  ASSERT_GT(views[0]->Box()->Lines().Count(), 1);
  const std::string first = Lower(views[0]->Box()->Lines().Get(0)), second = Lower(views[0]->Box()->Lines().Get(1));
  EXPECT_NE(first.find("mov"), std::string::npos) << first;
  EXPECT_NE(first.find("2a"), std::string::npos) << first;
  EXPECT_NE(second.find("sjmp"), std::string::npos) << second;
  // The program is the project's now (the default add-file mode makes it the project).
  const std::string project = Form->Env.ProjectName();
  EXPECT_EQ(project.substr(project.size() - 8), "prog.hex") << project;
}

// Tests > Verify files on a packet of three programs: each one built, loaded and run, and
// the report written.
TEST_F(MainWindowPathsTest, PacketOfThreeProgramsRunsToItsReport) {
  OpenShown("counter8051.TKD");
  for (const char* f : {"progs", "work", "res/NotCompiled", "res/NotLoaded", "res/NotExecuted"})
    fs::create_directories(Folder.File(f));
  const std::string sum = std::string(TARLIN_SOURCE_DIR) + "/examples/testing/programs/sum.asm";
  for (const char* name : {"one", "two", "three"})
    fs::copy_file(sum, Folder.File(std::string("progs/") + name + ".asm"));
  Form->Packet = {"progs/*.asm", "work", "res", "packet.txt", false, 30, 10, 1};
  Form->CommandAction("VerifyFilesMIClick")->trigger();
  const std::string report = ReadFile(Folder.File("packet.txt"));
  EXPECT_NE(report.find("Passed: 3\r\n"), std::string::npos) << report;
  for (const char* name : {"one ", "two ", "three "})
    EXPECT_NE(report.find(std::string("\r\n") + name), std::string::npos) << report;
}

// Tests > Verify on a description that shows no report window tells its outcome in the
// messages window, which comes to the front; Show report of a report that is not there says so.
TEST_F(MainWindowPathsTest, TestRunsAndReportsAreSeen) {
  OpenShown("counter8051.TKD");
  Form->TestsDescribe = {"Report = r.txt",
                         "StopOnError = false",
                         "",
                         "[first]",
                         "Cycles = 5",
                         "CheckCycles = false",
                         "Segment = 0",
                         "Offset = 0x37",
                         "",
                         "",
                         "",
                         "$cpu.Register.R7 hex: 00",
                         ""};
  CModalWatcher watcher;
  Form->CommandAction("VerifyMIClick")->trigger();
  CMessagesManager& m = Form->Env.Messages();
  ASSERT_GT(m.GetCount(), 0);
  EXPECT_EQ(m.GetLine(m.GetCount() - 1)->Text, "Test passed: " + Folder.File("r.txt") + ".");
  ASSERT_TRUE(Form->MessagesWindow());
  EXPECT_EQ(Form->Area()->currentSubWindow(), SubWindow(Form->MessagesWindow()));
  Form->Packet.ReportName = "none.txt";
  Form->CommandAction("ShowReportMIClick")->trigger();
  ASSERT_EQ(watcher.Texts.size(), 1u);
  EXPECT_EQ(watcher.Texts[0], "File \"" + Folder.File("none.txt") + "\" not exists.");
}

// A --job run never shows the window, whatever the desktop it reads says about it.
TEST_F(MainWindowPathsTest, JobModeNeverShowsTheWindow) {
  OpenShown("counter8051.TKD");
  Form->WriteDesktop();  // written while the window is shown
  Form = std::make_unique<TMainForm>(ProgramContexts());
  Form->LoadLanguage("English");
  struct CShowCounter : QObject {
    int Shown = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      Shown += e->type() == QEvent::Show;
      return false;
    }
  } counter;
  Form->installEventFilter(&counter);
  CShellCommands commands(*Form);
  EXPECT_FALSE(ExecuteCommandLine(commands, {"--job", "--load", Folder.File("counter8051.TKD"), "--build"}));
  EXPECT_FALSE(commands.Failed);
  EXPECT_TRUE(fs::exists(Folder.File("counter8051.esi")));
  EXPECT_EQ(counter.Shown, 0);
  EXPECT_FALSE(Form->isVisible());
  Form->removeEventFilter(&counter);
}

// Prepare desktop leaves a bare frame at the top left; clearing the window keeps neither
// its name nor its saved placement for the desktop read next.
TEST_F(MainWindowPathsTest, PrepareAndClearDesktopLeaveNothingBehind) {
  OpenShown("counter8051.TKD");
  for (const char* bar : {"MainButtonsMIClick", "DebugButtonsMIClick", "ObjectButtonsMIClick"})
    Form->CommandAction(bar)->trigger();
  Form->CommandAction("ProjectFilesMIClick")->trigger();
  Form->move(150, 120);
  Form->CommandAction("PrepareDesktopMIClick")->trigger();
  EXPECT_TRUE(Form->ViewWindows().empty());
  EXPECT_FALSE(Form->MessagesWindow());
  EXPECT_FALSE(Form->IndexWindow());
  EXPECT_FALSE(Form->ProgramStatus());
  for (int bar = 0; bar < 3; ++bar) EXPECT_FALSE(Form->ButtonBar(bar)) << bar;
  EXPECT_TRUE(Form->FullWindow);
  EXPECT_EQ(Form->pos(), QPoint(0, 0));
  EXPECT_LT(Form->width(), 1000);
  EXPECT_LT(Form->height(), 700);

  Form->SaveNormalLeft = 10;
  Form->SaveNormalRight = 300;
  Form->ClearDesktop();
  EXPECT_TRUE(Form->objectName().isEmpty());
  EXPECT_EQ(Form->SaveNormalLeft, 0);
  EXPECT_EQ(Form->SaveNormalRight, 0);
  Open("counter8051.TKD");
  EXPECT_EQ(Form->objectName(), "MainForm") << "the desktop names the window again";
}

// A click on a message line only picks it: the focus stays in the messages window, so the
// next key does not land in a source; Enter then goes to the line. The current line's
// colour follows its kind: dark red only for an error.
TEST_F(MainWindowPathsTest, AClickPicksAMessageLineAndItsColourTellsItsKind) {
  BreakLineEleven();
  OpenShown("counter8051.TKD");
  CSrcView* view = SourceView("counter8051.asm");
  ASSERT_TRUE(view);
  Activate(view);
  QTest::keyClick(view->Editor(), Qt::Key_F9, Qt::ControlModifier);
  CMessagesManager& m = Form->Env.Messages();
  int errorRow = -1, plainRow = -1;
  for (int i = 0; i < m.GetCount(); ++i) {
    if (m.GetLine(i)->Template == mtError && errorRow < 0) errorRow = i;
    if (m.GetLine(i)->Template != mtError && m.GetLine(i)->Template != mtWarning && plainRow < 0) plainRow = i;
  }
  ASSERT_GE(errorRow, 0) << m.All().GetText("\n");
  ASSERT_GE(plainRow, 0) << m.All().GetText("\n");
  CFlatSimpleListBox* list = Form->MessagesPane()->ListBox();
  ASSERT_TRUE(list);
  CFlatText* text = list->Text();
  list->SetTopIndex(0);
  auto rowPoint = [&](int row) {
    const int y =
        text->ClientRect().top() + (row - list->GetTopIndex()) * text->Grid().CharHeight + text->Grid().CharHeight / 2;
    return QPoint(text->ClientRect().left() + 3 * text->Grid().CharWidth, y);
  };
  const QRgb darkRed = CFlatSimpleListBox::CurrentBack();
  struct Pick {
    int Row;
    bool Error;
  };
  for (const Pick& pick : {Pick{plainRow, false}, Pick{errorRow, true}}) {
    SCOPED_TRACE(m.GetLine(pick.Row)->Text);
    ASSERT_LT(pick.Row - list->GetTopIndex(), list->Grid().CountRows()) << "the line is on the page";
    QTest::mouseClick(text, Qt::LeftButton, {}, rowPoint(pick.Row));
    EXPECT_EQ(m.GetCurrent(), pick.Row);
    EXPECT_TRUE(Form->MessagesWindow()->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(Form->Area()->currentSubWindow(), SubWindow(Form->MessagesWindow()));
    const QRgb back = list->Grid().LineBackColor(pick.Row - list->GetTopIndex());
    EXPECT_EQ(back == darkRed, pick.Error);
  }
  // The key after the click stays in the messages window; Enter goes to the line.
  const std::string before = view->Editor()->text().toStdString();
  ASSERT_TRUE(QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(view->Editor()->text().toStdString(), before) << "no line of the source was split";
  ASSERT_TRUE(SourceView("counter8051.asm"));
  EXPECT_EQ(Form->Area()->currentSubWindow(), SubWindow(SourceView("counter8051.asm")));
  EXPECT_EQ(SourceView("counter8051.asm")->GetCursorY(), int(m.GetLine(errorRow)->Line));
}

// A hint names a value only where the evaluator takes the word: nothing over the words of a
// comment, whether or not they look like names, nor over a word it refuses (a mnemonic).
TEST_F(MainWindowPathsTest, HintsOnlyForNamesOutsideComments) {
  OpenShown("counter8051.TKD");
  CSrcView* view = SourceView("counter8051.asm");
  ASSERT_TRUE(view);
  Activate(view);
  QTest::keyClick(view->Editor(), Qt::Key_F7);  // built and loaded: values can be shown
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Env.IsRunning() && view->IPLine() > 0; }, 60000));
  struct Case {
    int Line;
    const char* Word;
    bool Hint;
  } cases[] = {{14, "Waits", false}, {14, "R6", false}, {1, "counter", false}, {11, "inc", false}, {11, "r7", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Word);
    QToolTip::hideText();
    ASSERT_FALSE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 0));
    const QString line = view->Editor()->text(c.Line - 1);
    const int column = int(line.indexOf(QString::fromLatin1(c.Word)));
    ASSERT_GE(column, 0);
    const long start = view->Editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, c.Line - 1);
    emit view->Editor()->SCN_DWELLSTART(int(start + column + 1), 10, 10);
    if (c.Hint) {
      EXPECT_TRUE(QToolTip::isVisible());
      EXPECT_TRUE(QToolTip::text().startsWith(c.Word)) << QToolTip::text().toStdString();
    } else {
      EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    }
  }
  QToolTip::hideText();
}

// A source changed by another program while this one was in the background is built again
// by the next Make once the program is active again.
TEST_F(MainWindowPathsTest, ASourceChangedOutsideIsBuiltAfterTheProgramIsActiveAgain) {
  OpenShown("counter8051.TKD");
  for (CForm* f : Form->ViewWindows())
    if (f->findChild<CSrcView*>()) delete f;  // no editor asks about the change
  ASSERT_TRUE(Form->Env.Make()) << Form->Env.Messages().All().GetText("\n");
  const std::string program = Folder.File("counter8051.esi");
  ASSERT_TRUE(fs::exists(program));
  const auto old = fs::last_write_time(program) - std::chrono::hours(1);
  fs::last_write_time(program, old);
  fs::last_write_time(Folder.File("counter8051.obj"), old);
  ASSERT_TRUE(Form->Env.Make());
  ASSERT_EQ(fs::last_write_time(program), old) << "nothing to build yet";
  // Another program writes the source; then this one becomes the active one again.
  WriteFile(Folder.File("counter8051.asm"), ReadFile(Folder.File("counter8051.asm")) + "; changed\n");
  fs::last_write_time(Folder.File("counter8051.asm"), old + std::chrono::minutes(30));
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  Form->CommandAction("MakeMIClick")->trigger();
  EXPECT_NE(fs::last_write_time(program), old) << Form->Env.Messages().All().GetText("\n");
}

// A link between help pages opens the page in the help window, and the viewer's keys go
// back and forward; nothing goes to the system's opener.
TEST_F(MainWindowPathsTest, LinksBetweenHelpPagesStayInTheHelpWindow) {
  OpenShown("counter8051.TKD");
  std::vector<std::string> opened;
  Form->OnShowDocument = [&opened](const std::string& d) { opened.push_back(d); };
  Form->CommandAction("TarlinDescribeMIClick")->trigger();
  ASSERT_TRUE(Form->HelpViewer());
  auto* viewer = Form->HelpViewer()->findChild<controls::CHTMLViewer*>();
  auto* browser = Form->HelpViewer()->findChild<QTextBrowser*>();
  ASSERT_TRUE(viewer && browser);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->File().find("index.htm") != std::string::npos; }, 5000));
  // The link to "start.htm" as the user clicks it.
  QTextCursor link;
  for (QTextBlock b = browser->document()->begin(); b.isValid() && link.isNull(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorHref() == "start.htm") {
        link = QTextCursor(browser->document());
        link.setPosition(it.fragment().position() + 1);
        break;
      }
  ASSERT_FALSE(link.isNull());
  browser->setTextCursor(link);
  browser->ensureCursorVisible();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(link).center());
  EXPECT_TRUE(opened.empty()) << opened.front();
  EXPECT_NE(viewer->File().find("start.htm"), std::string::npos) << viewer->File();
  QTest::keyClick(browser, Qt::Key_Left, Qt::AltModifier);
  EXPECT_NE(viewer->File().find("index.htm"), std::string::npos) << viewer->File();
  QTest::keyClick(browser, Qt::Key_Right, Qt::AltModifier);
  EXPECT_NE(viewer->File().find("start.htm"), std::string::npos) << viewer->File();
  Form->OnShowDocument = nullptr;
}

// The test description and the packet settings are kept with the desktop: a desktop saved
// with them brings them back, and one without them does not keep another's.
TEST_F(MainWindowPathsTest, TestsAndPacketSettingsAreKeptWithTheDesktop) {
  OpenShown("counter8051.TKD");
  const std::vector<std::string> tests = {
      "Report = r.txt", "", "[first]", "Cycles = 5", "CheckCycles = false",      "Segment = 0",
      "Offset = 0x37",  "", "",        "",           "$cpu.Register.R7 hex: 00", ""};
  Form->TestsDescribe = tests;
  Form->Packet = {"progs/*.asm", "work", "res", "packet.txt", true, 7, 3, 2};
  Form->CommandAction("SaveDesktopMIClick")->trigger();
  Form->TestsDescribe.clear();
  Form->Packet = CPacketSettings();
  Open("counter8051.TKD");
  EXPECT_EQ(Form->TestsDescribe, tests);
  EXPECT_EQ(WritePacketSettings(Form->Packet),
            WritePacketSettings({"progs/*.asm", "work", "res", "packet.txt", true, 7, 3, 2}));
  // Another desktop (written before the tester was kept) starts from the defaults.
  Open("display8051.TKD");
  EXPECT_TRUE(Form->TestsDescribe.empty());
  EXPECT_EQ(WritePacketSettings(Form->Packet), WritePacketSettings(CPacketSettings()));
}

// Tests > Verify that fails says which test and which check failed, with the value
// expected and the one found, in the messages window.
TEST_F(MainWindowPathsTest, AFailedVerifySaysWhatWasExpectedAndFound) {
  OpenShown("counter8051.TKD");
  Form->TestsDescribe = {"StopOnError = false", "", "[first]", "Cycles = 5", "CheckCycles = false", "Segment = 0",
                         "Offset = 0x37", "", "", "", "$cpu.Register.R7 hex: 05", ""};
  CModalWatcher watcher;
  Form->CommandAction("VerifyMIClick")->trigger();
  const std::string all = Form->Env.Messages().All().GetText("\n");
  EXPECT_NE(all.find("[first]: Test failed: $cpu.Register.R7 hex: 05, found hex: 00."), std::string::npos) << all;
  EXPECT_TRUE(watcher.Texts.empty());
}

// Show report and Verify files with no report file set say so instead of naming an empty
// file.
TEST_F(MainWindowPathsTest, NoReportFileSetIsSaidSo) {
  OpenShown("counter8051.TKD");
  for (const char* command : {"ShowReportMIClick", "VerifyFilesMIClick"}) {
    SCOPED_TRACE(command);
    Form->Packet = CPacketSettings();
    CModalWatcher watcher;
    Form->CommandAction(command)->trigger();
    ASSERT_EQ(watcher.Texts.size(), 1u);
    EXPECT_EQ(watcher.Texts[0], "No report file is set in the packet testing settings");
  }
}

// The example packet loaded into the window from its own folder names the folders beside it;
// the run lists every missing folder at once; afterwards the project and the processor are
// the user's again, not the last tested program's.
TEST_F(MainWindowPathsTest, TheExamplePacketRunsFromTheWindowAndLeavesTheProjectAsItWas) {
  fs::copy(std::string(TARLIN_SOURCE_DIR) + "/examples/testing", Folder.File("testing"), fs::copy_options::recursive);
  OpenShown("counter8051.TKD");
  const std::string project = Form->Env.ProjectName();
  const std::vector<std::string> sources = Form->Env.ProjectSources();
  // Tests > Packet testing, Load... the example's settings file, Ok.
  SetJobMode(false);
  controls::SetDialogDriver([this](QDialog* d) {
    auto* dialog = qobject_cast<TPacketTesting*>(d);
    if (!dialog) return d->reject();
    SetFilePicker([this](CFileDialogModel& picked) {
      picked.FileName = Folder.File("testing/packet.pkt");
      return true;
    });
    QTest::mouseClick(dialog->Button8, Qt::LeftButton);
    SetFilePicker(nullptr);
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  Form->CommandAction("PacketTestingMIClick")->trigger();
  controls::SetDialogDriver(nullptr);
  SetJobMode(true);
  EXPECT_EQ(Form->Packet.FilesMask, "testing/programs/*.asm");
  EXPECT_EQ(Form->Packet.ReportName, "testing/packet-report.txt");
  CModalWatcher watcher;
  Form->CommandAction("VerifyFilesMIClick")->trigger();
  std::string report = ReadFile(Folder.File("testing/packet-report.txt"));
  for (const char* folder : {"testing/work", "testing/results/NotCompiled", "testing/results/NotLoaded",
                             "testing/results/NotExecuted"})
    EXPECT_NE(report.find("The folder " + Folder.File(folder) + " does not exist\r\n"), std::string::npos)
        << folder << "\n" << report;
  for (const char* f : {"testing/work", "testing/results/NotCompiled", "testing/results/NotLoaded",
                        "testing/results/NotExecuted"})
    fs::create_directories(Folder.File(f));
  Form->CommandAction("VerifyFilesMIClick")->trigger();
  report = ReadFile(Folder.File("testing/packet-report.txt"));
  EXPECT_NE(report.find("Passed: 1\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Not executed: 2\r\n"), std::string::npos) << report;
  EXPECT_EQ(Form->Env.ProjectName(), project);
  EXPECT_EQ(Form->Env.ProjectSources(), sources);
  EXPECT_FALSE(Form->Env.PacketTarget().IsLoaded()) << "the last tested program is not left in the processor";
}

// A user without a project (Project > New project emptied it) has none after packet testing
// from the menu either: no name, no sources, the tree of an empty project, the platform kept
// and no program left in the processor.
TEST_F(MainWindowPathsTest, PacketTestingLeavesNoProjectWhenThereWasNone) {
  OpenShown("counter8051.TKD");
  for (const char* f : {"progs", "work", "res/NotCompiled", "res/NotLoaded", "res/NotExecuted"})
    fs::create_directories(Folder.File(f));
  fs::copy_file(std::string(TARLIN_SOURCE_DIR) + "/examples/testing/programs/sum.asm", Folder.File("progs/one.asm"));
  Form->Packet = {"progs/*.asm", "work", "res", "packet.txt", false, 30, 10, 1};
  Form->CommandAction("NewProjectMIClick")->trigger();
  ASSERT_EQ(Form->Env.ProjectName(), "");
  ASSERT_TRUE(Form->Env.ProjectSources().empty());
  core::CStringList tree;
  Form->Env.GetProjectTree(tree);
  const std::vector<std::string> emptyTree = tree.ToVector();
  const std::string platform = Form->Env.Platform();
  Form->CommandAction("VerifyFilesMIClick")->trigger();
  const std::string report = ReadFile(Folder.File("packet.txt"));
  ASSERT_NE(report.find("Passed: 1\r\n"), std::string::npos) << report;
  EXPECT_EQ(Form->Env.ProjectName(), "");
  EXPECT_TRUE(Form->Env.ProjectSources().empty());
  Form->Env.GetProjectTree(tree);
  EXPECT_EQ(tree.ToVector(), emptyTree);
  EXPECT_EQ(Form->Env.Platform(), platform);
  EXPECT_FALSE(Form->Env.PacketTarget().IsLoaded()) << "the tested program is not left in the processor";
}

// The index window is wide enough for all its tabs, in either language.
TEST_F(MainWindowPathsTest, TheIndexWindowShowsEveryTab) {
  // English last: the language's tables are the application's, and the next test's.
  for (const char* language : {"Russian", "English"}) {
    SCOPED_TRACE(language);
    Form = std::make_unique<TMainForm>(ProgramContexts());
    Form->LoadLanguage(language);
    OpenShown("counter8051.TKD");
    Form->CommandAction("ProjectFilesMIClick")->trigger();
    ASSERT_TRUE(Form->IndexWindow());
    auto* pages = Form->IndexWindow()->findChild<controls::CPageControl*>();
    ASSERT_TRUE(pages);
    EXPECT_LE(pages->tabBar()->sizeHint().width(), pages->width());
  }
}

// The help's text fills its window, maximised too.
TEST_F(MainWindowPathsTest, TheHelpTextFillsAMaximisedHelpWindow) {
  OpenShown("counter8051.TKD");
  Form->resize(1200, 900);
  Form->CommandAction("TarlinDescribeMIClick")->trigger();
  ASSERT_TRUE(Form->HelpViewer());
  auto* browser = Form->HelpViewer()->findChild<QTextBrowser*>();
  ASSERT_TRUE(browser);
  QMdiSubWindow* sub = SubWindow(Form->HelpViewer());
  ASSERT_TRUE(sub);
  sub->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->HelpViewer()->width() > 900; }, 2000));
  QTRY_VERIFY_WITH_TIMEOUT(browser->width() >= Form->HelpViewer()->width() - 4, 2000);
  EXPECT_GE(browser->height(), Form->HelpViewer()->height() - 4);
}

}  // namespace
