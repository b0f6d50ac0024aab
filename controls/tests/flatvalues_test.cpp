// The value grid's layout and overwrite editing, and the number-system editor's formats,
// key filter and commits.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controls/flatvalues.h"
#include "controls/numsystems.h"
#include "core/formats.h"

using controls::CFlatValues;
using controls::CNumberSystems;
using controls::CNumSystems;
using controls::CValuesModel;
using core::BitsToSyms;
using core::ToSym;

namespace {

// Builds a grid whose labels are two characters wide and values four. For cells = 3 the length
// lists are "2;2;2" and "4;4;4", the labels R0 to R2 and the values 0010 to 0012. The widths hold
// while i stays below 10; R10 would already need three characters. The expected strings in the
// tests below are derived from this numbering, so cell 1 starts as 0011 and cell 4 as 0014.
void FillCells(CValuesModel& m, int cells, int cols, const std::string& seps = "") {
  m.BeginUpdate();
  std::string labels, values;
  for (int i = 0; i < cells; ++i) {
    if (i) {
      labels += ';';
      values += ';';
    }
    labels += '2';
    values += '4';
    char text[16];
    std::snprintf(text, sizeof text, "R%d", i);
    m.Labels().Add(text);
    std::snprintf(text, sizeof text, "00%d", 10 + i);
    m.Values().Add(text);
  }
  m.SetLabelLengths(labels);
  m.SetValueLengths(values);
  m.SetSeparators(seps);
  m.SetCountCols(cols);
  m.EndUpdate();
}

// Points the mouse at a cell's field (character ch) as the widget's hover does.
void HoverCell(CValuesModel& m, int idx, int ch = 0) {
  const QRect r = m.CalcRect(idx);
  QRect found;
  int pos = 0;
  // Four pixels in from the corner lands inside the first character, and each further ch moves one
  // CharWidth to the right. MouseDown in the tests takes no position, so the hot cell and
  // character have to be set here before it is called.
  m.HotIndex = m.GetIdx(QPoint(r.left() + 4 + ch * m.CharWidth, r.top() + 4), &found, &pos);
  m.HotChar = pos;
}

}  // namespace

// CalcRows rounds the row count up, then lowers the column count to what those rows really need.
// Five cells in 4 columns take 2 rows, and 2 rows of 5 cells fill just 3 columns. Ten in 3 take 4
// rows and keep all 3. With no cells there are 0 rows and the column count stays as given.
TEST(ValuesLayout, RowsAndColumns) {
  struct {
    int a, cols, rows, colsAfter;
  } cases[] = {{5, 4, 2, 3}, {7, 1, 7, 1}, {4, 4, 1, 4}, {10, 3, 4, 3}, {9, 4, 3, 3}, {0, 3, 0, 3}};
  for (auto& c : cases) {
    // A copy, because CalcRows writes the reduced column count back into its argument.
    int cols = c.cols;
    EXPECT_EQ(CValuesModel::CalcRows(c.a, cols), c.rows) << c.a << " in " << c.cols;
    EXPECT_EQ(cols, c.colsAfter) << c.a << " in " << c.cols;
  }
  CValuesModel m;
  FillCells(m, 5, 4);
  EXPECT_EQ(m.CountCols(), 3);
  EXPECT_EQ(m.Rows(), 2);
}

TEST(ValuesLayout, SectionsAddColumnsAndLines) {
  CValuesModel m;
  // One column is asked for, but the separator ends it after cell 2, so the seven cells fall into
  // columns 0-2, 3-5 and 6. The longest column gives the 3 rows.
  FillCells(m, 7, 1, "2");
  EXPECT_EQ(m.Rows(), 3);
  ASSERT_EQ(m.ColumnCount(), 3);
  EXPECT_EQ(m.ColumnLast(0), 2);
  EXPECT_EQ(m.ColumnFirst(1), 3);
  EXPECT_EQ(m.ColumnLast(1), 5);
  EXPECT_EQ(m.ColumnFirst(2), 6);
  EXPECT_EQ(m.SectionLines().size(), 1u);
  EXPECT_EQ(m.Height(), 3 * (m.CharHeight + 4));
  // Every field maps back to its cell, and the gaps to none.
  for (int i = 0; i < 7; ++i) {
    const QRect r = m.CalcRect(i);
    EXPECT_EQ(m.GetIdx(r.center(), nullptr, nullptr), i) << i;
    // Same x as the centre, but on the top edge of the rectangle. The hit area is smaller than the
    // rectangle, so this point belongs to no cell.
    EXPECT_EQ(m.GetIdx(QPoint(r.center().x(), r.top()), nullptr, nullptr), -1) << i;
  }
  EXPECT_EQ(m.GetIdx(QPoint(1, 5), nullptr, nullptr), -1);  // a label
}

TEST(ValuesEditing, TypingEscapeAndCommits) {
  CValuesModel m;
  FillCells(m, 4, 1);
  std::vector<std::string> log;
  // Both handlers write to one log, so the test can check the order of calls between them and not
  // just their number.
  m.OnValueUpdate = [&](int idx, std::string& v) { log.push_back("update " + std::to_string(idx) + " " + v); };
  m.OnValueClick = [&](int idx) {
    log.push_back("click " + std::to_string(idx));
    // Returning false refuses the click; cell 3 is the one that may not be edited.
    return idx != 3;
  };
  HoverCell(m, 1, 2);
  m.MouseDown();
  ASSERT_TRUE(m.Focused());
  EXPECT_EQ(m.CaretX(), 2);
  // Cell 1 holds 0011 and the caret starts at column 2. The keys give 00a1, then 00ab, 00ac and
  // 00ad: the text keeps its four characters because typing overwrites instead of inserting.
  for (char c : std::string("abcd")) {
    char k = c;
    m.KeyPress(k);
  }
  EXPECT_EQ(m.Value(1), "00ad");  // the caret stops at the last column, which takes the rest
  EXPECT_EQ(m.CaretX(), 3);
  m.KeyDown(CValuesModel::kEscape);
  EXPECT_EQ(m.Value(1), "0011");
  EXPECT_FALSE(m.Focused());
  // Another cell while editing: the first is committed before the click is offered.
  HoverCell(m, 0);
  m.MouseDown();
  char k = '9';
  m.KeyPress(k);
  HoverCell(m, 2);
  m.MouseDown();
  // There is no update for cell 1, since Escape put its old text back and ended the edit. The 9
  // typed at column 0 of 0010 gives 9010, which is reported before the click on cell 2.
  EXPECT_EQ(log, (std::vector<std::string>{"click 1", "click 0", "update 0 9010", "click 2"}));
  EXPECT_EQ(m.EditIndex(), 2);
  // A refused click leaves the grid without focus.
  HoverCell(m, 3);
  m.MouseDown();
  EXPECT_FALSE(m.Focused());
  EXPECT_EQ(m.EditIndex(), -1);
}

// The same editing through real Qt events. Six cells in 2 columns make 3 rows, and the widget
// takes its size from the model without being told.
TEST(FlatValues, SizesItselfAndEditsWithKeys) {
  QWidget owner;
  owner.resize(400, 300);
  auto* v = new CFlatValues(&owner);
  FillCells(v->Model(), 6, 2);
  EXPECT_EQ(v->Width(), v->Model().Width());
  EXPECT_EQ(v->Height(), 3 * (v->CharHeight + 4));
  owner.show();
  owner.activateWindow();
  // Keyboard focus needs an active window, so the focus checks below would fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  int updates = 0;
  v->Model().OnValueUpdate = [&](int, std::string&) { ++updates; };
  const QRect r = v->Model().CalcRect(4);
  QTest::mouseMove(v, r.center());
  // Four pixels from the left edge puts the caret on the first character, so typing 77 turns 0014
  // into 7714.
  QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
  ASSERT_TRUE(v->hasFocus());
  QTest::keyClicks(v, "77");
  QTest::keyClick(v, Qt::Key_Return);
  EXPECT_FALSE(v->hasFocus());
  EXPECT_EQ(v->Model().Value(4), "7714");
  EXPECT_EQ(updates, 1);
  QSize wide(v->Width() * 3, v->Height());
  // Three times the width of a two-column grid has room for 6 columns, which puts the six cells in
  // one row. Afterwards the size passed in and the widget's own size must agree.
  v->DoSize(wide);
  EXPECT_EQ(v->GetCountCols(), 6);
  EXPECT_EQ(wide, v->size());
}

namespace {

// The member order matters: num is built on a reference to values, so values has to be declared
// first. Beep captures this, so a copied fixture would go on counting in the original.
struct CNumFixture {
  CValuesModel values;
  CNumberSystems num{values};
  int beeps = 0;
  CNumFixture(int bits, const char* systems) {
    num.Beep = [this] { ++beeps; };
    num.SetSystems(systems);
    num.SetBits(bits);
  }
};

}  // namespace

TEST(NumberSystems, ShowsOneValueInEverySystem) {
  // Five systems are listed but the last, a floating format, has no 8-bit form and is left out, so
  // the cell indexes below run from 0 to 3.
  CNumFixture f(8, "2+;10+s;16+;256+;10+f");
  ASSERT_EQ(f.num.ShownCount(), 4);  // no floating form of 8 bits
  EXPECT_EQ(f.values.Labels().GetText("|"), "2|10|16|Str|");
  // These are the lengths of the label texts themselves: 2 has one character, 10 and 16 have two,
  // Str has three.
  EXPECT_EQ(f.values.LabelLengths(), "1;2;2;3");
  EXPECT_EQ(f.values.ValueLengths(), std::to_string(BitsToSyms(8, 2, false, false)) + ";" +
                                         std::to_string(BitsToSyms(8, 10, true, false)) + ";2;1");
  // The number is given in hexadecimal. As a signed byte FF is -1, hence the minus sign looked for
  // in cell 1.
  f.num.SetNumber("FF");
  const uint8_t ff = 0xFF;
  EXPECT_EQ(f.values.Value(0), "11111111");
  EXPECT_EQ(f.values.Value(1), ToSym(&ff, 8, BitsToSyms(8, 10, true, false), 10, true, false));
  EXPECT_EQ(f.values.Value(2), "FF");
  EXPECT_EQ(f.values.Value(3), ToSym(&ff, 8, 1, 256, false, false));
  EXPECT_EQ(f.values.Value(1).find('-') != std::string::npos, true);
  // A switch of the shown systems writes the same value in the new ones.
  f.num.SetSystems("8+;16+");
  EXPECT_EQ(f.values.Value(0), ToSym(&ff, 8, BitsToSyms(8, 8, false, false), 8, false, false));
  EXPECT_EQ(f.values.Value(1), "FF");
}

// DoKeyPress answers through its key argument: 0 means refused, anything else is the character to
// enter, possibly changed, as when a becomes A. In a signed cell position 0 is kept for the sign,
// so a 5 is refused there but taken at position 2.
TEST(NumberSystems, KeysAreCheckedAgainstTheCellsRadix) {
  CNumFixture f(32, "16+;10+s;10+f;256+");
  ASSERT_EQ(f.num.ShownCount(), 4);
  struct {
    int cell, pos;
    char key, expected;
  } cases[] = {
      {0, 0, 'g', 0},     {0, 0, 'a', 'A'}, {0, 3, '7', '7'},                  // hexadecimal
      {1, 0, '5', 0},     {1, 0, '-', '-'}, {1, 2, '5', '5'}, {1, 2, 'a', 0},  // signed decimal
      {3, 0, '#', '#'},                                                        // characters take anything
      {0, 0, '\b', '\b'},                                                      // control characters pass
  };
  for (auto& c : cases) {
    char k = c.key;
    f.num.DoKeyPress(c.cell, c.pos, k);
    EXPECT_EQ(k, c.expected) << c.cell << " " << c.key;
  }
  // One beep for each refused key of the table: g, the 5 in the sign position and the a in the
  // decimal cell.
  EXPECT_EQ(f.beeps, 3);
  // The floating field is a template: digits replace digits, signs replace signs.
  const std::string flt = f.values.Value(2);
  // The positions are searched for in the formatted text, so the test doesn't depend on how many
  // digits the field shows.
  const size_t dot = flt.find('.'), e = flt.find_first_of("eE");
  ASSERT_NE(dot, std::string::npos);
  char k = '5';
  f.num.DoKeyPress(2, int(dot), k);
  EXPECT_EQ(k, 0);
  k = '.';
  f.num.DoKeyPress(2, int(dot), k);
  EXPECT_EQ(k, '.');
  // The exponent is checked where the text has one; a typed E comes out in lower case.
  if (e != std::string::npos) {
    k = 'E';
    f.num.DoKeyPress(2, int(e), k);
    EXPECT_EQ(k, 'e');
  }
}

TEST(NumberSystems, CommitsGoThroughTheOwner) {
  CNumFixture f(16, "16+;10+");
  bool accept = true;
  std::vector<uint8_t> seen;
  f.num.OnChange = [&](const uint8_t* p) {
    // 16 bits are two bytes, low byte first, so 12AB arrives as AB, 12.
    seen.assign(p, p + 2);
    return accept;
  };
  std::string v = "12AB";
  f.num.DoValueUpdate(0, v);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xAB, 0x12}));
  EXPECT_EQ(f.num.Number(), "12AB");
  // Committing the hexadecimal cell also rewrites the decimal one, at the width it already has.
  EXPECT_EQ(f.values.Value(1), ToSym(f.num.Value().data(), 16, int(f.values.Value(1).size()), 10, false, false));
  accept = false;
  v = "FFFF";
  f.num.DoValueUpdate(0, v);
  EXPECT_EQ(v, "12AB");  // refused: the text snaps back
  EXPECT_EQ(f.num.Number(), "12AB");
}

TEST(NumberSystems, OneBitTogglesAndColoursMarkChanges) {
  CNumFixture f(1, "2+;16+");
  f.num.ChangeColor = true;
  // The click returns false, so no edit begins, yet it has already changed the bit: the number is
  // 1 afterwards.
  EXPECT_FALSE(f.num.DoValueClick(0));  // no editing of one bit
  EXPECT_EQ(f.num.Number(), "1");
  EXPECT_EQ(f.values.Value(0), "1");
  // The plain colour is sampled from a 0 set right after a reset. Going from 0 to 1 then turns the
  // cell red, and setting 1 once more turns it back, so the mark lasts for one update.
  f.num.Reset();
  f.num.SetNumber("0");
  const QRgb normal = f.values.ValueColor(0);
  f.num.SetNumber("1");
  EXPECT_EQ(f.values.ValueColor(0), qRgb(255, 0, 0));
  f.num.SetNumber("1");  // the same number again: normal colour
  EXPECT_EQ(f.values.ValueColor(0), normal);
  // With zero bits there is nothing to toggle: the click is refused and the cell shows 0.
  CNumFixture none(0, "16+");
  EXPECT_FALSE(none.num.DoValueClick(0));
  EXPECT_EQ(none.values.Value(0), "0");
}

TEST(NumSystems, TypingIntoACellReformatsTheOthers) {
  QWidget owner;
  owner.resize(300, 200);
  auto* ns = new CNumSystems(&owner);
  ns->SetSystems("16+;2+");
  ns->SetBits(8);
  owner.show();
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  const QRect r = ns->Model().CalcRect(0);
  QTest::mouseMove(ns, r.center());
  QTest::mouseClick(ns, Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
  ASSERT_TRUE(ns->hasFocus());
  // Lower-case input is stored in upper case. Return commits the cell, and A5 appears in the
  // binary one as 1010 followed by 0101.
  QTest::keyClicks(ns, "a5");
  QTest::keyClick(ns, Qt::Key_Return);
  EXPECT_EQ(ns->GetNumber(), "A5");
  EXPECT_EQ(ns->Model().Value(1), "10100101");
}
