// The source view on the screen (offscreen): an example opened through its project, a
// breakpoint set by a click in the gutter, the example built and run to it with the
// instruction-pointer mark on its line, marks that follow edits, saving, reloading after an
// outside change and closing with unsaved text.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QKeySequenceEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

#include "controls/dialogs/dialogsupport.h"
#include "controls/forms.h"
#include "core/components/language.h"
#include "debugger/dialogs/dialogs.h"
#include "debugger/projectsbridge.h"
#include "debugger/tests/e2e_desktop.h"
#include "gui/messageboxes.h"
#include "project/manager.h"
#include "views/editor/keysdialog.h"
#include "views/editor/sourcewindows.h"
#include "views/editor/srcconfig.h"
#include "views/editor/srcview.h"
#include "views/frame/messagesview.h"
#include "views/memviews.h"

using controls::CForm;
using controls::SetDialogDriver;
using core::CConfiguration;
using core::CreateComponent;
using core::CStringList;

using gui::SetJobMode;

namespace {

using namespace e2e;

QApplication& App() {
  static int argc = 1;
  static char name[] = "editor_view_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

#define NEED_TOOLS()                                                                                                \
  do {                                                                                                              \
    const std::string missing = Missing({"asmcmd", "linkcmd", "Linkcore.so", "Devices/Cpu8051.so", "AsmCpu8051.so", \
                                         "Platforms/English/8051/platform.ini"});                                   \
    if (!missing.empty()) GTEST_SKIP() << "not in the start folder: " << missing;                                   \
  } while (0)

// Clicks the breakpoint gutter of a line (from 1) as the user does.
void ClickGutter(QsciScintilla* e, int line, Qt::MouseButton button = Qt::LeftButton) {
  const long pos = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  const int y =
      int(e->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + e->textHeight(line - 1) / 2;
  const int x = e->marginWidth(0) + e->marginWidth(1) / 2;
  QTest::mouseClick(e->viewport(), button, Qt::NoModifier, QPoint(x, y));
}

class SourceViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    SetJobMode(false);
  }
  void TearDown() override { SetJobMode(false); }

  // The example on a desktop with its source opened through the project.
  CSrcView* Open(Desktop& d, const std::string& src) {
    if (!d.Open("Cpu8051", "8051", "counter8051.asm", src)) return nullptr;
    auto& run = dynamic_cast<CRunProjects&>(d.Env.Projects());
    BindSourceViews(run, run.GetManager(), *d.Manager, [this](CProcessor& p, const std::string& f) {
      CSrcView* v = OpenSourceWindow(p, f);
      if (v) Views.push_back(v);
      return v;
    });
    if (!OpenProjectFile(run, d, src) || Views.empty()) return nullptr;
    return Views.back();
  }
  // The same in a shown window of a usual size.
  CSrcView* OpenShown(Desktop& d, const std::string& src) {
    CSrcView* v = Open(d, src);
    if (v) {
      v->window()->resize(640, 480);
      v->window()->show();
    }
    return v;
  }
  static bool OpenProjectFile(CRunProjects& run, Desktop& d, const std::string& src) {
    return OpenProjectSource(run.GetManager(), d.Cpu().GetName(), src);
  }
  std::vector<QPointer<CSrcView>> Views;
};

TEST_F(SourceViewTest, GutterBreakpointStopsTheRunAndTheIPMarkFollowsTheLine) {
  NEED_TOOLS();
  Desktop D;
  const std::string src = "counter8051.asm";
  CSrcView* view = Open(D, src);
  ASSERT_NE(view, nullptr) << D.Env.Text();
  QsciScintilla* e = view->Editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text().toStdString(), ReadText(D.Folder + "/" + src));
  EXPECT_EQ(view->ScriptName(), "Scripts/8051.ccs");  // the platform's translator names it
  const int start = D.LineOf(src, "ljmp  start"), inc = D.LineOf(src, "inc   r7");

  ClickGutter(e, inc);
  EXPECT_EQ(view->MarkTypeAt(inc), mkBreak);
  ClickGutter(e, inc - 1);  // and off again on another line
  ClickGutter(e, inc - 1);
  EXPECT_EQ(view->MarkTypeAt(inc - 1), mkNone);

  D.FirstTrace({"IE"});  // builds, loads and stops at the first line
  EXPECT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  EXPECT_EQ(view->IPLine(), start);
  EXPECT_EQ(view->MarkTypeAt(start), mkIP);
  EXPECT_EQ(view->MarkTypeAt(inc), mkBreak);  // the loaded program's line now
  EXPECT_EQ(view->MarkTypeAt(D.LineOf(src, "djnz")), mkCode);
  EXPECT_EQ(view->MarkTypeAt(D.LineOf(src, "; Waits")), mkNone);

  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(D.CurrentLine(), inc);
  EXPECT_EQ(view->IPLine(), inc);
  EXPECT_EQ(view->MarkTypeAt(inc), mkIP);
  EXPECT_EQ(view->MarkTypeAt(start), mkCode);  // the old line gets its own mark back
  EXPECT_EQ(view->GetCursorY(), inc);

  // Two lines typed above: every mark moves with its line, and the debugger's line too.
  e->insertAt("; one\n; two\n", 0, 0);
  EXPECT_TRUE(view->GetModified());
  EXPECT_EQ(view->IPLine(), inc + 2);
  EXPECT_EQ(view->MarkTypeAt(start + 2), mkCode);
  EXPECT_EQ(view->MarkTypeAt(start), mkNone);
  // The next run makes the program first, and the make saves the open views.
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_FALSE(view->GetModified());
  EXPECT_EQ(ReadText(D.Folder + "/" + src), e->text().toStdString());
  EXPECT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  EXPECT_EQ(D.CurrentLine(), inc + 2);
  EXPECT_EQ(view->IPLine(), inc + 2);
  EXPECT_EQ(view->MarkTypeAt(inc + 2), mkIP);

  // Saving by hand writes the text and clears the changes.
  e->append("; the end\n");
  EXPECT_TRUE(view->GetModified());
  EXPECT_TRUE(view->DoSave());
  EXPECT_FALSE(view->GetModified());
  EXPECT_EQ(ReadText(D.Folder + "/" + src), e->text().toStdString());
  for (auto& v : Views)
    if (v) delete v->window();
}

TEST_F(SourceViewTest, AStoppedRunOpensTheFileOfTheInstructionPointer) {
  NEED_TOOLS();
  Desktop D;
  const std::string src = "counter8051.asm";
  ASSERT_TRUE(D.Open("Cpu8051", "8051", src, src)) << D.Env.Text();
  auto& run = dynamic_cast<CRunProjects&>(D.Env.Projects());
  BindSourceViews(run, run.GetManager(), *D.Manager, [this](CProcessor& p, const std::string& f) {
    CSrcView* v = OpenSourceWindow(p, f);
    if (v) Views.push_back(v);
    return v;
  });
  const int inc = D.LineOf(src, "inc   r7");
  ASSERT_TRUE(D.BreakAt(src, inc));
  D.Debugger.OpenSources = true;
  D.Debugger.Testing = false;  // a person watches: the stop opens the source
  D.FirstTrace({"IE"});
  ASSERT_EQ(Views.size(), 1u);
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  ASSERT_EQ(Views.size(), 1u);  // the same view again, not a second one
  CSrcView* view = Views.front();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetFileName().toStdString(), src);
  EXPECT_EQ(view->IPLine(), inc);
  EXPECT_EQ(view->GetCursorY(), inc);
  const int top = view->Editor()->firstVisibleLine();
  EXPECT_LE(top, inc - 1);
  EXPECT_GT(top + int(view->Editor()->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)), inc - 1);
  delete view->window();
}

TEST_F(SourceViewTest, OutsideChangesReloadAndUnsavedTextIsNeverLost) {
  NEED_TOOLS();
  Desktop D;
  const std::string src = "counter8051.asm";
  CSrcView* view = Open(D, src);
  ASSERT_NE(view, nullptr) << D.Env.Text();
  QsciScintilla* e = view->Editor();
  const std::string path = D.Folder + "/" + src;
  auto writeOutside = [&](const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; };

  // No edits: the new text comes in without a question.
  EXPECT_FALSE(view->CheckFileChanged());
  writeOutside("; replaced\n        nop\n");
  EXPECT_TRUE(view->CheckFileChanged());
  EXPECT_EQ(e->text(), "; replaced\n        nop\n");
  EXPECT_FALSE(view->GetModified());

  // With edits and no person to ask, the edits stay and the file is left as it is.
  SetJobMode(true);
  e->insertAt("; mine\n", 0, 0);
  writeOutside("; theirs, longer than before\n");
  EXPECT_FALSE(view->CheckFileChanged());
  EXPECT_EQ(e->text(), "; mine\n; replaced\n        nop\n");
  EXPECT_TRUE(view->GetModified());
  EXPECT_EQ(ReadText(path), "; theirs, longer than before\n");

  // Closing with unsaved text: the default answer is Cancel, the window and text stay.
  QWidget* window = view->window();
  window->show();
  EXPECT_FALSE(window->close());
  ASSERT_TRUE(view);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(view->GetModified());
  EXPECT_EQ(e->text(), "; mine\n; replaced\n        nop\n");
  SetJobMode(false);

  // A save that cannot write keeps the text and the changes: the folder is gone.
  view->SetFileName(QString::fromStdString(D.Folder + "/no such folder/x.asm"));
  SetJobMode(true);
  EXPECT_FALSE(view->DoSave());
  EXPECT_TRUE(view->GetModified());
  delete window;
}

// Receives the published mouse-up event: (sender, button, modifiers, x, y).
class CMouseUpSink : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void Up(QObject* sender, Qt::MouseButton button, int, int, int) {
    Calls.push_back(std::string(sender ? sender->objectName().toStdString() : "?") + " " + std::to_string(int(button)));
  }
  std::vector<std::string> Calls;
};

// OnMouseUp is the editor's: a release over the text reaches the bound method with the
// editor as sender; the disassembly pane, open or opened later, takes the same event.
TEST_F(SourceViewTest, PublishedMouseUpIsTheEditorsAndThePanes) {
  NEED_TOOLS();
  Desktop D;
  CSrcView* view = OpenShown(D, "counter8051.asm");
  ASSERT_NE(view, nullptr) << D.Env.Text();
  QsciScintilla* e = view->Editor();
  CMouseUpSink sink;
  const core::CMethodRef up = core::BindMethod(&sink, "Up");
  ASSERT_TRUE(view->setProperty("OnMouseUp", QVariant::fromValue(up)));
  const QPoint inText(e->viewport()->width() / 2, e->textHeight(0) / 2);
  QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, inText);
  EXPECT_EQ(sink.Calls, (std::vector<std::string>{"SynMemo 1"}));
  view->SwitchDisAsm();
  ASSERT_NE(view->DisAsmPane(), nullptr);
  EXPECT_EQ(view->DisAsmPane()->GetOnMouseUp(), up);
  view->SetOnMouseUp({});
  EXPECT_FALSE(view->DisAsmPane()->GetOnMouseUp().IsAssigned());
  QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, inText);
  EXPECT_EQ(sink.Calls.size(), 1u);
}

TEST_F(SourceViewTest, AViewOutlivingItsProcessorLetsGoOfIt) {
  NEED_TOOLS();
  Desktop D;
  CSrcView* view = Open(D, "counter8051.asm");
  ASSERT_NE(view, nullptr) << D.Env.Text();
  view->SwitchDisAsm();
  view->SwitchMessages();
  ASSERT_NE(view->DisAsmPane(), nullptr);
  D.Debugger.StopAll();
  D.Manager.reset();  // the processor, its tracer and its project go, and the panes with them
  EXPECT_FALSE(view->IsReady());
  EXPECT_EQ(view->DisAsmPane(), nullptr);
  EXPECT_EQ(view->MessagesPane(), nullptr);
  EXPECT_EQ(view->GetCursorY(), 1);  // kept for a next editor
  delete view->window();
}

TEST_F(SourceViewTest, ANameAtTheCaretOpensItsFileThroughTheProject) {
  NEED_TOOLS();
  Desktop D;
  CSrcView* view = Open(D, "counter8051.asm");
  ASSERT_NE(view, nullptr) << D.Env.Text();
  std::filesystem::create_directories(D.Folder + "/inc");
  std::ofstream(D.Folder + "/inc/regs.asm") << "; registers\n";
  EXPECT_TRUE(view->DoOpenFile("\"inc\\regs.asm\""));
  ASSERT_EQ(Views.size(), 2u);
  EXPECT_EQ(Views.back()->GetFileName().toStdString(), "inc/regs.asm");
  EXPECT_TRUE(view->DoOpenFile("counter8051.asm"));  // the open one is shown, not opened again
  EXPECT_EQ(Views.size(), 2u);
  EXPECT_FALSE(view->DoOpenFile("notes.txt"));  // no translator takes it
  for (auto& v : Views)
    if (v) delete v->window();
}

TEST_F(SourceViewTest, MessageLineIsMarkedAndClearedByTyping) {
  CSrcView view;
  view.resize(400, 300);
  ASSERT_TRUE(view.InitView(nullptr));
  view.Editor()->setText("a\nb\nc\nd\n");
  view.DoSelectMessage(3, 2);
  EXPECT_EQ(view.MessageLine(), 3);
  EXPECT_EQ(view.MarkTypeAt(3), mkMessage);
  EXPECT_EQ(view.GetCursorY(), 3);
  EXPECT_EQ(view.GetCursorX(), 2);
  view.Editor()->insertAt("x", 0, 0);
  EXPECT_EQ(view.MessageLine(), 0);
  EXPECT_EQ(view.MarkTypeAt(3), mkNone);
}

TEST_F(SourceViewTest, StylesAndCaretAreKeptWhileThereIsNoEditor) {
  CSrcView view;
  view.SetStyles("383,60,2,1,0,0,4,Mono,12,1,2,255,0,B#");
  view.SetCursorY(3);
  view.SetCursorX(2);
  EXPECT_EQ(view.GetCursorY(), 3);
  ASSERT_TRUE(view.InitView(nullptr));
  ASSERT_NE(view.Script(), nullptr);
  EXPECT_EQ(view.Script()->Styles.FontName, "Mono");
  EXPECT_EQ(view.Script()->Styles.FontSize, 12);
  EXPECT_TRUE(view.Script()->Styles.Find(2)->Bold);
  EXPECT_EQ(view.GetStyles().toStdString(), StyleStringOf(view.Script()->Styles));
  view.ResetView();
  EXPECT_TRUE(view.GetStyles().isEmpty());
  ASSERT_TRUE(view.InitView(nullptr));  // the next editor gets them back
  EXPECT_EQ(view.Script()->Styles.FontName, "Mono");
}

TEST_F(SourceViewTest, TheBorderFollowsAMaximisedForm) {
  CForm form;
  auto* view = new CSrcView(&form);
  view->SetChangeBorder(true);
  ASSERT_TRUE(view->InitView(nullptr));
  form.show();
  EXPECT_TRUE(view->GetChangeBorder());
  EXPECT_TRUE(view->HasBorder());
  form.showMaximized();
  QTRY_VERIFY(!view->HasBorder());
  form.showNormal();
  QTRY_VERIFY(view->HasBorder());
  CSrcView alone;  // not on a form: the border stays single and the flag off
  ASSERT_TRUE(alone.InitView(nullptr));
  alone.SetChangeBorder(true);
  EXPECT_FALSE(alone.GetChangeBorder());
  EXPECT_TRUE(alone.HasBorder());
}

TEST_F(SourceViewTest, FindAndReplaceUseTheHistories) {
  CSrcView view;
  ASSERT_TRUE(view.InitView(nullptr));
  view.Editor()->setText("mov a, r7\nMOV b, r7\nmove\n");
  EXPECT_TRUE(view.Find("mov", true, false, true));
  EXPECT_EQ(view.Editor()->selectedText(), "mov");
  EXPECT_TRUE(view.FindNext());
  EXPECT_EQ(view.GetCursorY(), 2);
  EXPECT_EQ(view.ReplaceAll("r7", "r6", true, true), 2);
  EXPECT_EQ(view.Editor()->text(), "mov a, r6\nMOV b, r6\nmove\n");
  EXPECT_EQ(view.ReplaceAll("mov", "x", true, true), 1);  // case and whole words
  EXPECT_EQ(view.Editor()->text(), "x a, r6\nMOV b, r6\nmove\n");
  EXPECT_EQ(SrcSearchHistory().Items().front(), "mov");
}

TEST_F(SourceViewTest, PanesOpenByHandByTheProjectAndByTheInstructionPointer) {
  NEED_TOOLS();
  Desktop D;
  const std::string src = "counter8051.asm";
  CSrcView* view = OpenShown(D, src);
  ASSERT_NE(view, nullptr) << D.Env.Text();

  // The view's items head the popup menu, the editor's own follow them.
  const std::vector<QAction*>& items = view->PopupItems();
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[3], nullptr);
  EXPECT_EQ(items[6], nullptr);
  EXPECT_EQ(items[0]->shortcut(), QKeySequence("Alt+F2"));
  EXPECT_EQ(items[1]->shortcut(), QKeySequence(Qt::Key_Escape));
  std::unique_ptr<QMenu> menu(view->CreatePopup(nullptr));
  ASSERT_GT(menu->actions().size(), 9);
  EXPECT_EQ(menu->actions()[0]->text(), SrcTexts().DisAsmItem);
  EXPECT_EQ(menu->actions()[7]->text(), SrcTexts().KeysItem);
  EXPECT_TRUE(menu->actions()[8]->isSeparator());

  // By hand: Alt+F2 opens the listing below the text, a quarter of the height.
  view->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
  view->Editor()->setFocus();
  QTest::keyClick(view->Editor(), Qt::Key_F2, Qt::AltModifier);
  CDisAsmView* pane = view->DisAsmPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->GetReady());
  EXPECT_EQ(pane->objectName(), "DisAsm");
  EXPECT_EQ(view->property("DisAsmView").value<QObject*>(), pane);
  EXPECT_TRUE(view->IsDisAsmView);
  EXPECT_FALSE(view->AutoDisAsmView);
  EXPECT_EQ(view->DisAsmMul, 1);
  EXPECT_EQ(view->DisAsmDiv, 4);
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_LE(view->Editor()->geometry().bottom(), pane->geometry().top());
  EXPECT_GT(pane->height(), 0);
  // Whole rows of the quarter; the grid's frame comes on top of them (only the text margins
  // are taken off the height offered), so how much is left over depends on the font.
  const controls::CTextGrid& grid = pane->Box()->Grid();
  EXPECT_LE(pane->height(), view->height() / 4 + grid.FrameHeight);
  EXPECT_GT(pane->height() + grid.CharHeight, view->height() / 4);
  // Dragging the bar above the listing 60 pixels up gives it that much more of the height.
  QWidget* bar = nullptr;
  for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->cursor().shape() == Qt::SplitVCursor && w->geometry().bottom() < pane->geometry().top() + 1) bar = w;
  ASSERT_NE(bar, nullptr);
  const int before = pane->height();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, 2));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, -58));
  EXPECT_EQ(view->DisAsmMul, before + 60);
  EXPECT_EQ(view->DisAsmDiv, view->height());
  EXPECT_GT(pane->height(), before + 40);  // whole rows of the listing
  items[0]->trigger();
  EXPECT_EQ(view->DisAsmPane(), nullptr);
  EXPECT_FALSE(view->IsDisAsmView);
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_EQ(view->Editor()->height(), view->height());

  // The project shows the messages pane and hides it again; one opened by hand stays.
  view->DoShowMessages(true);
  ASSERT_NE(view->MessagesPane(), nullptr);
  EXPECT_TRUE(view->AutoMessages);
  EXPECT_EQ(view->MessagesPane()->Manager(),
            dynamic_cast<CRunProjects&>(D.Env.Projects()).GetManager().GetMessagesManager());
  EXPECT_EQ(view->MsgsDiv, 6);
  view->DoShowMessages(false);
  EXPECT_EQ(view->MessagesPane(), nullptr);
  view->Editor()->setFocus();
  QTest::keyClick(view->Editor(), Qt::Key_Escape);
  ASSERT_NE(view->MessagesPane(), nullptr);
  EXPECT_FALSE(view->AutoMessages);
  view->DoShowMessages(false);
  EXPECT_NE(view->MessagesPane(), nullptr);

  // The instruction pointer inside a line opens the listing once; back at a line's start
  // it goes again.
  D.FirstTrace({"IE"});
  ASSERT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  dev::CResourceData* code = nullptr;
  unsigned segment = 0, address = 0;
  view->DoGoToLine(D.LineOf(src, "ljmp  start"));
  ASSERT_TRUE(view->DoNeedCurrentIP(&code, &segment, &address));
  view->DoIPChanged(code, segment, address + 1);
  ASSERT_NE(view->DisAsmPane(), nullptr);
  EXPECT_TRUE(view->AutoDisAsmView);
  pane = view->DisAsmPane();
  view->DoIPChanged(code, segment, address + 2);
  EXPECT_EQ(view->DisAsmPane(), pane);
  view->DoIPChanged(code, segment, address);
  EXPECT_EQ(view->DisAsmPane(), nullptr);
  view->SwitchDisAsm();  // the user's pane stays either way
  view->DoIPChanged(code, segment, address + 1);
  view->DoIPChanged(code, segment, address);
  EXPECT_NE(view->DisAsmPane(), nullptr);
  EXPECT_FALSE(view->AutoDisAsmView);
  // A run to a breakpoint with both panes open below the text.
  const int inc = D.LineOf(src, "inc   r7");
  view->DoGutterClick(inc, Qt::LeftButton);
  ASSERT_EQ(view->MarkTypeAt(inc), mkBreak);
  D.Debugger.Run();
  ASSERT_TRUE(D.Stopped());
  EXPECT_EQ(view->IPLine(), inc);
  EXPECT_NE(view->DisAsmPane(), nullptr);

  // The panes come back when the view starts again (as from a desktop).
  CProcessor& cpu = D.Cpu();
  view->ResetView();
  EXPECT_EQ(view->DisAsmPane(), nullptr);
  ASSERT_TRUE(view->InitView(&cpu));
  EXPECT_NE(view->DisAsmPane(), nullptr);
  EXPECT_NE(view->MessagesPane(), nullptr);
  view->DoShowDisAsm(false);
  EXPECT_EQ(view->DisAsmPane(), nullptr);
  for (auto& v : Views)
    if (v) delete v->window();
}

TEST_F(SourceViewTest, ADesktopsListingStaysTheUsersWhenTheViewStartsInsideALine) {
  NEED_TOOLS();
  Desktop D;
  const std::string src = "counter8051.asm";
  CSrcView* view = OpenShown(D, src);
  ASSERT_NE(view, nullptr) << D.Env.Text();
  D.FirstTrace({"IE"});
  ASSERT_EQ(D.Env.Errors(), 0) << D.Env.Text();
  dev::CResourceData* code = nullptr;
  unsigned segment = 0, address = 0;
  view->DoGoToLine(D.LineOf(src, "ljmp  start"));
  ASSERT_TRUE(view->DoNeedCurrentIP(&code, &segment, &address));

  // The processor stands inside the line when the view starts again, as from a desktop that
  // had the listing open by hand.
  CProcessor& cpu = D.Cpu();
  view->ResetView();
  cpu.SetIP(segment, address + 1);
  cpu.UpdateIPHandlers();
  ASSERT_EQ(D.IP(), address + 1);
  view->IsDisAsmView = true;
  view->AutoDisAsmView = false;
  ASSERT_TRUE(view->InitView(&cpu));
  ASSERT_NE(view->DisAsmPane(), nullptr);
  EXPECT_TRUE(view->IsDisAsmView);  // what the next desktop save records
  EXPECT_FALSE(view->AutoDisAsmView);
  // Being the user's, it stays at a line's start too.
  view->DoIPChanged(code, segment, address);
  EXPECT_NE(view->DisAsmPane(), nullptr);
  EXPECT_TRUE(view->IsDisAsmView);
  for (auto& v : Views)
    if (v) delete v->window();
}

TEST_F(SourceViewTest, ARightClickInTheGutterEditsTheLinesBreakpoints) {
  NEED_TOOLS();
  Desktop D;
  const std::string src = "counter8051.asm";
  CSrcView* view = OpenShown(D, src);
  ASSERT_NE(view, nullptr) << D.Env.Text();
  QsciScintilla* e = view->Editor();
  const int inc = D.LineOf(src, "inc   r7"), comment = D.LineOf(src, "; Waits");
  auto extras = [&] {
    size_t n = 0;
    for (auto& f : D.Loader().GetSourceFiles()) n += size_t(std::distance(f->Extra.begin(), f->Extra.end()));
    return n;
  };

  // Cancelled on a line without code while no program is loaded: nothing is left behind.
  int dialogs = 0;
  SetDialogDriver([&](QDialog* d) {
    ++dialogs;
    if (auto* b = qobject_cast<TSourceBreakEdit*>(d)) b->Cancel->click();
  });
  ClickGutter(e, comment, Qt::RightButton);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(view->MarkTypeAt(comment), mkNone);
  EXPECT_EQ(extras(), 0u);

  // OK sets the breakpoint the dialog shows.
  SetDialogDriver([&](QDialog* d) {
    ++dialogs;
    if (auto* b = qobject_cast<TSourceBreakEdit*>(d)) {
      EXPECT_EQ(b->Line->text().toInt(), inc);
      b->Ok->click();
    }
  });
  ClickGutter(e, inc, Qt::RightButton);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(view->MarkTypeAt(inc), mkBreak);

  // Without the popup menu a right click does nothing at all.
  view->PopupEnabled = false;
  ClickGutter(e, comment, Qt::RightButton);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(extras(), 1u);  // the breakpoint's line only
  SetDialogDriver(nullptr);
  delete view->window();
}

TEST_F(SourceViewTest, KeyBindingDialogRefusesAClashAndAppliesToTheViews) {
  CSrcView view;
  ASSERT_TRUE(view.InitView(nullptr));
  // A key of the bindings is the editor's own: it claims it before any shortcut around it.
  auto hasShortcut = [&](const char* keys) {
    const QKeyCombination k = QKeySequence(keys)[0];
    QKeyEvent e(QEvent::ShortcutOverride, k.key(), k.keyboardModifiers());
    e.ignore();
    QCoreApplication::sendEvent(view.Editor(), &e);
    return e.isAccepted();
  };
  auto edit = [](const char* keys, bool clash) {
    SetDialogDriver([=](QDialog* d) {
      auto* k = qobject_cast<TKeyBindings*>(d);
      ASSERT_NE(k, nullptr);
      ASSERT_EQ(k->List->topLevelItemCount(), int(SrcKeyBindings().Items().size()));
      EXPECT_EQ(k->List->topLevelItem(4)->text(0), "Save");
      k->List->setCurrentItem(k->List->topLevelItem(4));
      k->KeyEdit->setKeySequence(QKeySequence(keys));
      SetJobMode(clash);  // the box naming the clash answers by itself
      k->Ok->click();
      SetJobMode(false);
    });
  };
  edit("F3", true);  // FindNext has it
  EXPECT_FALSE(view.EditKeys());
  EXPECT_EQ(SrcKeyBindings().Keys("Save"), "Ctrl+S");
  edit("Ctrl+;", false);
  EXPECT_TRUE(view.EditKeys());
  SetDialogDriver(nullptr);
  EXPECT_EQ(SrcKeyBindings().Keys("Save"), "Ctrl+;");
  EXPECT_TRUE(hasShortcut("Ctrl+;"));
  EXPECT_FALSE(hasShortcut("Ctrl+S"));
  SetJobMode(true);  // no person: Cancel
  EXPECT_FALSE(view.EditKeys());
  SrcKeyBindings().Reset();
}

// The language sources name every text of the editor: the English one gives the built-in
// texts back (the save failure's, built in Russian, in English), the Russian one replaces each
// of them. The two warnings are the application's messages, which the environment sets.
TEST(SourceViewTexts, TheLanguageFilesCarryEveryText) {
  App();
  CSrcTexts& texts = SrcTexts();
  const QMetaObject* m = texts.metaObject();
  auto snapshot = [&] {
    std::vector<std::pair<std::string, QString>> values;
    for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
      const std::string name = m->property(i).name();
      if (m->property(i).metaType() == QMetaType::fromType<QString>() && name != "NoLineInfo" && name != "NoCodeOnLine")
        values.emplace_back(name, m->property(i).read(&texts).toString());
    }
    for (int i = 0; i < int(SrcKeyBindings().Items().size()); ++i)
      values.emplace_back("CommandNames", texts.CommandName(i, ""));
    return values;
  };
  const auto builtIn = snapshot();
  CConfiguration language;
  language.Register(&texts, "CSrcTexts");
  auto apply = [&](const char* name) {
    CStringList lines;
    lines.LoadFromFile(std::string(EDITOR_SOURCE_DIR) + "/" + name + ".Lng.txt");
    language.SetList(&lines);
    return snapshot();
  };
  const auto russian = apply("Russian");
  const auto english = apply("English");
  language.UnRegister(&texts);
  ASSERT_EQ(english.size(), builtIn.size());
  ASSERT_EQ(russian.size(), builtIn.size());
  int same = 0;
  for (size_t i = 0; i < builtIn.size(); ++i) {
    const bool saveFailure = builtIn[i].first == "CantSave" || builtIn[i].first == "CantSaveCaption";
    EXPECT_EQ(english[i].second == builtIn[i].second, !saveFailure) << builtIn[i].first;
    same += russian[i].second == builtIn[i].second;
  }
  EXPECT_EQ(same, 3);  // the save failure's text and caption, and "&OK"
}

TEST(SourceViewFiles, AWordAtTheCaretLosesWhatCannotStandInAName) {
  const struct {
    const char* Word;
    const char* Name;
  } cases[] = {{"\"inc\\regs.inc\"", "inc/regs.inc"}, {"<stdio.h>", "stdio.h"}, {"*?|", ""}, {"a:b", "a:b"}};
  for (const auto& c : cases) EXPECT_EQ(CSrcView::TrimFileWord(c.Word), c.Name) << c.Word;
}

TEST(SourceViewClass, IsCreatedByItsClassName) {
  App();
  RegisterSrcViewClass();
  std::unique_ptr<QObject> o(CreateComponent("CSrcView", nullptr));
  ASSERT_NE(dynamic_cast<CSrcView*>(o.get()), nullptr);
}

}  // namespace

#include "view_test.moc"
