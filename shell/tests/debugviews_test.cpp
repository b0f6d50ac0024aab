// Debugging in the main window as a user does it, on the 8051 example desktop: a register
// written in the register view changes what the next step does, the memory view reaches the
// last address, Animate keeps refreshing the views, a hint over a label shows its value, and
// every open resource view offers its settings on a right click.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/flatlistbox.h"
#include "controls/flatvalues.h"
#include "debugger/processor.h"
#include "shell/mainform.h"
#include "shell/tests/formfixture.h"
#include "views/cellviews.h"
#include "views/editor/srcview.h"
#include "views/memviews.h"

using controls::CFlatText;
using controls::CFlatValues;
using controls::CForm;
using controls::CTextGrid;

namespace {

using namespace shelltest;

class DebugViews : public MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    Open("counter8051.TKD");
    ASSERT_TRUE(Form->DesktopLoaded);
    // In job mode the window stays hidden: shown and active, its views take keys as a
    // person's window does.
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }
  template <class View>
  View* Find() {
    for (CForm* f : Form->ViewWindows())
      if (auto* v = f->findChild<View*>(QString(), Qt::FindDirectChildrenOnly)) return v;
    return nullptr;
  }
  // Runs a menu command of the Debug menu and waits until the program stands again.
  bool Command(const char* handler) {
    Form->RunCommand(handler);
    return QTest::qWaitFor([&] { return !Form->Env.IsRunning(); }, 60000);
  }
  std::uint32_t Value(CProcessor* p, const std::string& name) {
    std::uint32_t v = 0;
    if (dbg::CValueInfo* info = p->GetValueInfo(name)) p->ReadValue(info, &v);
    return v;
  }
  std::uint8_t Ram(CProcessor* p, std::uint32_t address) {
    dbg::CValueInfo v;
    std::uint8_t byte = 0;
    if (p->CreateValueInfo(&v, "Internal Data Memory", "Memory", address, 0, address, 7)) p->ReadValue(&v, &byte);
    return byte;
  }
  static int CellOf(CRegView* regs, const std::string& label) {
    for (int i = 0; i < int(regs->Model().Cells.size()); ++i)
      if (regs->Model().Cells[std::size_t(i)].Label == label) return i;
    return -1;
  }
  static void ClickCell(CFlatValues* cells, int index) {
    const QRect r = cells->Model().CalcRect(index);
    QTest::mouseMove(cells, r.center());
    QTest::mouseClick(cells, Qt::LeftButton, {}, r.center());
  }
};

// PSW set to bank 2 in the register view: R7 shows bank 2 at once, and INC R7 counts there.
TEST_F(DebugViews, ARegisterWrittenInTheViewChangesTheNextStep) {
  auto* regs = Find<CRegView>();
  ASSERT_TRUE(regs && regs->GetReady());
  ASSERT_TRUE(Command("TraceMIClick"));  // builds, loads and stands at the first instruction
  CProcessor* p = regs->Processor();
  ASSERT_TRUE(p);
  constexpr std::uint32_t kIncR7 = 0x39;  // "inc r7" of counter8051.asm
  for (int i = 0; i < 50 && Value(p, "PC") != kIncR7; ++i) ASSERT_TRUE(Command("TraceMIClick"));
  ASSERT_EQ(Value(p, "PC"), kIncR7);
  const std::uint8_t count = Ram(p, 0x07);
  dbg::CValueInfo r17;
  ASSERT_TRUE(p->CreateValueInfo(&r17, "Internal Data Memory", "Memory", 0x17, 0, 0x17, 7));
  const std::uint8_t bank2 = 0x40;
  ASSERT_TRUE(p->WriteValue(&r17, &bank2));
  p->FullUpdateViews();

  const int psw = CellOf(regs, "PSW"), r7 = CellOf(regs, "R7");
  ASSERT_GE(psw, 0);
  ASSERT_GE(r7, 0);
  ClickCell(regs->Cells(), psw);
  ASSERT_TRUE(regs->Cells()->Model().Focused());
  QTest::keyClicks(regs->Cells(), "10");
  QTest::keyClick(regs->Cells(), Qt::Key_Return);
  EXPECT_EQ(Value(p, "PSW") & 0x18, 0x10u);
  EXPECT_EQ(regs->Model().Cells[std::size_t(r7)].Value, "40") << "R0..R7 show bank 2";

  ASSERT_TRUE(Command("TraceMIClick"));
  EXPECT_EQ(Ram(p, 0x17), bank2 + 1) << "INC R7 counted in bank 2";
  EXPECT_EQ(Ram(p, 0x07), count) << "bank 0 is left alone";
  EXPECT_TRUE(QTest::qWaitFor([&] { return regs->Model().Cells[std::size_t(r7)].Value == "41"; }, 5000))
      << regs->Model().Cells[std::size_t(r7)].Value;
}

// Paging down the internal data memory ends on its last line: the special function
// registers and the stack are reachable.
TEST_F(DebugViews, TheMemoryViewReachesTheLastAddress) {
  auto* mem = Find<CMemView>();
  ASSERT_TRUE(mem && mem->GetReady());
  ASSERT_TRUE(mem->Memory());
  const std::uint32_t last = mem->Memory()->BaseIndex + mem->Memory()->Count - 1;
  CFlatText* text = mem->Box()->Text();
  CTextGrid& g = mem->Box()->Grid();
  const QPoint at((2 * mem->Model().WordColumn(0) + 1) * g.CharWidth / 2 + text->ClientRect().left(),
                  g.CharHeight / 2 + text->ClientRect().top());
  QTest::mouseClick(text, Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, 5000));
  for (int i = 0; i < 100 && mem->Model().RowOffsets.back() + std::uint32_t(mem->Model().LineSize) <= last; ++i)
    QTest::keyClick(text, Qt::Key_PageDown);
  const std::uint32_t bottom = mem->Model().RowOffsets.back();
  EXPECT_LE(bottom, last);
  EXPECT_GT(bottom + std::uint32_t(mem->Model().LineSize), last) << "the last row holds the last address";
  // The scroll bar reaches as far.
  mem->Box()->SetOffset(mem->Box()->GetMaxOfs());
  EXPECT_GT(mem->Model().RowOffsets.back() + std::uint32_t(mem->Model().LineSize), last);
}

// The example desktop stores an update interval of 0: read into the options' range (1), so
// Animate goes on stepping and refreshes the views at every step until Stop.
TEST_F(DebugViews, AnimateRefreshesTheViewsUntilStopped) {
  auto* regs = Find<CRegView>();
  ASSERT_TRUE(regs && regs->GetReady());
  ASSERT_TRUE(Command("TraceMIClick"));
  const int draws = regs->DrawCount();
  Form->RunCommand("AnimateTraceMIClick");
  EXPECT_TRUE(QTest::qWaitFor([&] { return regs->DrawCount() >= draws + 5 || !Form->Env.IsRunning(); }, 60000));
  EXPECT_TRUE(Form->Env.IsRunning()) << "Animate stopped by itself";
  EXPECT_GE(regs->DrawCount(), draws + 5);
  ASSERT_TRUE(Command("StopMIClick"));
}

// The mouse resting on a label of the loaded program shows its address, on a register name
// the register's value.
TEST_F(DebugViews, AHintOverALabelShowsItsValue) {
  auto* source = Find<CSrcView>();
  ASSERT_TRUE(source && source->Editor());
  ASSERT_TRUE(Command("TraceMIClick"));
  QsciScintilla* editor = source->Editor();
  const struct {
    const char* Text;    // in the source
    int Offset;          // of the word in it
    const char* Expect;  // in the hint
  } cases[] = {
      {"sjmp  loop", 6, "loop\n53 (0x0035)"}, {"acall delay", 6, "delay\n60 (0x003C)"}, {"mov   sp,", 6, "sp\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    QToolTip::hideText();
    const int at = editor->text().indexOf(c.Text);
    ASSERT_GE(at, 0);
    emit editor->SCN_DWELLSTART(at + c.Offset, 10, 10);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::text().isEmpty(); }, 5000));
    EXPECT_TRUE(QToolTip::text().startsWith(QString::fromUtf8(c.Expect))) << QToolTip::text().toStdString();
    EXPECT_FALSE(QToolTip::text().contains("error")) << QToolTip::text().toStdString();
  }
}

// A right click on a register, memory or disassembly view opens its menu with the
// properties item.
TEST_F(DebugViews, OpenViewsOfferTheirPropertiesOnARightClick) {
  const std::function<QWidget*()> views[] = {
      [&]() -> QWidget* { return Find<CRegView>(); },
      [&]() -> QWidget* { return Find<CMemView>(); },
      [&]() -> QWidget* { return Find<CDisAsmView>(); },
  };
  for (const auto& view : views) {
    QWidget* v = view();
    ASSERT_TRUE(v);
    SCOPED_TRACE(v->metaObject()->className());
    QWidget* target = v->childAt(v->rect().center());
    if (!target) target = v;
    // What a right click gives the widget under the mouse (QTest's click makes none).
    QTest::mouseClick(target, Qt::RightButton, {}, target->rect().center());
    QContextMenuEvent click(QContextMenuEvent::Mouse, target->rect().center(),
                            target->mapToGlobal(target->rect().center()));
    QApplication::sendEvent(target, &click);
    QMenu* menu = nullptr;
    for (QMenu* m : v->findChildren<QMenu*>())
      if (m->findChild<QAction*>("PropertiesMI") || !m->actions().isEmpty()) menu = m;
    ASSERT_TRUE(menu) << "a popup menu";
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    bool item = false;
    for (QAction* a : menu->actions()) item = item || a->objectName() == "PropertiesMI";
    EXPECT_TRUE(item);
    menu->hide();
  }
}

// The AVR example's register view shows the working registers r0..r31 with the others.
using AvrDesktop = MainFormFixture;
TEST_F(AvrDesktop, TheRegisterViewShowsTheWorkingRegisters) {
  Open("counter_avr.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  CRegView* regs = nullptr;
  for (CForm* f : Form->ViewWindows())
    if (auto* v = f->findChild<CRegView*>(QString(), Qt::FindDirectChildrenOnly)) regs = v;
  ASSERT_TRUE(regs && regs->GetReady());
  std::vector<std::string> labels;
  for (const auto& cell : regs->Model().Cells) labels.push_back(cell.Label);
  for (const char* name : {"r0", "r16", "r17", "r31", "SREG", "SPL", "PC", "C", "Z"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;
}

}  // namespace
