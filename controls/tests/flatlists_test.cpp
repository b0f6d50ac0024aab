// The scroll bar's arithmetic, the virtual list's layout and scroll cycle, the simple lists
// and the separator.
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/flatlistbox.h"
#include "controls/flatlists.h"
#include "controls/flatscrollbar.h"

using controls::CFlatListBox;
using controls::CFlatScrollBar;
using controls::CFlatSeparator;
using controls::CFlatSimpleList;
using controls::CFlatSimpleListBox;
using controls::CFlatSimpleListView;
using controls::CFlatText;
using controls::CGridLines;
using controls::CScrollModel;
using controls::CTextGrid;
using core::CStringList;

TEST(ScrollModel, OffsetsAreClampedToThePage) {
  // One unit per line and ten lines per page over offsets 0 to 99, so the highest top is 99 - 10 +
  // 1 = 90, where the last page is exactly full.
  CScrollModel m;
  m.SetLinePage(1, 10);
  m.SetMaxOfs(99);
  EXPECT_EQ(m.MaxTop(), 90);
  struct {
    int set, expected;
  } cases[] = {{95, 90}, {-5, 0}, {42, 42}};
  for (auto& c : cases) {
    m.SetOffset(c.set);
    EXPECT_EQ(m.Offset(), c.expected) << c.set;
  }
  // Lowering the range pulls the offset down without an event.
  int changes = 0;
  m.OnChangeOffset = [&](int) { ++changes; };
  // The last case left the offset at 42. With 21 lines the top limit is 20 - 10 + 1 = 11, so 42
  // drops to 11. The handler is set just before, so the counter would catch an event from this
  // clamp.
  m.SetMaxOfs(20);
  EXPECT_EQ(m.Offset(), 11);
  EXPECT_EQ(changes, 0);
  // Ten lines fill one page exactly, which leaves 0 as the one possible offset.
  m.SetMaxOfs(9);
  EXPECT_EQ(m.MaxTop(), 0);
  EXPECT_EQ(m.Offset(), 0);
}

TEST(ScrollModel, HandlersReplaceTheStepsAndMayCancel) {
  CScrollModel m;
  m.SetLinePage(1, 10);
  m.SetMaxOfs(99);
  m.SetOffset(50);
  std::vector<int> changes;
  m.OnChangeOffset = [&](int ofs) { changes.push_back(ofs); };
  // The hook gets the proposed offset by reference and may rewrite it. Page down proposes 50 + 10
  // = 60; writing back the current 50 makes the move a no-op, so OnChangeOffset must stay silent.
  m.OnBeforeChangeOffset = [&](int& ofs) {
    if (ofs == 60) ofs = 50;  // refused: back to the current offset
  };
  m.DoPageDown();
  EXPECT_EQ(m.Offset(), 50);
  EXPECT_TRUE(changes.empty());
  m.OnBeforeChangeOffset = nullptr;
  int ups = 0;
  // A step handler moves the offset itself in place of the built-in line step. One line up gives
  // 50 - 5 = 45, and the three wheel steps then give 40, 35 and 30, which makes four calls.
  m.OnLineUp = [&](int& ofs) {
    ++ups;
    ofs -= 5;
  };
  m.DoLineUp();
  m.Wheel(240);  // two notches move three lines
  EXPECT_EQ(ups, 4);
  EXPECT_EQ(m.Offset(), 30);
  // No handler is set for moving down, so the built-in step of 1 applies. A single notch takes two
  // of them, from 30 to 32.
  m.Wheel(-120);
  EXPECT_EQ(m.Offset(), 32);
}

TEST(ScrollModel, ThumbFollowsTheOffset) {
  CScrollModel m;
  m.SetLinePage(1, 10);
  m.SetMaxOfs(99);
  int pos, size, track;
  // The arguments are the track length and the smallest thumb size. The page is 10 of 100 lines,
  // so the thumb takes 10 of 100 pixels and leaves 90 to travel.
  m.CalcThumb(100, 6, pos, size, track);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(track, 90);
  EXPECT_EQ(pos, 0);
  m.SetOffset(90);
  m.CalcThumb(100, 6, pos, size, track);
  EXPECT_EQ(pos, 90);
  // The reverse mapping scales by the top limit over the travel: 45 * 90 / 90 = 45. Positions
  // beyond either end of the track clamp to 90 and 0.
  EXPECT_EQ(m.OffsetForThumb(45, track), 45);
  EXPECT_EQ(m.OffsetForThumb(500, track), 90);
  EXPECT_EQ(m.OffsetForThumb(-5, track), 0);
  // A huge range keeps a thumb one can grab.
  m.SetMaxOfs(1000000);
  // In proportion the thumb would shrink to 100 * 10 / 1000001, less than a pixel, so the minimum
  // of 6 takes over.
  m.CalcThumb(100, 6, pos, size, track);
  EXPECT_EQ(size, 6);
}

// A button is the arrow glyph's cell at 6 points with one pixel around it; the bar is the
// button and its two-pixel sunken frame on either side.
TEST(FlatScrollBar, ButtonsAreTheGlyphCellAndTwoPixels) {
  QFont f = QApplication::font();
  f.setPointSize(6);
  const QFontMetrics fm(f);
  const int b = std::max(fm.horizontalAdvance(QLatin1Char('t')), fm.height()) + 2;
  EXPECT_EQ(CFlatScrollBar::ButtonSize(), b);
  QWidget owner;
  auto* bar = new CFlatScrollBar(&owner);
  // The range must exceed the page here, since a bar with nothing to scroll has zero width and the
  // frame could not be measured.
  bar->SetHeightLinePage(200, 1, 10);
  bar->SetMaxOfs(99);
  EXPECT_EQ(bar->Width(), b + 4);
}

TEST(FlatScrollBar, HidesWhenThePageHoldsEverything) {
  QWidget owner;
  auto* bar = new CFlatScrollBar(&owner);
  bar->SetBounds(0, 0, 10, 200);
  EXPECT_EQ(bar->Width(), CFlatScrollBar::BarWidth());  // the width is the bar's own
  bar->SetHeightLinePage(200, 1, 10);
  // Offsets 0 to 9 fit the page of ten, so the bar collapses. The owner is not shown in this test,
  // so GetSafeVisible has to report the bar's own state and not what is on screen.
  bar->SetMaxOfs(9);
  EXPECT_EQ(bar->Width(), 0);
  EXPECT_FALSE(bar->GetSafeVisible());
  bar->SetMaxOfs(99);
  EXPECT_EQ(bar->Width(), CFlatScrollBar::BarWidth());
  EXPECT_TRUE(bar->GetSafeVisible());
  EXPECT_GT(bar->TrackLength(), 0);
  // A page of 100 lines holds offsets 0 to 99, so the width for that layout is zero even though
  // the bar is showing with its present page of ten.
  EXPECT_EQ(bar->GetWidthByHeightLinePage(200, 1, 100), 0);
}

TEST(FlatScrollBar, ButtonsAndTrackStep) {
  QWidget owner;
  owner.resize(100, 300);
  auto* bar = new CFlatScrollBar(&owner);
  bar->SetHeightLinePage(200, 1, 10);
  bar->SetMaxOfs(99);
  owner.show();
  const int b = CFlatScrollBar::ButtonSize();
  // Click points are measured from the client area, inside the frame. Half a button up from the
  // bottom hits the down button, and the offset goes from 0 to 1.
  const QPoint o = bar->ClientRect().topLeft();
  QTest::mouseClick(bar, Qt::LeftButton, {}, o + QPoint(2, bar->ClientHeight() - b / 2));
  EXPECT_EQ(bar->GetOffset(), 1);
  // Three pixels above the down button is still track, and the thumb is near the top, so this
  // click pages down: 1 + 10 = 11.
  QTest::mouseClick(bar, Qt::LeftButton, {}, o + QPoint(2, bar->ClientHeight() - b - 3));  // the track below the thumb
  EXPECT_EQ(bar->GetOffset(), 11);
  QTest::mouseClick(bar, Qt::LeftButton, {}, o + QPoint(2, b / 2));
  EXPECT_EQ(bar->GetOffset(), 10);
}

namespace {

// A list box over a data space of 16 bytes a line, written as "offset" in every row.
struct CDumpOwner {
  QWidget owner;
  CFlatListBox* box;
  std::vector<std::string> log;
  CDumpOwner() {
    owner.resize(600, 400);
    box = new CFlatListBox(&owner);
    box->SetAutoSizeX(true);
    box->SetAutoSizeY(true);
    // Offsets count bytes while the grid counts rows: one row is 16 offsets, and the page is as
    // many columns and rows as the grid has.
    box->OnGetPageSize = [](CFlatListBox*, int w, int h, int& sx, int& sy, int& dx, int& dy) {
      sx = 1;
      sy = 16;
      dx = w;
      dy = h;
    };
    // The entry is logged before the refill, so the log shows what happened ahead of the owner's
    // rewrite.
    box->OnChangeOffset = [this](CFlatListBox* b, int ofs) {
      log.push_back("offset " + std::to_string(ofs));
      Fill(b, ofs);
    };
    // The template ends in the row count, so it has to be rebuilt whenever the grid size changes,
    // and the page refilled to match the new number of rows.
    box->Grid().OnChangeGridSize = [this](CTextGrid& g, int, int) {
      g.SetTemplate("{{4c:0}1n}" + std::to_string(g.CountRows()));
      Fill(box, box->GetOffset());
    };
    box->Grid().OnUpdateCell = [this](CTextGrid&, int, int, int, int y, std::string& ct) {
      log.push_back("cell " + std::to_string(y) + " " + ct);
    };
    // One hundred lines of 16 bytes give a last offset of 1599.
    box->SetMaxOfs(16 * 100 - 1);
  }
  // Rewrites the whole page from offset ofs inside one update. The mask keeps the text at four hex
  // digits, which fits the buffer; the full offset goes to SetOffsets, so the grid knows which
  // data each row shows.
  void Fill(CFlatListBox* b, int ofs) {
    CGridLines& lines = b->Lines();
    lines.BeginUpdate();
    lines.Clear();
    char text[8];
    for (int r = 0; r < b->Grid().CountRows(); ++r) {
      std::snprintf(text, sizeof text, "%04x", (ofs + 16 * r) & 0xFFFF);
      lines.Add(text);
    }
    lines.EndUpdate();
    for (int r = 0; r < b->Grid().CountRows(); ++r) b->SetOffsets(r, ofs + 16 * r);
  }
};

}  // namespace

TEST(FlatListBox, GridSizeGivesTheBarItsSteps) {
  CDumpOwner o;
  o.box->SetGridSize(4, 8);
  EXPECT_EQ(o.box->GetLineSize(), 16);
  EXPECT_EQ(o.box->GetPageSize(), 8);
  // The page covers 8 * 16 = 128 bytes, so the last full page starts at 1472.
  EXPECT_EQ(o.box->GetMaxTop(), 1600 - 128);
  EXPECT_EQ(o.box->Width(), o.box->Text()->Width() + o.box->Bar()->Width());
  // Row 1 starts at byte 16, written in hex.
  EXPECT_EQ(o.box->Lines()[1], "0010");
  // The counts read back as columns and rows, even with a converter to bytes.
  o.box->Grid().OnGridToClient = [](CTextGrid&, int& w, int&) { w *= 4; };
  EXPECT_EQ(o.box->GetClientDX(), 4);
  int sizes = 0;
  o.box->Grid().OnChangeGridSize = [&](CTextGrid&, int, int) { ++sizes; };
  o.box->SetCountRows(8);  // unchanged: nothing happens
  EXPECT_EQ(sizes, 0);
}

TEST(FlatListBox, ScrollCommitsTheEditedCellBeforeTheOwnerRewrites) {
  CDumpOwner o;
  o.box->SetGridSize(4, 8);
  o.box->SetEditable(true);
  CTextGrid& g = o.box->Grid();
  // Puts the cursor on the first digit of row 0, so that typing f turns 0000 into f000.
  if (g.CalcCurXYI(1, 0)) g.TakeCandidate();
  ASSERT_TRUE(g.FocusGained(0, 0));
  char c = 'f';
  g.KeyPress(c);
  // Drops what the setup logged, leaving just the events of the scroll.
  o.log.clear();
  // The pending edit must be reported first, because the owner's handler clears and refills the
  // lines and would overwrite the typed text. The new page starts at 32, so the row at offset 0
  // that holds the cursor is no longer on it.
  o.box->SetOffset(32);
  ASSERT_EQ(o.log.size(), 2u);
  EXPECT_EQ(o.log[0], "cell 0 f000");
  EXPECT_EQ(o.log[1], "offset 32");
  // The cursor followed its data off the page: hidden until the owner scrolls back.
  EXPECT_FALSE(g.VisibleCursor());
  o.box->SetOffset(0);
  EXPECT_TRUE(g.VisibleCursor());
  EXPECT_EQ(g.CursorY(), 0);
}

TEST(FlatListBox, NarrowingShowsTheBarInOnePass) {
  CDumpOwner o;
  o.box->SetGridSize(4, 8);
  const int h = o.box->Height();
  // Offsets 0 to 127 are exactly eight rows. Keeping the height h in both SetBounds calls keeps
  // those eight rows, so the bar depends on the range alone.
  o.box->SetMaxOfs(16 * 8 - 1);  // one page: no bar
  o.box->SetBounds(0, 0, 200, h);
  EXPECT_EQ(o.box->Bar()->Width(), 0);
  o.box->SetMaxOfs(16 * 100 - 1);
  o.box->SetBounds(0, 0, 150, h);
  EXPECT_EQ(o.box->Bar()->Width(), CFlatScrollBar::BarWidth());
  // The text must already have given up the bar's width after the single SetBounds call.
  EXPECT_EQ(o.box->Text()->Width() + o.box->Bar()->Width(), o.box->Width());
}

TEST(FlatSimpleListBox, CurrentItemScrollsIntoViewAndIsHighlighted) {
  QWidget owner;
  auto* list = new CFlatSimpleListBox(&owner);
  list->SetGridSize(1, 5);
  for (int i = 0; i < 12; ++i) list->GetItems()->Add("item " + std::to_string(i));
  EXPECT_EQ(list->Lines().Count(), 5);
  list->SetItemIndex(11);
  // Item 11 becomes the last of five visible rows, so the top is 11 - 4 = 7.
  EXPECT_EQ(list->GetTopIndex(), 7);
  EXPECT_EQ(list->HighlightedRow(), 4);
  EXPECT_EQ(list->Grid().LineBackColor(4), CFlatSimpleListBox::CurrentBack());
  list->SetItemIndex(8);
  // Item 8 is already on the page of 7 to 11, so the top stays and the highlight moves to row 8 -
  // 7 = 1, giving row 4 its old colour back.
  EXPECT_EQ(list->HighlightedRow(), 1);
  EXPECT_NE(list->Grid().LineBackColor(4), CFlatSimpleListBox::CurrentBack());
  // Deleting items below the current one clears the selection.
  list->BeginUpdate();
  while (list->GetItems()->Count() > 6) list->GetItems()->Delete(list->GetItems()->Count() - 1);
  list->EndUpdate();
  EXPECT_EQ(list->GetItemIndex(), -1);
  EXPECT_EQ(list->HighlightedRow(), -1);
  EXPECT_EQ(list->GetTopIndex(), 1);  // the offset fell with the range: 6 items, 5 rows
  // An index past the six items highlights no row.
  list->SetItemIndex(40);
  EXPECT_EQ(list->HighlightedRow(), -1);
}

TEST(FlatSimpleListBox, AHundredThousandLinesCopyOnlyThePage) {
  QWidget owner;
  auto* list = new CFlatSimpleListBox(&owner);
  list->SetGridSize(1, 20);
  list->BeginUpdate();
  for (int i = 0; i < 100000; ++i) list->GetItems()->Add(std::to_string(i));
  list->EndUpdate();
  EXPECT_EQ(list->Lines().Count(), 20);
  // The request is beyond the last full page and clamps to 100000 - 20 = 99980.
  list->SetTopIndex(99990);
  EXPECT_EQ(list->GetTopIndex(), 100000 - 20);
  EXPECT_EQ(list->Lines()[0], "99980");
}

TEST(FlatSimpleListView, BarFollowsTheInnerList) {
  QWidget owner;
  owner.resize(300, 300);
  auto* view = new CFlatSimpleListView(&owner);
  CStringList items;
  for (int i = 0; i < 50; ++i) items.Add("line " + std::to_string(i));
  view->SetItems(&items);
  view->SetBounds(0, 0, 200, 120);
  owner.show();
  QApplication::processEvents();
  // Fifty items give a last offset of 49. The bar and the inner list must agree, so moving the bar
  // to 10 makes item 10 the list's top.
  EXPECT_EQ(view->Bar()->GetMaxOfs(), 49);
  EXPECT_FALSE(view->Bar()->isHidden());
  view->Bar()->SetOffset(10);
  EXPECT_EQ(view->List()->TopIndex(), 10);
  EXPECT_EQ(view->GetItems()->Count(), 50);
}

TEST(FlatSeparator, TakesTheHeightOfThePreviousButton) {
  QWidget bar;
  auto* button = new QWidget(&bar);
  button->resize(24, 22);
  auto* sep = new CFlatSeparator();
  sep->SetAdjustHeight(true);
  // The button is already a child of the bar when the separator joins it, and the flag is set
  // beforehand, so the height can be taken from the button.
  sep->SetParent(&bar);
  EXPECT_EQ(sep->height(), 22);
  EXPECT_EQ(sep->width(), 6);
}

TEST(FlatListBox, ScrollingOneRowPaintsOnlyTheNewRow) {
  CDumpOwner o;
  o.box->SetGridSize(4, 8);
  o.owner.show();
  CFlatText* text = o.box->Text();
  // PaintedRows is a running total, so the first full paint has to finish before the starting
  // count is read; processing events drains any paint still queued.
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->PaintedRows() >= 8; }));
  QApplication::processEvents();
  const int64_t before = text->PaintedRows();
  o.box->SetOffset(16);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->PaintedRows() > before; }));
  QApplication::processEvents();
  // A move of 16 bytes is one row: seven rows stay on screen and one is new.
  EXPECT_EQ(text->PaintedRows() - before, 1);
  // A jump to another page paints every row.
  const int64_t jump = text->PaintedRows();
  // From 16 to 800 is 49 rows, more than a page, so no row can be reused.
  o.box->SetOffset(800);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->PaintedRows() > jump; }));
  QApplication::processEvents();
  EXPECT_EQ(text->PaintedRows() - jump, 8);
}

TEST(FlatSimpleList, WheelCancelsTheEditBeforeScrolling) {
  QWidget owner;
  owner.resize(200, 200);
  auto* list = new CFlatSimpleList(&owner);
  list->setGeometry(0, 0, 150, 80);
  for (int i = 0; i < 40; ++i) list->addItem(QString("item %1").arg(i));
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  std::vector<std::string> order;
  list->OnCancelEdit = [&](CFlatSimpleList*) { order.push_back("cancel"); };
  list->OnTopItemChanged = [&](int top) { order.push_back("top " + std::to_string(top)); };
  // One notch towards the end of the list. The event goes to the viewport, where a Qt scroll area
  // receives its wheel input, and sendEvent returns after the handlers have run.
  QWheelEvent wheel(QPointF(20, 20), list->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &wheel);
  // At least two entries are needed before indexing; more are accepted, as one notch may change
  // the top item more than once.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "cancel");
  EXPECT_EQ(order[1].substr(0, 4), "top ");
  EXPECT_GT(list->TopIndex(), 0);
}

TEST(FlatScrollBar, DraggingTheThumbSkipsTheGuard) {
  QWidget owner;
  owner.resize(100, 300);
  auto* bar = new CFlatScrollBar(&owner);
  bar->SetHeightLinePage(200, 1, 10);
  bar->SetMaxOfs(99);
  owner.show();
  int guarded = 0;
  std::vector<int> changes;
  bar->Model().OnBeforeChangeOffset = [&](int&) { ++guarded; };
  bar->Model().OnChangeOffset = [&](int ofs) { changes.push_back(ofs); };
  const int b = CFlatScrollBar::ButtonSize();
  const QPoint o = bar->ClientRect().topLeft();
  // The middle of the thumb, below the top button.
  const QPoint grab = o + QPoint(2, b + bar->ThumbPos() + bar->ThumbSize() / 2);
  QTest::mousePress(bar, Qt::LeftButton, {}, grab);
  // The event is built by hand so that it carries the held left button; a move reports no button
  // of its own, just the pressed state.
  QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(0, bar->TrackLength() / 2)),
                   bar->mapToGlobal(QPointF(grab + QPoint(0, bar->TrackLength() / 2))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(0, bar->TrackLength() / 2));
  EXPECT_EQ(guarded, 0);
  // The release happens at the point of the move, so it must not report a second change.
  ASSERT_EQ(changes.size(), 1u);
  // Half the track stands for half of the 90 possible tops. The tolerance of one covers integer
  // rounding when the track length is odd.
  EXPECT_NEAR(changes[0], 45, 1);
  EXPECT_EQ(bar->GetOffset(), changes[0]);
  EXPECT_EQ(bar->ThumbPos(), bar->TrackLength() / 2);
}
