// The views bound to real processor plug-ins, driven offscreen: they open with sensible
// contents for every processor, edits of a register and a memory cell reach the processor
// and every other view of it once, the disassembly follows the instruction pointer, shows
// and toggles breakpoints and scrolls, watch expressions go through the evaluator, and a
// hidden view is not drawn.
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "controls/forms.h"
#include "core/stringlist.h"
#include "desktop.h"
#include "views/cellviews.h"
#include "views/memviews.h"
#include "views/otherviews.h"
#include "views/viewclasses.h"

using controls::CFlatLevelsView;
using controls::CFlatListBox;
using controls::CFlatText;
using controls::CFlatValues;
using controls::CTextGrid;
using core::CStringList;

namespace {

template <class T>
T* Open(QWidget& host, ViewsDesktop& d, const std::string& device) {
  auto* view = dynamic_cast<T*>(CreateDeviceView(T::staticMetaObject.className(), &host, d.Manager.get(), device));
  EXPECT_NE(view, nullptr);
  return view;
}

std::string Text(const CFlatListBox* box, int row) { return box->Lines().Get(row); }

struct ProcessorCase {
  const char* Type;
  bool HasDisassembler;
};

void PrintTo(const ProcessorCase& c, std::ostream* os) { *os << c.Type; }

class EveryProcessor : public ::testing::TestWithParam<ProcessorCase> {};

TEST_P(EveryProcessor, RegisterMemoryAndDisassemblyViewsOpenWithContents) {
  const ProcessorCase c = GetParam();
  ViewsDesktop d;
  d.Load({{"cpu", c.Type}});
  ASSERT_NE(d.Cpu("cpu"), nullptr) << c.Type;
  QWidget host;
  host.resize(800, 600);
  host.show();
  auto* regs = Open<CRegView>(host, d, "cpu");
  auto* mem = Open<CMemView>(host, d, "cpu");
  auto* dis = Open<CDisAsmView>(host, d, "cpu");
  ASSERT_TRUE(regs && mem && dis);
  EXPECT_TRUE(regs->GetReady());
  EXPECT_GT(regs->Model().Count(), 2);
  EXPECT_EQ(regs->Cells()->Model().Values().Count(), regs->Model().Count());
  ASSERT_TRUE(mem->GetReady());
  EXPECT_GT(mem->Model().CountLines, 0);
  const std::string first = Text(mem->Box(), 0);
  EXPECT_EQ(first.substr(0, std::size_t(mem->Model().A)), std::string(std::size_t(mem->Model().A), '0')) << first;
  ASSERT_TRUE(dis->GetReady());
  EXPECT_EQ(dis->Model().RowAddress[0], dis->IP());  // opens at the instruction pointer
  EXPECT_EQ(dis->Model().Marks[0], views::CLineMark::IP);
  const std::string row = Text(dis->Box(), 0);
  const std::string text = row.substr(std::size_t(dis->Model().T));
  EXPECT_EQ(text.find_first_not_of(' ') != std::string::npos, c.HasDisassembler) << c.Type << ": " << row;
}

INSTANTIATE_TEST_SUITE_P(Views, EveryProcessor,
                         ::testing::Values(ProcessorCase{"Cpu8051", true}, ProcessorCase{"CpuDazaze", true},
                                           ProcessorCase{"Cpu2313", true}, ProcessorCase{"Cpu80x86", false},
                                           ProcessorCase{"Cpu8086", true}),
                         [](const auto& info) { return std::string(info.param.Type); });

TEST(Cpu2313Views, ARegisterAndAFlagEditReachTheProcessorAndTheOtherView) {
  ViewsDesktop d;
  d.Load({{"avr", "Cpu2313"}});
  QWidget host;
  host.show();
  auto* regs = Open<CRegView>(host, d, "avr");
  auto* other = Open<CRegView>(host, d, "avr");
  ASSERT_TRUE(regs && other && regs->GetReady());
  auto find = [&](const std::string& label) {
    for (int i = 0; i < regs->Model().Count(); ++i)
      if (regs->Model().Cells[std::size_t(i)].Label == label) return i;
    return -1;
  };
  const int spl = find("SPL"), carry = find("C");
  ASSERT_GE(spl, 0);
  ASSERT_GE(carry, 0);
  const int draws = other->DrawCount();
  std::string text = "c5";
  regs->Model().Commit(spl, text, regs);
  EXPECT_EQ(text, "C5");
  EXPECT_EQ(other->DrawCount(), draws + 1);
  EXPECT_EQ(other->Model().Cells[std::size_t(spl)].Value, "C5");
  EXPECT_FALSE(regs->Model().Click(carry, regs));
  EXPECT_EQ(other->DrawCount(), draws + 2);
  EXPECT_EQ(other->Model().Cells[std::size_t(carry)].Value, "1");
  dbg::CValueInfo* sreg = d.Cpu("avr")->GetValueInfo("SREG");
  ASSERT_NE(sreg, nullptr);
  std::uint8_t flags = 0;
  ASSERT_TRUE(d.Cpu("avr")->ReadValue(sreg, &flags));
  EXPECT_EQ(flags, 0x01);  // the carry is bit 0 of the status register, alone
}

struct Cpu8051Views : ::testing::Test {
  ViewsDesktop d;
  QWidget host;
  void SetUp() override {
    d.Load({{"cpu", "Cpu8051"}});
    ASSERT_NE(d.Cpu("cpu"), nullptr);
    host.resize(900, 700);
    host.show();
  }
  std::uint32_t Reg(const std::string& name) {
    dbg::CValueInfo* v = d.Cpu("cpu")->GetValueInfo(name);
    std::uint32_t x = 0;
    if (v) d.Cpu("cpu")->ReadValue(v, &x);
    return x;
  }
  void ClickCell(CFlatValues* cells, int index) {
    const QRect r = cells->Model().CalcRect(index);
    QTest::mouseMove(cells, r.center());
    QTest::mouseClick(cells, Qt::LeftButton, {}, r.center());
  }
};

TEST_F(Cpu8051Views, EditingARegisterWritesItOnceAndEveryViewSeesIt) {
  auto* regs = Open<CRegView>(host, d, "cpu");
  auto* other = Open<CRegView>(host, d, "cpu");
  ASSERT_TRUE(regs && other && regs->GetReady());
  const int index = [&] {
    for (int i = 0; i < regs->Model().RegisterCount(); ++i)
      if (regs->Model().Cells[std::size_t(i)].Label == "B") return i;
    return -1;
  }();
  ASSERT_GE(index, 0) << "the 8051 shows its B register";
  const int drawsBefore = other->DrawCount();
  ClickCell(regs->Cells(), index);
  ASSERT_TRUE(regs->Cells()->Model().Focused());
  QTest::keyClicks(regs->Cells(), "g3c");  // g is refused; c becomes C
  QTest::keyClick(regs->Cells(), Qt::Key_Return);
  EXPECT_EQ(Reg("B"), 0x3Cu);
  EXPECT_EQ(regs->Model().Cells[std::size_t(index)].Value, "3C");
  EXPECT_EQ(other->Model().Cells[std::size_t(index)].Value, "3C");
  EXPECT_EQ(other->DrawCount(), drawsBefore + 1);  // one refresh for one edit
  // The edited value shows as changed in the other view: it differs from its last draw.
  EXPECT_EQ(other->Model().Cells[std::size_t(index)].Mark, views::CMark::Changed);
}

// Receives the published mouse-up event of a value view.
class CMouseUpSink : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void Up(QObject* view, dev::CResourceData* resource, Qt::MouseButton button, int shift, int x, int y) {
    Calls.push_back(std::string(view ? view->metaObject()->className() : "?") + " " +
                    (resource ? resource->Name : "null") + " " + std::to_string(int(button)) + " " +
                    std::to_string(int(shift)));
    Points.emplace_back(x, y);
  }
  Q_INVOKABLE void GridUp(QObject* sender, Qt::MouseButton button, int, int, int) {
    Calls.push_back(std::string(sender ? sender->metaObject()->className() : "?") + " " + std::to_string(int(button)));
    if (OnGridUp) OnGridUp();
  }
  std::vector<std::string> Calls;
  std::vector<QPoint> Points;
  std::function<void()> OnGridUp;
};

// The register and bit views publish the release of a mouse button over their cells, with
// the resource of the cell under the mouse (null over no cell); an unassigned event is quiet.
TEST_F(Cpu8051Views, ValueViewsPublishTheMouseUpOverTheirCells) {
  auto* regs = Open<CRegView>(host, d, "cpu");
  auto* bits = Open<CBitView>(host, d, "cpu");
  ASSERT_TRUE(regs && bits && regs->GetReady() && bits->GetReady());
  CMouseUpSink sink;
  ClickCell(regs->Cells(), 0);  // nothing assigned yet
  ASSERT_TRUE(regs->setProperty("OnValueMouseUp", QVariant::fromValue(core::BindMethod(&sink, "Up"))));
  ASSERT_TRUE(bits->setProperty("OnValueMouseUp", QVariant::fromValue(core::BindMethod(&sink, "Up"))));
  ASSERT_GT(bits->Cells()->Model().Values().Count(), 0);
  const std::string regName = regs->Model().Resource(0)->Name;
  const std::string bitName = bits->Model().Resource(0)->Name;
  const QRect r = regs->Cells()->Model().CalcRect(0);
  QTest::mouseMove(regs->Cells(), r.center());
  QTest::mouseClick(regs->Cells(), Qt::LeftButton, Qt::ShiftModifier, r.center());
  ClickCell(bits->Cells(), 0);
  std::vector<std::string> want = {
      "CRegView " + regName + " 1 " + std::to_string(int(Qt::ShiftModifier)),
      "CBitView " + bitName + " 1 0",
  };
  // A point over no cell (the grid's frame): the event comes with no resource.
  CFlatValues* cells = regs->Cells();
  const QPoint frame(0, 0);
  bool overCell = false;
  for (int i = 0; i < cells->Model().Values().Count(); ++i)
    overCell = overCell || cells->Model().CalcRect(i).contains(frame);
  if (!overCell) {
    QTest::mouseMove(regs->Cells(), frame);
    QTest::mouseClick(regs->Cells(), Qt::LeftButton, {}, frame);
    want.push_back("CRegView null 1 0");
  }
  EXPECT_EQ(sink.Calls, want);
  // Unassigned again, the grid reports nothing.
  regs->SetOnValueMouseUp({});
  ClickCell(regs->Cells(), 0);
  EXPECT_EQ(sink.Calls.size(), want.size());
}

// A register view in a window too low for its cells scrolls them: the published point is the
// view's own, not the scrolled grid's.
TEST_F(Cpu8051Views, AScrolledValueViewPublishesTheMouseUpInItsOwnPlace) {
  controls::CForm window;
  window.resize(260, 60);
  window.show();
  auto* regs = Open<CRegView>(window, d, "cpu");
  ASSERT_TRUE(regs && regs->GetReady());
  QSize offered(260, 60);
  regs->DoSize(offered);
  auto* bar = regs->findChild<QScrollBar*>();
  ASSERT_TRUE(bar && bar->isVisible()) << "the cells are taller than the window";
  bar->setValue(bar->maximum());
  ASSERT_GT(bar->value(), 0);
  CMouseUpSink sink;
  ASSERT_TRUE(regs->setProperty("OnValueMouseUp", QVariant::fromValue(core::BindMethod(&sink, "Up"))));
  CFlatValues* cells = regs->Cells();
  const int last = cells->Model().Values().Count() - 1;
  const QPoint at = cells->Model().CalcRect(last).center();  // in sight at the bottom
  QTest::mouseMove(cells, at);
  QTest::mouseClick(cells, Qt::LeftButton, {}, at);
  ASSERT_EQ(sink.Points.size(), 1u);
  EXPECT_EQ(sink.Points[0], cells->mapTo(regs, at));
  EXPECT_EQ(sink.Points[0].y(), at.y() - bar->value());
}

// The memory views publish OnMouseUp: their grid text's event, kept for a grid made later.
TEST_F(Cpu8051Views, MemoryViewsPublishTheirGridsMouseUp) {
  CMouseUpSink sink;
  const core::CMethodRef up = core::BindMethod(&sink, "GridUp");
  auto* mem = Open<CMemView>(host, d, "cpu");
  ASSERT_TRUE(mem && mem->GetReady());
  ASSERT_TRUE(mem->setProperty("OnMouseUp", QVariant::fromValue(up)));
  EXPECT_EQ(mem->Box()->Text()->OnMouseUp, up);
  CFlatText* text = mem->Box()->Text();
  QTest::mouseClick(text, Qt::LeftButton, {}, text->ClientRect().center());
  EXPECT_EQ(sink.Calls, (std::vector<std::string>{"controls::CFlatText 1"}));
  // A view that has no grid yet keeps the event for it.
  auto* stack = new CStackView(&host);
  ASSERT_TRUE(stack->setProperty("OnMouseUp", QVariant::fromValue(up)));
  EXPECT_EQ(stack->property("OnMouseUp").value<core::CMethodRef>(), up);
  delete stack;
}

// A handler of the grid's mouse-up sees what the click did: the grid focused, the cursor on the
// clicked word.
TEST_F(Cpu8051Views, AGridsMouseUpComesAfterTheClickMovedTheCursor) {
  auto* mem = Open<CMemView>(host, d, "cpu");
  ASSERT_TRUE(mem && mem->GetReady());
  CFlatText* text = mem->Box()->Text();
  CTextGrid& g = mem->Box()->Grid();
  CMouseUpSink sink;
  std::vector<std::string> seen;
  sink.OnGridUp = [&] { seen.push_back(std::to_string(g.Focused()) + " " + std::to_string(g.CursorX())); };
  ASSERT_TRUE(mem->setProperty("OnMouseUp", QVariant::fromValue(core::BindMethod(&sink, "GridUp"))));
  ASSERT_FALSE(g.Focused());
  const int col = mem->Model().WordColumn(2);
  const QPoint at((2 * col + 1) * g.CharWidth / 2 + text->ClientRect().left(),
                  g.CharHeight / 2 + text->ClientRect().top());
  QTest::mouseMove(text, at);
  QTest::mouseClick(text, Qt::LeftButton, {}, at);
  ASSERT_TRUE(g.Focused());
  EXPECT_EQ(seen, (std::vector<std::string>{"1 " + std::to_string(g.CursorX())}));
}

TEST_F(Cpu8051Views, EditingAMemoryCellWritesTheWord) {
  auto* mem = Open<CMemView>(host, d, "cpu");
  ASSERT_TRUE(mem && mem->GetReady());
  CFlatText* text = mem->Box()->Text();
  CTextGrid& g = mem->Box()->Grid();
  const int col = mem->Model().WordColumn(2);
  const QPoint at((2 * col + 1) * g.CharWidth / 2 + text->ClientRect().left(),
                  g.CharHeight / 2 + text->ClientRect().top());
  QTest::mouseMove(text, at);
  QTest::mouseClick(text, Qt::LeftButton, {}, at);
  QTest::keyClicks(text, "a5");
  QTest::keyClick(text, Qt::Key_Return);
  const std::uint32_t address = mem->Model().RowOffsets[0] + 2;
  dbg::CValueInfo v;
  ASSERT_NE(d.Cpu("cpu")->CreateValueInfo(&v, mem->GetMemoryName().toStdString(), "Memory", address, 0, address, 7),
            nullptr);
  std::uint8_t byte = 0;
  ASSERT_TRUE(d.Cpu("cpu")->ReadValue(&v, &byte));
  EXPECT_EQ(byte, 0xA5);
  EXPECT_EQ(Text(mem->Box(), 0).substr(std::size_t(col), 2), "A5");
}

TEST_F(Cpu8051Views, TwoEditedWordsAreWrittenWithOneRefreshAndTheOffsetIsKept) {
  auto* other = Open<CRegView>(host, d, "cpu");
  auto* mem = new CMemView(&host);
  mem->SetMemoryName("External Data Memory");
  mem->SetCurrentOffset(0x1230);  // a view saved scrolled there reopens there
  mem->SetLoaded(true);
  mem->SetManager(d.Manager.get());
  mem->SetDeviceName("cpu");
  mem->show();
  mem->Init();
  ASSERT_TRUE(mem->GetReady());
  EXPECT_EQ(mem->GetCurrentOffset(), 0x1230);
  EXPECT_EQ(mem->Model().RowOffsets[0], 0x1230u);
  CFlatText* text = mem->Box()->Text();
  CTextGrid& g = mem->Box()->Grid();
  const QPoint at((2 * mem->Model().WordColumn(0) + 1) * g.CharWidth / 2 + text->ClientRect().left(),
                  g.CharHeight / 2 + text->ClientRect().top());
  QTest::mouseMove(text, at);
  QTest::mouseClick(text, Qt::LeftButton, {}, at);
  const int draws = other->DrawCount();
  QTest::keyClicks(text, "1234");  // the cursor goes on into the next word
  QTest::keyClick(text, Qt::Key_Return);
  dbg::CValueInfo v;
  ASSERT_NE(d.Cpu("cpu")->CreateValueInfo(&v, "External Data Memory", "Memory", 0x1230, 0, 0x1231, 7), nullptr);
  std::uint8_t bytes[2] = {};
  ASSERT_TRUE(d.Cpu("cpu")->ReadValue(&v, bytes));
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(other->DrawCount(), draws + 1);
  // New columns for the same memory keep the scroll position; another memory starts at 0.
  mem->ApplyProperties("Dump", "External Data Memory", 4, 6);
  EXPECT_EQ(mem->Model().LineSize, 4);
  EXPECT_EQ(mem->Model().CountLines, 6);
  EXPECT_EQ(mem->GetCurrentOffset(), 0x1230);
  mem->ApplyProperties("Dump", "Internal Data Memory", 8, 4);
  ASSERT_TRUE(mem->GetReady());
  EXPECT_EQ(mem->Memory()->Name, std::string("Internal Data Memory"));
  EXPECT_EQ(mem->GetCurrentOffset(), 0);
  EXPECT_EQ(mem->Model().LineSize, 8);
}

TEST_F(Cpu8051Views, ResizingTheRegisterViewStoresItsColumns) {
  auto* regs = Open<CRegView>(host, d, "cpu");
  ASSERT_TRUE(regs && regs->GetReady());
  const int columns = regs->CountRegCols;
  QSize wide(regs->width() * 3, regs->height() / 3);
  regs->DoSize(wide);
  EXPECT_GT(regs->CountRegCols, columns);
  EXPECT_EQ(regs->CountRegCols, regs->Cells()->Model().CountCols());
  EXPECT_EQ(wide, regs->size());
}

TEST_F(Cpu8051Views, TheListingFollowsTheIPShowsBreakpointsAndScrolls) {
  // NOPs everywhere: one row per address.
  auto* dis = Open<CDisAsmView>(host, d, "cpu");
  ASSERT_TRUE(dis && dis->GetReady());
  CProcessor* p = d.Cpu("cpu");
  const int rows = dis->Model().Rows;
  ASSERT_GT(rows, 4);
  // An IP on a shown row (not the last) does not scroll.
  p->SetIP(0, 3);
  p->UpdateIPHandlersIfNeed();
  p->FullUpdateViews();
  EXPECT_EQ(dis->Model().RowAddress[0], 0u);
  EXPECT_EQ(dis->Model().Marks[3], views::CLineMark::IP);
  // The last row scrolls: the IP becomes the first row.
  p->SetIP(0, dis->Model().RowAddress.back());
  const std::uint32_t last = dis->Model().RowAddress.back();
  p->UpdateIPHandlersIfNeed();
  p->FullUpdateViews();
  EXPECT_EQ(dis->Model().RowAddress[0], last);
  // A double click on the code words of the second row sets a breakpoint there.
  CFlatText* text = dis->Box()->Text();
  CTextGrid& g = text->Grid();
  const QPoint code((2 * (dis->Model().A + 1) + 1) * g.CharWidth / 2 + text->ClientRect().left(),
                    g.CharHeight + g.CharHeight / 2 + text->ClientRect().top());
  QTest::mouseMove(text, code);
  QTest::mouseDClick(text, Qt::LeftButton, {}, code);
  const std::uint32_t second = dis->Model().RowAddress[1];
  EXPECT_TRUE(p->IsBreakpoint(p->GetCodeMemory(), 0, second));
  EXPECT_EQ(dis->Model().Marks[1], views::CLineMark::Break);
  QTest::mouseMove(text, code);
  QTest::mouseDClick(text, Qt::LeftButton, {}, code);
  EXPECT_FALSE(p->IsBreakpoint(p->GetCodeMemory(), 0, second));
  EXPECT_EQ(dis->Model().Marks[1], views::CLineMark::Normal);
  // On the IP line the breakpoint comes and goes and the line stays green.
  const QPoint ipCode(code.x(), g.CharHeight / 2 + text->ClientRect().top());
  QTest::mouseMove(text, ipCode);
  QTest::mouseDClick(text, Qt::LeftButton, {}, ipCode);
  EXPECT_TRUE(p->IsBreakpoint(p->GetCodeMemory(), 0, last));
  EXPECT_EQ(dis->Model().Marks[0], views::CLineMark::IP);
  QTest::mouseDClick(text, Qt::LeftButton, {}, ipCode);
  EXPECT_FALSE(p->IsBreakpoint(p->GetCodeMemory(), 0, last));
  EXPECT_EQ(dis->Model().Marks[0], views::CLineMark::IP);
  // A selected line is the one the processor's "set the IP here" command takes.
  const QPoint third(code.x(), 2 * g.CharHeight + g.CharHeight / 2 + text->ClientRect().top());
  QTest::mouseMove(text, third);
  QTest::mouseClick(text, Qt::LeftButton, {}, third);
  unsigned segment = 9, selected = 0;
  ASSERT_TRUE(p->GetCurrentIP(&segment, &selected));
  EXPECT_EQ(segment, 0u);
  EXPECT_EQ(selected, dis->Model().RowAddress[2]);
  QTest::keyClick(text, Qt::Key_Escape);
  // Page down makes the last shown instruction the first.
  const std::uint32_t bottom = dis->Model().RowAddress.back();
  dis->Box()->Grid().OnPageDown(dis->Box()->Grid());
  EXPECT_EQ(dis->Model().RowAddress[0], bottom);
  dis->Box()->Grid().OnLineDown(dis->Box()->Grid());
  EXPECT_EQ(dis->Model().RowAddress[0], bottom + 1);
}

TEST_F(Cpu8051Views, AWatchExpressionIsEvaluatedThroughTheEvaluator) {
  auto* watch = Open<CWatchView>(host, d, "cpu");
  ASSERT_TRUE(watch && watch->GetReady());
  CFlatLevelsView* list = watch->List();
  list->Edit(list->Tree().Count(), false, 0);  // the free line at the end
  ASSERT_TRUE(list->Editor()->IsEdit());
  QTest::keyClicks(list->Editor(), "6*7");
  QTest::keyClick(list->Editor(), Qt::Key_Return);
  ASSERT_EQ(list->Tree().Count(), 1);
  EXPECT_EQ(watch->GetListVars()->ToVector(), (std::vector<std::string>{"6*7"}));
  list->Tree().FetchValue(0);
  EXPECT_NE(list->Tree().Item(0).Value.find("42"), std::string::npos) << list->Tree().Item(0).Value;
}

// A watch line of several elements opens into them; a line that names a place takes a
// typed value, which the processor then holds; a computed line cannot be edited.
TEST_F(Cpu8051Views, AWatchLineOpensIntoItsElementsAndTakesATypedValue) {
  auto* watch = Open<CWatchView>(host, d, "cpu");
  ASSERT_TRUE(watch && watch->GetReady());
  CFlatLevelsView* list = watch->List();
  for (const char* line : {"R7", "`Internal Data Memory`", "6*7"}) {
    list->Edit(list->Tree().Count(), false, 0);
    ASSERT_TRUE(list->Editor()->IsEdit());
    QTest::keyClicks(list->Editor(), line);
    QTest::keyClick(list->Editor(), Qt::Key_Return);
  }
  ASSERT_EQ(list->Tree().Count(), 3);

  // R7: the editor offers its value; what is typed is written.
  list->Edit(0, true, 0);
  ASSERT_TRUE(list->Editor()->IsEdit());
  list->Editor()->selectAll();
  QTest::keyClicks(list->Editor(), "0x2A");
  QTest::keyClick(list->Editor(), Qt::Key_Return);
  EXPECT_EQ(Reg("R7"), 0x2Au);
  list->Tree().FetchValue(0);
  EXPECT_EQ(list->Tree().Item(0).Value, "42 (0x2A)");

  // The memory opens into its 256 bytes; byte 7 is R7 of bank 0.
  list->List()->item(1)->setSelected(true);
  ASSERT_TRUE(list->ExpandeSelected());
  ASSERT_EQ(list->Tree().Count(), 3 + 256);
  EXPECT_EQ(list->Tree().Item(2 + 7).Name, "[7]");
  EXPECT_EQ(list->Tree().Item(2 + 7).Level, 1);
  list->Tree().FetchValue(2 + 7);
  EXPECT_EQ(list->Tree().Item(2 + 7).Value, "42 (0x2A)");
  // A child line takes a value too, but keeps its name.
  list->Edit(2 + 5, true, 0);
  ASSERT_TRUE(list->Editor()->IsEdit());
  list->Editor()->selectAll();
  QTest::keyClicks(list->Editor(), "9");
  QTest::keyClick(list->Editor(), Qt::Key_Return);
  EXPECT_EQ(Reg("R5"), 9u);
  list->Edit(2 + 5, false, 0);
  EXPECT_FALSE(list->Editor()->IsEdit());

  // 6*7 holds no place.
  list->Edit(list->Tree().Count() - 1, true, 0);
  EXPECT_FALSE(list->Editor()->IsEdit());
}

TEST_F(Cpu8051Views, AHiddenViewIsNotDrawnUntilShown) {
  QWidget hidden(&host);
  auto* regs = Open<CRegView>(hidden, d, "cpu");
  ASSERT_TRUE(regs && regs->GetReady());
  hidden.hide();
  const int draws = regs->DrawCount();
  d.Cpu("cpu")->FullUpdateViews();
  d.Cpu("cpu")->ForceUpdateViews();
  EXPECT_EQ(regs->DrawCount(), draws);
  hidden.show();
  EXPECT_EQ(regs->DrawCount(), draws + 1);
}

TEST_F(Cpu8051Views, StackAndStatisticsViews) {
  auto* stack = Open<CStackView>(host, d, "cpu");
  auto* stats = Open<CStatsView>(host, d, "cpu");
  ASSERT_TRUE(stack && stack->GetReady());
  ASSERT_TRUE(stats && stats->GetReady());
  std::uint32_t segment, sp;
  d.Cpu("cpu")->GetSP(segment, sp);
  ASSERT_GE(stack->Model().SPRow, 0);
  EXPECT_EQ(stack->Model().RowOffsets[std::size_t(stack->Model().SPRow)], sp);
  EXPECT_EQ(stats->Model().Cells[1].Value, "00000000000000000000");
  // A scroll marks nothing, even where the memory changed since the last draw.
  d.Poke("cpu", stack->GetMemoryName().toStdString(), std::uint32_t(stack->GetCurrentOffset()) + 2, {0x77});
  stack->ScrollTo(std::uint32_t(stack->GetCurrentOffset()) + 1);
  for (views::CMark m : stack->Model().Marks) EXPECT_EQ(m, views::CMark::Normal);
}

// ---- the base and the plug-in view host

TEST(DeviceView, SettingsLinesAndTheUpdateBracket) {
  ViewsDesktop d;
  d.Load({{"cpu", "Cpu8051"}});
  QWidget host;
  host.show();
  auto* regs = Open<CRegView>(host, d, "cpu");
  ASSERT_TRUE(regs);
  CStringList lines;
  regs->SetWindowCaption("Regs");
  host.setGeometry(10, 20, 300, 200);
  regs->GetProps(lines);
  EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{"Regs", "300", "200", "10", "20"}));
  int index = 0;
  CStringList bad{"Caption", "wide", "1", "2", "3"};
  EXPECT_THROW(regs->SetProps(&bad, index), std::exception);
  index = 0;
  regs->SetProps(nullptr, index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(regs->GetWindowCaptionQ(), "");
  EXPECT_EQ(host.size(), QSize(64, 64));
  // Two opens and one close end the device's bracket once.
  const int draws = regs->DrawCount();
  regs->BeginUpdate();
  regs->BeginUpdate();
  regs->EndUpdate();
  EXPECT_EQ(regs->DrawCount(), draws + 1);
  regs->EndUpdate();  // nothing open
  EXPECT_EQ(regs->DrawCount(), draws + 1);
}

// A register view whose selection dialog the test can ask for, as its Properties does.
class CSelectingRegView : public CRegView {
 public:
  using CRegView::CRegView;
  using CRegView::Select;
};

// The program's context comes through the bound device's manager: a view never bound, or
// whose device went away, has none, and its settings dialog answers as cancelled instead of
// reaching through the missing device.
TEST(DeviceView, AViewWithoutItsDeviceHasNoContextAndShowsNoDialog) {
  ViewsDesktop d;
  d.Load({{"cpu", "Cpu8051"}});
  QWidget host;
  host.show();
  CSelectingRegView loose(&host);
  EXPECT_EQ(loose.App(), nullptr);
  EXPECT_FALSE(loose.Select());

  auto* regs = new CSelectingRegView(&host);
  regs->SetManager(d.Manager.get());
  regs->SetDeviceName("cpu");
  regs->Init();
  ASSERT_TRUE(regs->GetReady());
  EXPECT_EQ(regs->App(), &d.Manager->App());
  // The device's window closes the view; its owner keeps it until the window goes.
  regs->OnDelete = [](CDeviceView*) {};
  regs->Done();
  EXPECT_EQ(regs->Device(), nullptr);
  EXPECT_EQ(regs->App(), nullptr);
  EXPECT_FALSE(regs->Select());
  EXPECT_FALSE(regs->Properties());
  delete regs;
}

TEST(CustomView, APluginViewIsCreatedByTypeAndSavesItsSettings) {
  ViewsDesktop d;
  d.Load({{"cpu", "Cpu8051"}, {"port", "TestPort"}, {"plain", "TestPlain"}});
  ASSERT_NE(d.Dev("port"), nullptr);
  QWidget host;
  host.show();
  auto* view = Open<CCustomView>(host, d, "port");
  ASSERT_TRUE(view && view->GetReady());
  EXPECT_EQ(view->ViewType, "Panel");        // a new view takes the first type
  EXPECT_EQ(view->GetConfig()->Count(), 0);  // the plug-in gives no configuration
  view->DoSizeChanging(200, 100);
  EXPECT_EQ(view->geometry(), QRect(0, 0, 200, 100));
  CStringList lines;
  view->GetProps(lines);
  const auto v = lines.ToVector();
  ASSERT_EQ(v.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(v.begin() + 5, v.end()), (std::vector<std::string>{"Panel", "200", "100", "0"}));
  // A stored type the device does not have fails the view; a device without views too.
  auto* wrong = new CCustomView(&host);
  wrong->ViewType = "Radar";
  wrong->SetManager(d.Manager.get());
  wrong->SetDeviceName("port");
  wrong->Init();
  EXPECT_FALSE(wrong->GetReady());
  EXPECT_TRUE(wrong->IsBadView());
  auto* none = Open<CCustomView>(host, d, "plain");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->GetReady());
}

TEST(CustomView, AStandardDeviceViewIsHostedAndItsSettingsComeBack) {
  ViewsDesktop d;
  d.Load({{"cpu", "Cpu8051"}, {"ports", "Ports"}});
  if (!d.Dev("ports")) GTEST_SKIP() << "the standard device library is not built";
  QWidget host;
  host.resize(600, 400);
  host.show();
  auto* view = Open<CCustomView>(host, d, "ports");
  ASSERT_TRUE(view && view->GetReady());
  EXPECT_FALSE(view->ViewType.isEmpty());
  EXPECT_FALSE(view->findChildren<QWidget*>().isEmpty());  // the plug-in's window is our child
  QSize size(320, 200);
  view->DoSize(size);  // the plug-in writes back the size it takes
  EXPECT_GT(size.width(), 0);
  CStringList lines;
  view->GetProps(lines);
  ASSERT_GE(lines.Count(), 9);
  EXPECT_EQ(lines.Get(5), view->ViewType.toStdString());
  // A second view made from those lines has the same type and configuration.
  QWidget other;
  other.show();
  auto* copy = new CCustomView(&other);
  int index = 0;
  copy->SetProps(&lines, index);
  EXPECT_EQ(index, lines.Count());
  copy->SetLoaded(true);
  copy->SetManager(d.Manager.get());
  copy->SetDeviceName("ports");
  copy->show();
  copy->Init();
  ASSERT_TRUE(copy->GetReady());
  EXPECT_EQ(copy->ViewType, view->ViewType);
  EXPECT_EQ(copy->GetConfig()->ToVector(), view->GetConfig()->ToVector());
}

}  // namespace

#include "views_test.moc"
