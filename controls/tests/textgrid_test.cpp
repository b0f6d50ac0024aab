// The text grid's model: templates, positions, sizes, the cursor and the commits; then the
// widget under the offscreen platform: typing commits, Escape restores, paint runs.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/textgrid.h"

using controls::CFlatText;
using controls::CGridKey;
using controls::CTextCell;
using controls::CTextGrid;
using controls::GridRunText;
using core::CUpdateGuard;

namespace {

// One letter per column: '-' a gap, else the kind (f, r, c) with the index in the cell,
// '!' after it when the column may not take the cursor.
std::string Describe(const CTextGrid& g, int row) {
  std::string s;
  for (int c = 0; c < g.CountCols(); ++c) {
    const CTextCell& cell = g.Cell(c, row);
    if (!s.empty()) s += ' ';
    if (cell.PosInCell < 0) {
      s += '-';
      continue;
    }
    s += "frc"[cell.CellKind];
    s += std::to_string(cell.PosInCell);
    if (!cell.Selectable) s += '!';
  }
  return s;
}

void Fill(CTextGrid& g, const std::vector<std::string>& lines) {
  CUpdateGuard guard(g.Lines());
  g.Lines().Clear();
  for (const auto& l : lines) g.Lines().Add(l);
}

// Hovers the cell at (col, row) and takes the focus there, as a click does.
void FocusAt(CTextGrid& g, int col, int row) {
  g.Editable = true;
  if (g.CalcCurXYI(1 + col * g.CharWidth, row * g.CharHeight)) g.TakeCandidate();
  ASSERT_TRUE(g.FocusGained(col, row));
}

void Hover(CTextGrid& g, int col, int row) {
  if (g.CalcCurXYI(1 + col * g.CharWidth, row * g.CharHeight)) g.TakeCandidate();
}

}  // namespace

// A line in the user's language shows its letters; bytes that are no UTF-8 text keep one
// character a cell.
TEST(TextGridText, RunsShowUtf8TextAndKeepOtherBytes) {
  const struct {
    std::string bytes;
    QString shown;
  } kCases[] = {
      {"Building p.esi.", "Building p.esi."},
      {"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82 p.esi", QString::fromUtf8("Проект p.esi")},
      {"..\xFB\xE3.", QString::fromLatin1("..\xFB\xE3.")},  // a memory dump's bytes
      {"\xD0", QString::fromLatin1("\xD0")},                // a sequence cut at the run's end
  };
  for (const auto& c : kCases) EXPECT_EQ(GridRunText(c.bytes.data(), int(c.bytes.size())), c.shown) << c.bytes;
}

TEST(TextGridTemplate, CellsFromTemplates) {
  struct {
    const char* tmpl;
    int cols, rows;
    std::vector<std::string> expected;  // per row
  } cases[] = {
      {"{{3c:1}1n}2", 4, 2, {"c0 c1 c2 -", "c0 c1 c2 -"}},
      {"{{1r:0}4n}1", 4, 1, {"r0 r0 r0 r0"}},
      {"{2r[X ]:0}1", 2, 1, {"r0 r1!"}},
      {"{c:0}1", 2, 1, {"- -"}},  // a missing width reads as 0: no columns
      {"{{2c:1}1{1r:0}2n}2", 5, 2, {"c0 c1 - r0 r0", "c0 c1 - r0 r0"}},
      {"{{4c[XX X]:0}1n}1", 4, 1, {"c0 c1 c2! c3"}},
      {"{3:0}1xyz", 3, 1, {"f0 f1 f2"}},  // characters after the one element are ignored
  };
  for (auto& c : cases) {
    CTextGrid g;
    g.SetGridSize(c.cols, c.rows);
    g.SetTemplate(c.tmpl);
    for (int r = 0; r < c.rows; ++r) EXPECT_EQ(Describe(g, r), c.expected[size_t(r)]) << c.tmpl << " row " << r;
  }
}

TEST(TextGridTemplate, OversizedAndOpenTemplatesStayInsideTheGrid) {
  for (const char* t : {"{{9c:9}99n}99", "{{3c:1", "{{2r[X", "{999999999999c:0}1", "}}}", "{{1c:0}3n}9"}) {
    CTextGrid g;
    g.SetGridSize(4, 2);
    g.SetTemplate(t);
    EXPECT_EQ(g.CountCols(), 4) << t;
  }
}

TEST(TextGridTemplate, ArbitraryTemplatesAndPositionsEnd) {
  // A fixed sequence of made-up templates (cells cut by the grid's edge, separators inside
  // cells): parsing ends, and mapping every column to a position and back ends too.
  const char letters[] = "{}{}0123456789crn[]: X";
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string t;
    const int length = int(next() % 30);
    for (int i = 0; i < length; ++i) t += letters[next() % (sizeof letters - 1)];
    CTextGrid g;
    g.SetGridSize(8, 4);
    g.SetSeparators("2 5");
    g.SetTemplate(t);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        int rg, ps, sp, back;
        g.CoordToPosition(x, y, rg, ps, sp);
        g.PositionToCoord(rg, ps, sp, back, y);
        EXPECT_GE(back, 0) << t;
      }
  }
}

TEST(TextGridPositions, MemoryDumpRowMapsBothWays) {
  // Address, a gap (separator), four two-digit bytes, a gap (separator), four characters.
  CTextGrid g;
  g.SetGridSize(21, 2);
  g.SetTemplate("{{4c:1}1{2r:1}4{1r:0}4n}2");
  g.SetSeparators("4 16");
  struct {
    int col, rg, ps, sp;
  } cases[] = {{0, 0, 0, 0},  {3, 0, 0, 3},  {5, 1, 0, 0},  {6, 1, 0, 1},  {8, 1, 1, 0},
               {12, 1, 2, 1}, {15, 1, 3, 1}, {17, 2, 0, 0}, {19, 2, 2, 0}, {20, 2, 3, 0}};
  for (auto& c : cases) {
    int rg, ps, sp, x;
    g.CoordToPosition(c.col, 1, rg, ps, sp);
    EXPECT_EQ(rg, c.rg) << c.col;
    EXPECT_EQ(ps, c.ps) << c.col;
    EXPECT_EQ(sp, c.sp) << c.col;
    g.PositionToCoord(c.rg, c.ps, c.sp, x, 1);
    EXPECT_EQ(x, c.col);
  }
}

TEST(TextGridPositions, MaskedCellIsOneItemPerRun) {
  CTextGrid g;
  g.SetGridSize(12, 1);
  g.SetTemplate("{{2c:1}1{5c[XX XX]:1}1{3c:0}1n}1");
  struct {
    int col, ps, sp;
  } cases[] = {{0, 0, 0}, {3, 1, 0}, {4, 1, 1}, {6, 2, 0}, {7, 2, 1}, {9, 3, 0}, {11, 3, 2}};
  for (auto& c : cases) {
    int rg, ps, sp, x;
    g.CoordToPosition(c.col, 0, rg, ps, sp);
    EXPECT_EQ(ps, c.ps) << c.col;
    EXPECT_EQ(sp, c.sp) << c.col;
    g.PositionToCoord(0, c.ps, c.sp, x, 0);
    EXPECT_EQ(x, c.col);
  }
}

TEST(TextGridSize, LargestAreaAndWindowSizes) {
  CTextGrid g;
  g.MaxArea = 100;
  int w = 16, h = 10;
  g.GridToClient(w, h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  // Four bytes a column: the area counts bytes.
  g.OnGridToClient = [](CTextGrid&, int& cw, int&) { cw *= 4; };
  w = 16, h = 10;
  g.GridToClient(w, h);
  EXPECT_EQ(w * h, 100);
  EXPECT_EQ(h, 5);

  CTextGrid s;
  s.CharWidth = 8;
  s.CharHeight = 16;
  struct {
    bool autoX, autoY;
    int w, h, minDX, cols, rows;
  } cases[] = {
      // clang-format off
      {true, true, 82, 64, 0, 10, 4},    // whole cells only
      {true, true, 89, 79, 0, 10, 4},
      {false, false, 83, 65, 0, 11, 5},  // a partial cell counts
      {false, false, 82, 64, 0, 10, 4},
      {true, true, 10, 8, 3, 3, 0},      // raised to the minimum
      // clang-format on
  };
  for (auto& c : cases) {
    s.SetAutoSizeX(c.autoX);
    s.SetAutoSizeY(c.autoY);
    s.MinDX = c.minDX;
    int cw = c.w, ch = c.h;
    s.WindowSizeToClientGridSize(cw, ch);
    EXPECT_EQ(cw, c.cols) << c.w;
    EXPECT_EQ(ch, c.rows) << c.h;
  }
}

TEST(TextGridSize, UnchangedSizeDoesNothing) {
  CTextGrid g;
  int repaints = 0, sizes = 0;
  g.Invalidate = [&] { ++repaints; };
  g.OnChangeGridSize = [&](CTextGrid&, int, int) { ++sizes; };
  g.SetGridSize(8, 4);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(sizes, 1);
  g.SetGridSize(8, 4);
  g.SetClientGridSize(8, 4);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(sizes, 1);
}

TEST(TextGridSize, SimpleModeCellsFollowTheLines) {
  CTextGrid g;
  g.SetSimpleMode(true);
  g.SetGridSize(1, 3);
  Fill(g, {"abc", ""});
  EXPECT_EQ(g.Cell(0, 0).CellWidth, 3);
  EXPECT_EQ(g.Cell(0, 1).PosInCell, 0);
  EXPECT_EQ(g.Cell(0, 1).CellWidth, 0);
  EXPECT_EQ(g.Cell(0, 2).PosInCell, -1);
  EXPECT_FALSE(g.Cell(0, 2).Selectable);
}

TEST(TextGridColors, RunsOfOneColour) {
  CTextGrid g;
  g.SetGridSize(6, 1);
  Fill(g, {"AB CDE"});
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), text = g.LineTextColor(0);
  g.SetCellColor(0, 0, red);
  g.SetCellColorUse(0, 0, true);
  g.SetCellColor(1, 0, blue);
  g.SetCellColorUse(1, 0, true);
  g.SetCellsColor(3, 0, 2, blue);
  g.SetCellsColorUse(2, 0, 3, true);  // the blank at 2 has its own colour too
  std::vector<std::pair<int, QRgb>> runs;
  for (int start = 0; start < 6;) {
    QRgb color;
    int end = g.TextRun(0, start, 6, color);
    runs.emplace_back(end, color);
    start = end;
  }
  // A, then B, the blank and CD in blue (the blank continues B's run), then E in the row colour.
  std::vector<std::pair<int, QRgb>> expected = {{1, red}, {5, blue}, {6, text}};
  EXPECT_EQ(runs, expected);
}

TEST(TextGridCursor, ClosedCellKeepsTheCursorInside) {
  CTextGrid g;
  g.SetGridSize(6, 2);
  g.SetTemplate("{{4c:2}1n}2");
  Fill(g, {"1234  ", "5678  "});
  FocusAt(g, 3, 0);
  g.DoRight();
  EXPECT_EQ(g.CursorX(), 3);
  g.DoLeft();
  EXPECT_EQ(g.CursorX(), 2);
  g.DoDown();  // up and down do nothing in a closed cell
  EXPECT_EQ(g.CursorY(), 0);
}

TEST(TextGridCursor, RegionCellsWrapAndScrollAtTheEdges) {
  // Four one-column data cells a row; row r shows the data from offset 4 r.
  CTextGrid g;
  g.SetGridSize(4, 2);
  g.SetTemplate("{{1r:0}4n}2");
  Fill(g, {"abcd", "efgh"});
  g.OnPositionToOffset = [](CTextGrid&, int, int& ps, int&) { return ps; };
  g.OnOffsetToPosition = [](CTextGrid&, int ofs, int, int& ps, int&) {
    ps = ofs;
    return ofs < 4;
  };
  int top = 0, lineDowns = 0, lineUps = 0;
  auto show = [&](CTextGrid& grid) {
    for (int r = 0; r < 2; ++r) grid.SetOffsets(r, top + 4 * r);
  };
  g.OnLineDown = [&](CTextGrid& grid) {
    ++lineDowns;
    top += 4;
    show(grid);
  };
  g.OnLineUp = [&](CTextGrid& grid) {
    ++lineUps;
    top -= 4;
    show(grid);
  };
  show(g);
  FocusAt(g, 2, 1);
  g.DoRight();
  EXPECT_EQ(g.CursorX(), 3);
  // The last column of the last row: the owner scrolls a row and the cursor goes to the
  // first column of the new last row.
  g.DoRight();
  EXPECT_EQ(lineDowns, 1);
  EXPECT_EQ(g.CursorX(), 0);
  EXPECT_EQ(g.CursorY(), 1);
  EXPECT_TRUE(g.VisibleCursor());
  // Left from the first column wraps to the end of the row above.
  g.DoLeft();
  EXPECT_EQ(g.CursorX(), 3);
  EXPECT_EQ(g.CursorY(), 0);
  g.DoUp();
  EXPECT_EQ(lineUps, 1);
  EXPECT_EQ(g.CursorY(), 0);
}

TEST(TextGridCursor, OffsetBeyondTheCursorDataHidesIt) {
  CTextGrid g;
  g.SetGridSize(4, 2);
  g.SetTemplate("{{1r:0}4n}2");
  Fill(g, {"abcd", "efgh"});
  g.SetOffsets(0, 0);
  g.SetOffsets(1, 4);
  FocusAt(g, 1, 0);
  g.SetOffsets(0, 100);
  EXPECT_FALSE(g.VisibleCursor());
}

TEST(TextGridCursor, WheelScrollsTwoLinesANotch) {
  CTextGrid g;
  int ups = 0, downs = 0;
  g.OnLineUp = [&](CTextGrid&) { ++ups; };
  g.OnLineDown = [&](CTextGrid&) { ++downs; };
  struct {
    int delta, ups, downs;
  } cases[] = {{-120, 0, 2}, {60, 0, 0}, {240, 3, 0}, {-359, 0, 3}};
  for (auto& c : cases) {
    ups = downs = 0;
    g.Wheel(c.delta);
    EXPECT_EQ(ups, c.ups) << c.delta;
    EXPECT_EQ(downs, c.downs) << c.delta;
  }
}

TEST(TextGridEditing, ClickCommitsOnlyWhenLeavingAClosedCell) {
  CTextGrid g;
  g.SetGridSize(6, 1);
  g.SetTemplate("{{2c:1}2n}1");
  Fill(g, {"12 34 "});
  std::vector<std::string> updates;
  g.OnUpdateCell = [&](CTextGrid&, int, int ps, int, int, std::string& ct) {
    updates.push_back(std::to_string(ps) + ct);
  };
  FocusAt(g, 0, 0);
  char c = 'x';
  g.KeyPress(c);
  EXPECT_EQ(g.Lines()[0], "x2 34 ");
  EXPECT_EQ(g.CursorX(), 1);
  EXPECT_FALSE(g.IsNeedUpdate(0, 0));
  EXPECT_TRUE(g.IsNeedUpdate(3, 0));
  g.ClickAt(0, 0);  // the same cell: no commit
  EXPECT_TRUE(updates.empty());
  Hover(g, 3, 0);
  g.ClickAt(3, 0);
  EXPECT_EQ(updates, std::vector<std::string>{"0x2"});
  EXPECT_EQ(g.CursorX(), 3);
}

TEST(TextGridEditing, EnterCommitsWhatTheOwnerReturns) {
  CTextGrid g;
  g.SetGridSize(5, 1);
  g.SetTemplate("{{2c:1}2n}1");
  Fill(g, {"00 00"});
  std::vector<std::string> calls;
  g.OnBeginUpdate = [&](CTextGrid&) { calls.push_back("begin"); };
  g.OnEndUpdate = [&](CTextGrid&) { calls.push_back("end"); };
  g.OnUpdateCell = [&](CTextGrid&, int, int, int, int, std::string& ct) {
    calls.push_back(ct);
    ct = "ff";  // the owner writes back what it stored
  };
  FocusAt(g, 3, 0);
  for (char c : std::string("AB")) {
    char k = c;
    g.KeyPress(k);
  }
  EXPECT_EQ(g.Lines()[0], "00 AB");
  EXPECT_TRUE(g.KeyDown(CGridKey::gkEnter));
  EXPECT_EQ(calls, (std::vector<std::string>{"begin", "AB", "end"}));
  EXPECT_EQ(g.Lines()[0], "00 ff");
  EXPECT_FALSE(g.Focused());
  EXPECT_FALSE(g.HasBackup());
}

TEST(TextGridEditing, EscapeRestoresAndControlCharactersAreNotWritten) {
  CTextGrid g;
  g.SetGridSize(4, 1);
  g.SetTemplate("{{4:0}1n}1");
  Fill(g, {"abcd"});
  int updates = 0;
  std::string seen;
  g.OnUpdateCell = [&](CTextGrid&, int, int, int, int, std::string&) { ++updates; };
  g.OnKeyPress = [&](CTextGrid&, int, int, int, int, char& c) { seen += c; };
  FocusAt(g, 0, 0);
  for (char c : std::string("xy\bz")) {
    char k = c;
    g.KeyPress(k);
  }
  EXPECT_EQ(seen, "xy\bz");
  EXPECT_EQ(g.Lines()[0], "xyzd");
  g.KeyDown(CGridKey::gkEscape);
  EXPECT_EQ(g.Lines()[0], "abcd");
  EXPECT_FALSE(g.Focused());
  EXPECT_EQ(updates, 0);
}

// ---- the widget ----

namespace {

struct CGridWindow {
  QWidget owner;
  CFlatText* text;
  CGridWindow() {
    owner.resize(400, 200);
    text = new CFlatText(&owner);
    text->SetLoaded(true);
  }
  void Show() {
    text->SetBounds(10, 10, 11 * text->CharWidth + 6, 3 * text->CharHeight + 4);
    // The owner lays the rows out after the window size is known.
    text->Grid().SetGridSize(11, 3);
    text->Grid().SetTemplate("{{4c:1}1{2r:1}2n}3");
    text->Grid().Editable = true;
    {
      CUpdateGuard guard(text->Grid().Lines());
      for (const char* l : {"0000 00 11 ", "0002 22 33 ", "0004 44 55 "}) text->Grid().Lines().Add(l);
    }
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  }
  QPoint CellPoint(int col, int row) const {
    return text->ClientRect().topLeft() + QPoint(1 + col * text->CharWidth + 2, row * text->CharHeight + 2);
  }
};

}  // namespace

TEST(FlatText, TypingCommitsOnEnterAndRestoresOnEscape) {
  CGridWindow w;
  w.Show();
  std::vector<std::string> cells;
  w.text->Grid().OnUpdateCell = [&](CTextGrid&, int rg, int ps, int, int y, std::string& ct) {
    cells.push_back(std::to_string(rg) + std::to_string(ps) + std::to_string(y) + ct);
  };
  QTest::mouseMove(w.text, w.CellPoint(5, 1));
  QTest::mouseClick(w.text, Qt::LeftButton, {}, w.CellPoint(5, 1));
  ASSERT_TRUE(w.text->Grid().Focused());
  EXPECT_EQ(w.text->Grid().CursorX(), 5);
  QTest::keyClicks(w.text, "ab");
  EXPECT_EQ(w.text->Grid().CursorX(), 8);  // past the gap into the next byte
  QTest::keyClick(w.text, Qt::Key_Return);
  EXPECT_FALSE(w.text->Grid().Focused());
  // The region has no separators: the byte cells are items 1 and 2 of region 0.
  EXPECT_EQ(cells, std::vector<std::string>{"011ab"});

  QTest::mouseMove(w.text, w.CellPoint(8, 2));
  QTest::mouseClick(w.text, Qt::LeftButton, {}, w.CellPoint(8, 2));
  ASSERT_TRUE(w.text->Grid().Focused());
  QTest::keyClicks(w.text, "99");
  EXPECT_EQ(w.text->Grid().Lines()[2], "0004 44 99 ");
  QTest::keyClick(w.text, Qt::Key_Escape);
  EXPECT_EQ(w.text->Grid().Lines()[2], "0004 44 55 ");
  EXPECT_EQ(cells.size(), 1u);
}

TEST(FlatText, ArrowKeysAndWheelReachTheModel) {
  CGridWindow w;
  w.Show();
  int downs = 0;
  w.text->Grid().OnLineDown = [&](CTextGrid&) { ++downs; };
  QTest::mouseMove(w.text, w.CellPoint(0, 0));
  QTest::mouseClick(w.text, Qt::LeftButton, {}, w.CellPoint(0, 0));
  ASSERT_TRUE(w.text->Grid().Focused());
  QTest::keyClick(w.text, Qt::Key_Right);
  QTest::keyClick(w.text, Qt::Key_Right);
  EXPECT_EQ(w.text->Grid().CursorX(), 2);
  QWheelEvent wheel(QPointF(5, 5), w.text->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.text, &wheel);
  EXPECT_EQ(downs, 2);
}

TEST(FlatText, PaintsOwnColoursAndTheRowBackground) {
  CGridWindow w;
  w.Show();
  const QRgb red = qRgb(220, 0, 0), back = qRgb(255, 255, 200);
  w.text->Grid().SetLineColor(1, w.text->Grid().LineTextColor(1), back);
  w.text->Grid().SetCellsColor(0, 1, 4, red);
  w.text->Grid().SetCellsColorUse(0, 1, 4, true);
  QImage image = w.text->grab().toImage();
  ASSERT_FALSE(image.isNull());
  auto countColor = [&](QRect r, QRgb color) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) ++n;
    return n;
  };
  const QPoint o = w.text->ClientRect().topLeft();
  const QRect address(o.x() + 1, o.y() + w.text->CharHeight, 4 * w.text->CharWidth, w.text->CharHeight);
  EXPECT_GT(countColor(address, back), 0);
  // Anti-aliased glyph edges blend: look for pixels near the own colour.
  int reddish = 0;
  for (int y = address.top(); y <= address.bottom(); ++y)
    for (int x = address.left(); x <= address.right(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++reddish;
    }
  EXPECT_GT(reddish, 0);
}
