/*
 * Exercises the flat controls and their helpers: text fitting and frames, button strips, check box
 * and edit, menus, hints, wheel redirection, scrolling by whole lines, mouse tracking and
 * published mouse-up events. Child controls are made with new and belong to a QWidget on the
 * stack, which deletes them when the test ends. Some results arrive only through the event loop,
 * so tests call processEvents before they look at them. The hot control and the point hint are
 * shared by the whole program, and the tests that set them also clear them. The moc file included
 * at the end serves the Q_OBJECT class declared here.
 */
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>

#include "controls/drawsupport.h"
#include "controls/flatcontrols.h"
#include "controls/flatlistbox.h"
#include "controls/flatvalues.h"
#include "controls/hintsupport.h"
#include "controls/menus.h"
#include "controls/scrolledcontrol.h"
#include "controls/textgrid.h"
#include "gui/mousehook.h"

using controls::ApplicationActive;
using core::CStringList;
using core::CStrings;
using core::CUpdateGuard;
using controls::operator<<;
using controls::operator>>;
using controls::CConnectPos;
using controls::CFlatButtons;
using controls::CFlatCheckBox;
using controls::CFlatEdit;
using controls::CFlatScrollBar;
using controls::CFlatSunken;
using controls::CHintWidthInfo;
using controls::CMainMenu;
using controls::ConnectPoint;
using controls::CScrolledControl;
using controls::DrawFlatFrame;
using controls::DrawSunkenFrame;
using controls::FlatControlCount;
using controls::GetHintValue;
using controls::GetHintWidthInfo;
using controls::HideHint;
using controls::HotFlatControl;
using controls::LeaveFlatControls;
using controls::MenuI;
using controls::MenuS;
using controls::PointHintControl;
using controls::PointHintRect;
using controls::PopupM;
using controls::ShortenText;
using controls::ShowHintInPoint;
using controls::WrapText;

using gui::CCanvas;
using gui::CWidget;

namespace {

// A font whose every character is as wide as the next: widths are multiples of one.
QFontMetrics Fixed() {
  QFont f("Monospace");
  // The style hint lets Qt choose another typewriter font when none is named Monospace; the cut
  // positions in the tests rely on equal character widths.
  f.setStyleHint(QFont::TypeWriter);
  f.setPixelSize(12);
  return QFontMetrics(f);
}

}  // namespace

TEST(Drawing, WrapText) {
  QFontMetrics fm = Fixed();
  struct {
    const char* text;
    const char* room;  // the line width is the width of this text
    const char* expected;
  } cases[] = {
      {"short", "short text", "short"},               // fits: unchanged, no line break
      {"one two three", "one two", "one two|three"},  // broken at blanks, the blank dropped
      {"xxxxxxxxxx", "xxxx", "xxxx|xxxx|xx"},         // a long word is cut at the fit count
      {"xxxx xxxx", "xxxx", "xxxx|xxxx"},             // a blank right at the cut is dropped
      {"", "xxxx", ""},
  };
  // The room is measured with the same font as the text and | stands for the line break, so the
  // cases hold whatever the character width is: with room for four, ten letters come out as 4, 4
  // and 2.
  for (auto& c : cases)
    EXPECT_EQ(WrapText(fm, c.text, fm.horizontalAdvance(c.room), "|").toStdString(), c.expected) << c.text;
  // No room at all gives an empty text, unlike the room of one pixel below, which still puts a
  // character on each line.
  EXPECT_EQ(WrapText(fm, "abc", 0, "|").toStdString(), "");
  // Not even one character fits: one character a line, and the routine ends.
  EXPECT_EQ(WrapText(fm, "abc", 1, "|").toStdString(), "a|b|c");
  // A leading blank is dropped and gets no line of its own, even when nothing fits.
  EXPECT_EQ(WrapText(fm, " a", 1, "|").toStdString(), "a");
}

TEST(Drawing, ShortenText) {
  QFontMetrics fm = Fixed();
  EXPECT_EQ(ShortenText(fm, "Registers", fm.horizontalAdvance("Registers")), "Registers");
  // Room for seven characters: three go to the dots, which leaves four for the text.
  EXPECT_EQ(ShortenText(fm, "Registers", fm.horizontalAdvance("Regi...")), "Regi...");
  // Room for two characters cannot hold the three dots, so nothing is shown at all, as with a
  // negative width.
  EXPECT_EQ(ShortenText(fm, "Registers", fm.horizontalAdvance("..")), "");
  EXPECT_EQ(ShortenText(fm, "Registers", -1), "");
}

TEST(Drawing, FramesShrinkTheRectangleByOne) {
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter p(&image);
  CCanvas canvas(p);
  QRect r(0, 0, 10, 10);
  // Both frames change the rectangle passed in: one pixel goes on each side, so 10 by 10 at 0
  // becomes 8 by 8 at 1, the room left inside the frame.
  DrawSunkenFrame(canvas, r);
  EXPECT_EQ(r, QRect(1, 1, 8, 8));
  r = QRect(0, 0, 10, 10);
  DrawFlatFrame(canvas, r);
  EXPECT_EQ(r, QRect(1, 1, 8, 8));
}

TEST(FlatButtons, SeparatorLayout) {
  QWidget owner;
  auto* strip = new CFlatButtons(&owner);
  strip->SetButtonsCount(4);
  strip->SetButtonsWidth(20);
  strip->SetButtonsHeight(18);
  strip->SetSeparators("2");
  strip->SetImages(std::vector<QIcon>(4));
  // Buttons 0 to 2 take 3 * 20 = 60 pixels and the separator stands there. It takes 6 pixels, so
  // button 3 starts at 66 and the strip ends at 66 + 20 = 86.
  EXPECT_EQ(strip->Separator(0)->x(), 60);
  EXPECT_EQ(strip->Button(3)->x(), 66);
  EXPECT_EQ(strip->width(), 86);
  // Too few images: nothing moves.
  strip->SetFirstIndex(1);
  // Four buttons beginning with image 1 would need five images, and there are four.
  EXPECT_EQ(strip->Button(3)->x(), 66);
  strip->SetFirstIndex(0);
  int clicked = -1;
  strip->ButtonClicked = [&](CFlatButtons*, int index) { clicked = index; };
  strip->Button(2)->click();
  EXPECT_EQ(clicked, 2);
}

// Hints reach the buttons' tooltips however they are set: through the property, by changing
// the list in place as a language file does, or before the buttons exist.
TEST(FlatButtons, HintsBecomeTooltips) {
  QWidget owner;
  auto* strip = new CFlatButtons(&owner);
  CStringList early;
  early.AddStrings(std::vector<std::string>{"early"});
  strip->SetButtonsHints(&early);
  strip->SetButtonsCount(3);
  strip->SetImages(std::vector<QIcon>(3));
  EXPECT_EQ(strip->Button(0)->toolTip(), "early");
  // Fewer hints than buttons leave the remaining tooltips empty.
  EXPECT_EQ(strip->Button(1)->toolTip(), "");

  CStringList hints;
  hints.AddStrings(std::vector<std::string>{"New", "Open"});
  strip->SetButtonsHints(&hints);
  EXPECT_EQ(strip->Button(0)->toolTip(), "New");
  EXPECT_EQ(strip->Button(1)->toolTip(), "Open");

  CStrings* own = strip->GetButtonsHints();
  {
    // The list is emptied and refilled inside the guard's block; the tooltips are compared only
    // after the guard has gone.
    CUpdateGuard update(*own);
    own->Clear();
    for (const char* s : {"Neu", "Offnen", "Sichern"}) own->Add(s);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(strip->Button(i)->toolTip().toStdString(), own->Get(i)) << i;
}

TEST(FlatButtons, StylesMakeGroups) {
  QWidget owner;
  auto* strip = new CFlatButtons(&owner);
  strip->SetButtonsCount(3);
  strip->SetButtonsWidth(20);
  strip->SetButtonsHeight(18);
  strip->SetImages(std::vector<QIcon>(3));
  // The first entry is empty, so button 0 stays a plain button. 1+ and 1- put buttons 1 and 2 into
  // one group, and the sign sets the AllowAllUp property of each: true for +, false for -.
  strip->SetButtonsStyles(";1+,1-,");
  EXPECT_FALSE(strip->Button(0)->isCheckable());
  EXPECT_TRUE(strip->Button(1)->isCheckable());
  EXPECT_TRUE(strip->Button(1)->property("AllowAllUp").toBool());
  EXPECT_FALSE(strip->Button(2)->property("AllowAllUp").toBool());
  strip->Button(1)->click();
  // Pressing one button of a group releases the other one.
  strip->Button(2)->click();
  EXPECT_FALSE(strip->Button(1)->isChecked());
  EXPECT_TRUE(strip->Button(2)->isChecked());
}

TEST(FlatCheckBox, FontShrinksToFitButNotBelowTheBound) {
  QWidget owner;
  owner.show();
  auto* box = new CFlatCheckBox(&owner);
  box->show();
  box->resize(40, 24);
  box->SetTrueStr("On");
  box->SetFalseStr("Off");
  // Both short texts fit into 40 pixels, so the fitted font must still be above the smallest one.
  const int fitted = box->font().pixelSize();
  EXPECT_GT(fitted, CFlatCheckBox::MinFontPixels);
  // Far too narrow for the texts: the loop stops at the smallest font.
  box->resize(7, 24);  // a client width of 3
  box->SetFalseStr("A very long text that never fits");
  EXPECT_EQ(box->font().pixelSize(), CFlatCheckBox::MinFontPixels);
  // Two pixels wide: nothing is measured, the font stays.
  box->resize(40, 24);
  // Read again after widening, so that a refit caused by the width of 40 is not taken for one at
  // the width of 2.
  const int before = box->font().pixelSize();
  box->resize(2, 24);
  EXPECT_EQ(box->font().pixelSize(), before);
}

TEST(FlatCheckBox, SettingTheSameValueStillReports) {
  QWidget owner;
  auto* box = new CFlatCheckBox(&owner);
  int changes = 0;
  box->Changed = [&](CFlatCheckBox*, bool) { ++changes; };
  box->SetChecked(true);
  // The value does not change here, yet the call has to report it again.
  box->SetChecked(true);
  EXPECT_EQ(changes, 2);
  owner.show();
  box->show();
  box->resize(40, 20);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 10));
  // The click turns the value from true to false and makes the third report.
  EXPECT_FALSE(box->GetChecked());
  EXPECT_EQ(changes, 3);
}

TEST(FlatSunken, SafeVisibleIsAppliedLater) {
  QWidget owner;
  owner.show();
  auto* box = new CFlatCheckBox(&owner);
  box->show();
  int reports = 0;
  box->VisibleChanged = [&](CFlatSunken*, bool visible) {
    ++reports;
    EXPECT_FALSE(visible);
  };
  box->SetSafeVisible(true);  // already so: nothing is posted
  QApplication::processEvents();
  EXPECT_EQ(reports, 0);
  box->SetSafeVisible(false);
  // The call only posts the change: the box is still visible right after it, and the event loop
  // hides it with a single report.
  EXPECT_TRUE(box->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(reports, 1);
}

TEST(FlatEdit, DoubleClickHandsTheFocusOn) {
  QWidget owner;
  // A plain QWidget accepts no focus by default; with this policy the owner can receive the focus
  // that the edit gives up.
  owner.setFocusPolicy(Qt::StrongFocus);
  auto* edit = new CFlatEdit(&owner);
  owner.show();
  owner.activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(edit->hasFocus());
  bool rightUp = false;
  // The callback is set only after the double click, so the flag can come only from the right
  // click that follows.
  edit->RightMouseUp = [&](CFlatEdit*, const QPoint&) { rightUp = true; };
  QTest::mouseClick(edit, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_TRUE(rightUp);
}

TEST(Menus, BuildersChainAndOwnTheirItems) {
  QWidget owner;
  QMenu* menu = PopupM(&owner, true);
  EXPECT_EQ(menu->objectName(), "PopupMenu");
  // Made without an owner; adding it with << makes the menu its parent, as checked below.
  QAction* a = MenuI(nullptr, "&Open", "Ctrl+O", nullptr);
  *menu << a << MenuS(&owner) << MenuI(nullptr, "Close", "", &owner);
  EXPECT_EQ(a->parent(), menu);
  EXPECT_EQ(a->shortcut(), QKeySequence("Ctrl+O"));
  // >> puts an action in front, where << appends it.
  QAction* first = MenuI(nullptr, "First", "", nullptr);
  *menu >> first;
  // Open, the separator and Close, with First in front of them: the separator has moved from place
  // 1 to place 2.
  ASSERT_EQ(menu->actions().size(), 4);
  EXPECT_EQ(menu->actions().front(), first);
  EXPECT_TRUE(menu->actions()[2]->isSeparator());
  // A separator is a line alone: a text beside it would show.
  EXPECT_EQ(menu->actions()[2]->text(), "");
}

TEST(Menus, HiddenMainMenu) {
  QWidget window;
  auto* bar = new CMainMenu(&window);
  window.show();
  // Showing the window does not bring up its main menu; that takes SetVisible(true).
  EXPECT_FALSE(bar->isVisible());
  bar->SetVisible(true);
  EXPECT_TRUE(bar->isVisible());
  bar->SetVisible(false);
  EXPECT_FALSE(bar->isVisible());
}

TEST(Hints, ValueInSeveralRadices) {
  CHintWidthInfo info;
  // 32 bits take 8 hexadecimal digits, or 4 characters.
  GetHintWidthInfo(32, &info);
  EXPECT_EQ(info.hex, 8);
  EXPECT_EQ(info.chr, 4);
  float value = 1.5f;
  uint8_t data[4];
  std::memcpy(data, &value, 4);
  // 0x3F sets the six lowest bits, one for each form that is looked for below.
  std::string text = GetHintValue(data, info, 0x3F, false);
  // flt comes before hex although its mask bit is higher.
  size_t dec = text.find("dec: "), sgn = text.find("sgn: "), flt = text.find("flt: "), hex = text.find("hex: "),
         str = text.find("str: "), bin = text.find("bin: ");
  ASSERT_NE(bin, std::string::npos) << text;
  EXPECT_TRUE(dec < sgn && sgn < flt && flt < hex && hex < str && str < bin) << text;
  // In single precision 1.5 has sign 0, exponent 127 (7F) and the top fraction bit set, which
  // makes 3FC00000.
  EXPECT_NE(text.find("hex: 3FC00000"), std::string::npos) << text;
  // Six forms with a line break between neighbours make five breaks, with none after the last.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  // The last argument puts the forms on one line, parted by a comma and a blank.
  std::string one = GetHintValue(data, info, 4 | 1, true);
  EXPECT_EQ(one.find('\n'), std::string::npos);
  EXPECT_NE(one.find(", hex: "), std::string::npos) << one;
}

TEST(Hints, ConnectPoint) {
  // Both corners are inside, so the rectangle is 20 by 20. The right side connects at x = 10 + 20
  // = 30 and the bottom at y = 20 + 20 = 40, one past the last pixel.
  QRect r(QPoint(10, 20), QPoint(29, 39));
  QPoint p(1, 2);
  // cpNone leaves the point as the caller set it.
  ConnectPoint(r, CConnectPos::cpNone, &p);
  EXPECT_EQ(p, QPoint(1, 2));
  ConnectPoint(r, CConnectPos::cpLeftTop, &p);
  EXPECT_EQ(p, QPoint(10, 20));
  ConnectPoint(r, CConnectPos::cpRightTop, &p);
  EXPECT_EQ(p, QPoint(30, 20));
  ConnectPoint(r, CConnectPos::cpLeftBottom, &p);
  EXPECT_EQ(p, QPoint(10, 40));
}

TEST(Hints, PointHintIsForgottenOnlyByItsControl) {
  QWidget a, b;
  a.resize(50, 50);
  ShowHintInPoint(&a, QPoint(5, 5), QRect(0, 0, 100, 10), "value");
  EXPECT_EQ(PointHintControl(), &a);
  // The rectangle of 100 by 10 is cut to the control, which is only 50 wide.
  EXPECT_EQ(PointHintRect(), QRect(0, 0, 50, 10));
  // The hint belongs to a, so hiding it for b must change nothing.
  HideHint(&b);
  EXPECT_EQ(PointHintControl(), &a);
  HideHint(&a);
  EXPECT_EQ(PointHintControl(), nullptr);
  EXPECT_TRUE(a.toolTip().isEmpty());
}

TEST(Wheel, GoesToTheWidgetUnderThePointer) {
  class CWheelCounter : public QWidget {
   public:
    using QWidget::QWidget;
    int Wheels = 0;

   protected:
    void wheelEvent(QWheelEvent* e) override {
      ++Wheels;
      e->accept();
    }
  };
  QWidget window;
  window.resize(200, 100);
  auto* focused = new CWheelCounter(&window);
  focused->setGeometry(0, 0, 100, 100);
  auto* under = new CWheelCounter(&window);
  under->setGeometry(100, 0, 100, 100);
  window.show();
  QApplication::processEvents();
  QPoint global = under->mapToGlobal(QPoint(50, 50));
  // The expected result depends on finding the widget at this point; where the platform cannot do
  // that, the test is skipped.
  if (QApplication::widgetAt(global) != under) GTEST_SKIP() << "the platform cannot find widgets at a point";
  // Sent to the focused widget, turned over the other one.
  QWheelEvent e(QPointF(50, 50), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(focused, &e);
  // The event must be taken away from its receiver, not merely copied: one widget counts none and
  // the other exactly one.
  EXPECT_EQ(focused->Wheels, 0);
  EXPECT_EQ(under->Wheels, 1);
}

TEST(Wheel, AScrollAreaScrollsThroughItsOwnScrollBar) {
  // The list's viewport hands the wheel on to the list's scroll bar, away from the
  // pointer; the redirection must let it arrive there instead of sending it back.
  QWidget window;
  window.resize(200, 100);
  auto* list = new QListWidget(&window);
  list->setGeometry(0, 0, 200, 100);
  // 200 rows in a height of 100 leave plenty to scroll.
  for (int i = 0; i < 200; ++i) list->addItem(QString::number(i));
  window.show();
  QApplication::processEvents();
  const QPoint global = list->viewport()->mapToGlobal(QPoint(50, 50));
  if (QApplication::widgetAt(global) != list->viewport()) GTEST_SKIP() << "the platform cannot find widgets at a point";
  // A negative delta turns the wheel towards the user, which scrolls down, so the bar must leave
  // its starting value of 0.
  QWheelEvent e(QPointF(50, 50), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &e);
  EXPECT_GT(list->verticalScrollBar()->value(), 0);
}

namespace {
// A scrolled control with lines of 16 pixels. Its inner widget has a margin of 3 above and below,
// so a height that fits is a multiple of 16 plus 6.
class CLines : public CScrolledControl {
 public:
  explicit CLines(QWidget* owner) : CScrolledControl(owner) {
    auto* inner = new CWidget();
    inner->SetNonClient(QMargins(0, 3, 0, 3));
    SetInner(inner);
  }
  int GetAlignHeight() const override { return 16; }
  // The whole lines that fit between the two margins, for example (38 - 6) / 16 = 2.
  int GetPageSize() const override { return (Height() - 6) / 16; }
};
}  // namespace

TEST(ScrolledControl, HeightSnapsToWholeLines) {
  QWidget owner;
  auto* lines = new CLines(&owner);
  struct {
    int height, expected;
  } cases[] = {{46, 38}, {16, 22}, {6, 22}, {70, 70}};  // inner client 40 -> 32, 10 -> 16, 0 -> 16, 64 -> 64
  // Heights go down to whole lines but not below one: 46 - 6 = 40 holds two lines, so 32 + 6 = 38,
  // while 16 and 6 both end at one line, 16 + 6 = 22.
  for (auto& c : cases) {
    lines->SetBounds(0, 0, 100, c.height);
    EXPECT_EQ(lines->Height(), c.expected) << c.height;
    EXPECT_EQ(lines->Inner()->height(), c.expected);
  }
  lines->SetLinesCount(3);
  EXPECT_EQ(lines->Height(), 3 * 16 + 6);
  // Ten lines are more than the three that fit, so the scroll bar is needed.
  lines->DoOpenCountChanged(10);
  QApplication::processEvents();  // the bar shows itself when the event loop runs
  EXPECT_FALSE(lines->Bar()->isHidden());
  EXPECT_EQ(lines->Bar()->width(), CFlatScrollBar::BarWidth());
  // The bar takes its width from the inner widget; together they still fill the 100 pixels.
  EXPECT_EQ(lines->Inner()->width() + lines->Bar()->width(), 100);
  lines->DoTopItemChanged(4);
  EXPECT_EQ(lines->Bar()->GetOffset(), 4);
}

TEST(Tracking, HotControlLeaves) {
  QWidget owner;
  owner.resize(200, 100);
  auto* a = new CFlatCheckBox(&owner);
  auto* b = new CFlatCheckBox(&owner);
  a->setGeometry(0, 0, 50, 20);
  b->setGeometry(100, 0, 50, 20);
  owner.show();
  owner.activateWindow();
  // Activation arrives through the event loop, so it has to run before the check that follows.
  QApplication::processEvents();
  ASSERT_TRUE(ApplicationActive());
  EXPECT_TRUE(a->DoMouseEnter(5, 5));
  EXPECT_EQ(HotFlatControl(), a);
  EXPECT_TRUE(a->MouseInside);
  // Entering another control makes the first one leave.
  EXPECT_TRUE(b->DoMouseEnter(5, 5));
  EXPECT_FALSE(a->MouseInside);
  EXPECT_EQ(HotFlatControl(), b);
  // A mouse message far away: the hot control leaves.
  QTest::mouseMove(&owner, QPoint(190, 90));
  EXPECT_FALSE(b->MouseInside);
  EXPECT_EQ(HotFlatControl(), nullptr);
  // No control is hot any more, so this call finds nothing to leave.
  LeaveFlatControls();
  // The count is compared with its value just before the deletion, since other flat controls, b
  // among them, are still alive.
  int before = FlatControlCount();
  delete a;
  EXPECT_EQ(FlatControlCount(), before - 1);
}

TEST(FlatSunken, ArrowKeysOfChildrenComeToTheControl) {
  // Records the keys that reach the control itself.
  class CKeys : public CFlatSunken {
   public:
    using CFlatSunken::CFlatSunken;
    std::vector<int> Keys;

   protected:
    void keyPressEvent(QKeyEvent* e) override { Keys.push_back(e->key()); }
  };
  QWidget owner;
  auto* control = new CKeys(&owner);
  auto* child = new QLineEdit(control);
  owner.show();
  QTest::keyClick(child, Qt::Key_Left);
  EXPECT_TRUE(control->Keys.empty());  // ArrowKeys off: the child keeps its keys
  control->ArrowKeys = true;
  // With ArrowKeys on, Down goes to the control, while the letter is still typed into the line
  // edit.
  QTest::keyClick(child, Qt::Key_Down);
  QTest::keyClick(child, Qt::Key_A);
  EXPECT_EQ(control->Keys, (std::vector<int>{Qt::Key_Down}));
  EXPECT_EQ(child->text(), "a");
}

// Receives published mouse-up events: (sender, button, modifiers, x, y).
class CMouseUpSink : public QObject {
  Q_OBJECT
 public:
  // Writes a call as one line, such as "controls::CFlatText 1 67108864 5,6" for a left click with
  // Ctrl held; a null sender is written as a question mark.
  Q_INVOKABLE void Up(QObject* sender, Qt::MouseButton button, int shift, int x, int y) {
    Calls.push_back(std::string(sender ? sender->metaObject()->className() : "?") + " " + std::to_string(int(button)) +
                    " " + std::to_string(int(shift)) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> Calls;
};

// The check box, the value grid, the text grid and the list box publish OnMouseUp, bound by
// name; the list box's is its text grid's, which sends it. Unbound, a release calls nothing.
TEST(FlatControls, PublishedMouseUpReachesTheBoundMethod) {
  QWidget owner;
  owner.resize(400, 300);
  owner.show();
  auto* list = new controls::CFlatListBox(&owner);
  list->SetGridSize(8, 4);
  const struct {
    QWidget* control;
    QWidget* clicked;
    const char* sender;
  } kCases[] = {
      {new CFlatCheckBox(&owner), nullptr, "controls::CFlatCheckBox"},
      {new controls::CFlatValues(&owner), nullptr, "controls::CFlatValues"},
      {new controls::CFlatText(&owner), nullptr, "controls::CFlatText"},
      {list, list->Text(), "controls::CFlatText"},
  };
  for (const auto& c : kCases) {
    c.control->resize(60, 30);
    c.control->show();
    // The list box is clicked on its inner text grid although the property is set on the list box
    // itself; the other controls are clicked directly.
    QWidget* target = c.clicked ? c.clicked : c.control;
    CMouseUpSink sink;
    // Nothing is bound yet, so this click must pass without a call; the comparison below expects
    // only the second one.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 6));
    ASSERT_TRUE(c.control->setProperty("OnMouseUp", QVariant::fromValue(core::BindMethod(&sink, "Up")))) << c.sender;
    QTest::mouseClick(target, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 6));
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{std::string(c.sender) + " 1 " +
                                                    std::to_string(int(Qt::ControlModifier)) + " 5,6"}))
        << c.sender;
    EXPECT_EQ(c.control->property("OnMouseUp").value<core::CMethodRef>(), core::BindMethod(&sink, "Up")) << c.sender;
    // The sink dies at the end of this pass while the control lives on in its owner, so the method
    // is unbound first.
    ASSERT_TRUE(c.control->setProperty("OnMouseUp", QVariant::fromValue(core::CMethodRef{})));
  }
}

#include "controls_test.moc"
