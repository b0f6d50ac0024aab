// The device views offscreen, parented to a plain host window through the contract.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/flatinit.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/monitor.h"
#include "devices/standard/ports.h"
#include "devices/standard/sdindicators.h"
#include "devices/standard/terminal.h"
#include "devices/standard/tests/views/viewhost.h"
#include "tools/dev/testsupport/screenshown.h"

using controls::ControlsContext;

namespace {

using namespace bptest;

// ---- view base

TEST(ViewBase, EmptySettingsGiveOneEmptyLine) {
  CDeviceRef<bp::CMonitor> m(new bp::CMonitor("M"));
  m->SetConfig(nullptr);
  CViewHost host;
  ASSERT_TRUE(host.Open(m.D, ""));
  // The one line is the picture's, which is there even when no picture is set.
  EXPECT_EQ(host.Win()->Config(), std::vector<std::string>{""});
  EXPECT_EQ(host.Win()->Picture(), nullptr);
  host.View->View->GetConfig();
  // The size counts the closing zero, so an empty text has size 1.
  EXPECT_EQ(host.View->ConfigSize, 1);
  EXPECT_STREQ(host.View->ConfigText, "");
}

TEST(ViewBase, PictureSetsTheSizeAndIsLoadedOnce) {
  CTempDir dir;
  QImage picture(50, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.File("back.png"))));
  CDeviceRef<bp::CMonitor> m(new bp::CMonitor("M"));
  m->SetConfig("A");
  CViewHost host;
  // The first line names the picture and the register lines follow. The text is already in the
  // form the view writes, closing line break included, so it can be compared whole with the saved
  // settings further down.
  const std::string text = dir.File("back.png") + "\r\n+unsigned A\r\n";
  ASSERT_TRUE(host.Open(m.D, text.c_str()));
  bp::CViewWindow* w = host.Win();
  ASSERT_NE(w->Picture(), nullptr);
  EXPECT_EQ(w->PictureLoads(), 1);
  host.View->View->SetConfig(text.c_str());
  EXPECT_EQ(w->PictureLoads(), 1);  // the same name is not loaded again
  // Whatever size the host proposes, the view answers the picture's, unless the host
  // changes it in SizeChanging.
  SIZE s{200, 100};
  // SetSize answers through its argument: the proposed 200 by 100 is overwritten with the size the
  // view settled on.
  host.View->View->SetSize(&s);
  EXPECT_EQ(s.cx, 50);
  EXPECT_EQ(s.cy, 30);
  // The callback changes only the width, so the answer is 60 by 30: the height still comes from
  // the picture, and the host's change reaches the caller of SetSize.
  host.Sizes.Change = [](SIZE* size) { size->cx = 60; };
  s = {200, 100};
  host.View->View->SetSize(&s);
  EXPECT_EQ(s.cx, 60);
  EXPECT_EQ(s.cy, 30);
  EXPECT_EQ(host.Config(), text);
  // The picture lies behind every label.
  EXPECT_EQ(w->children().indexOf(w->Picture()) < w->children().indexOf(w->findChild<bp::CFreeLabel*>()), true);
}

TEST(ViewBase, APictureThatCannotBeLoadedIsDroppedButRemembered) {
  CDeviceRef<bp::CMonitor> m(new bp::CMonitor("M"));
  m->SetConfig(nullptr);
  CViewHost host;
  ASSERT_TRUE(host.Open(m.D, "/no/such/picture.bmp"));
  EXPECT_EQ(host.Win()->Picture(), nullptr);
  // The counter also counts a load that failed. It stays at 1 after the same name is set again, so
  // a missing file is not tried on every SetConfig.
  EXPECT_EQ(host.Win()->PictureLoads(), 1);
  host.View->View->SetConfig("/no/such/picture.bmp");
  EXPECT_EQ(host.Win()->PictureLoads(), 1);
  EXPECT_EQ(host.Config(), "/no/such/picture.bmp\r\n");
}

TEST(ViewBase, UnknownViewTypesFail) {
  CDeviceRef<bp::CMonitor> m(new bp::CMonitor("M"));
  CDeviceRef<bp::CKeyboard> k(new bp::CKeyboard("K"));
  CDeviceRef<bp::CSDIndicators> sd(new bp::CSDIndicators("S"));
  CDeviceRef<bp::CTerminal> t(new bp::CTerminal("T"));
  QWidget parent;
  for (win::IDeviceViews* d : std::initializer_list<win::IDeviceViews*>{m.D, k.D, sd.D, t.D}) {
    // A marker that is never dereferenced. It shows that a failing CreateView leaves the caller's
    // pointer as it was instead of setting it to null.
    win::CDeviceViewData* view = reinterpret_cast<win::CDeviceViewData*>(1);
    // View type names are case sensitive: the host opens "Standart" with a capital, and the same
    // word in lower case is refused by all four devices.
    EXPECT_EQ(d->CreateView("standart", &parent, &view), E_FAIL);
    EXPECT_EQ(view, reinterpret_cast<win::CDeviceViewData*>(1));
  }
}

// ---- indicator panel

struct Panel : ::testing::Test {
  // Declared before Host and so destroyed after it: the host releases the view while the device
  // still exists. The other fixtures and the single tests keep the same order.
  CDeviceRef<bp::CMonitor> M{new bp::CMonitor("M")};
  CViewHost Host;
  bp::CPanelWindow* W = nullptr;
  // The ASSERT macros need a function that returns void, so the window reaches the tests through
  // W.
  void Open(const char* device, const char* view) {
    M->SetConfig(device);
    ASSERT_TRUE(Host.Open(M.D, view));
    W = Host.Win<bp::CPanelWindow>();
    ASSERT_NE(W, nullptr);
  }
  // The index counts the labels shown. A register whose line is hidden has no entry, so the index
  // can differ from the register's place in the device.
  QString Caption(std::size_t i) const { return W->Indicators()[i].Label->Caption(); }
};

TEST_F(Panel, NewPanelGetsOneDefaultLinePerRegister) {
  Open("A\r\nBus[16]", nullptr);
  // The settings open with the empty picture line. A default line is visible and unsigned, and its
  // black colour and (0, 0) place are not written.
  EXPECT_EQ(Host.Config(), "\r\n+unsigned A\r\n+unsigned Bus\r\n");
  ASSERT_EQ(W->Indicators().size(), 2u);
  for (const auto& i : W->Indicators()) {
    EXPECT_EQ(i.Label->pos(), QPoint(0, 0));
    EXPECT_EQ(i.Label->Caption(), "0");
  }
  // Lines follow the registers' order; a line of no register goes.
  Host.View->View->SetConfig("\r\n+signed Bus (8, 4)\r\n+unsigned Old\r\n+unsigned A : clRed");
  EXPECT_EQ(Host.Config(), "\r\n+unsigned A : clRed\r\n+signed Bus (8, 4)\r\n");
  EXPECT_EQ(W->Indicators()[1].Label->pos(), QPoint(8, 4));
  EXPECT_EQ(W->Indicators()[0].Label->TextColor(), QColor(Qt::red));
}

TEST_F(Panel, HiddenLineKeepsItsRegisterWithoutALabel) {
  Open("A\r\nBus[16]", "\r\n+unsigned A\r\n-signed Bus (10, 20)");
  ASSERT_EQ(W->Indicators().size(), 1u);
  EXPECT_EQ(W->Indicators()[0].Name, "A");
  // The hidden line is saved with its sign and place, so they are still there when the register is
  // shown again.
  EXPECT_EQ(Host.Config(), "\r\n+unsigned A\r\n-signed Bus (10, 20)\r\n");
}

TEST_F(Panel, ValuesShowSignedOrUnsignedAndUnchangedOnesAreNotRewritten) {
  Open("B[8]\r\nU[8]\r\nL[32]", "\r\n+signed B\r\n+unsigned U\r\n+signed L");
  // The registers form a linked list in the order of the device settings: B, then U, then L.
  dev::CResourceData* r = M->Data.Pins;
  Byte(r) = 0xFF;
  Byte(r->Next) = 0xFF;
  // Only the top bit of the 32 is set, which is the smallest signed value. It catches a display
  // that loses the sign or overflows while negating.
  bp::WriteStorage(r->Next->Next->ReadValue, 4, 0x80000000u);
  Host.View->View->Update(1);
  EXPECT_EQ(Caption(0), "-1");
  EXPECT_EQ(Caption(1), "255");
  EXPECT_EQ(Caption(2), "-2147483648");
  // An unchanged value leaves the label alone, even if someone else wrote it.
  W->Indicators()[1].Label->SetCaption("x");
  Host.View->View->Update(1);
  EXPECT_EQ(Caption(1), "x");
}

TEST_F(Panel, ShiftDragSnapsToTheGrid) {
  Open("A", nullptr);
  // The grid lies in a context shared by the controls, not in the panel, so a test that depends on
  // the grid sets it itself.
  ControlsContext().GridWidth = 4;
  ControlsContext().GridHeight = 4;
  bp::CFreeLabel* label = W->Indicators()[0].Label;
  const QSize size = label->size();
  // The global position is worked out from where the label is at the moment of the call. A release
  // reports no button as held, as Qt does for a real one.
  auto send = [&](QEvent::Type type, QPoint local, Qt::KeyboardModifiers mods) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(label->mapToGlobal(local)), Qt::LeftButton, buttons, mods);
    QApplication::sendEvent(label, &e);
  };
  // Without shift a press is a plain click: nothing moves.
  send(QEvent::MouseButtonPress, {1, 1}, Qt::NoModifier);
  send(QEvent::MouseMove, {9, 12}, Qt::NoModifier);
  send(QEvent::MouseButtonRelease, {9, 12}, Qt::NoModifier);
  EXPECT_EQ(label->pos(), QPoint(0, 0));
  // With shift held every place it comes to is on the grid, and the size stays.
  send(QEvent::MouseButtonPress, {1, 1}, Qt::ShiftModifier);
  for (QPoint to : {QPoint(3, 2), QPoint(8, 11), QPoint(14, 23)}) {
    // The label moves during the drag, so a fixed local point would drift with it. The sum cancels
    // the label's own position and puts the mouse at the point "to" in the parent's coordinates.
    const QPoint global = label->mapToGlobal(QPoint(1, 1)) + (to - label->pos() - QPoint(1, 1));
    QMouseEvent e(QEvent::MouseMove, QPointF(label->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                  Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(label, &e);
    EXPECT_EQ(label->x() % 4, 0);
    EXPECT_EQ(label->y() % 4, 0);
    EXPECT_EQ(label->size(), size);
  }
  send(QEvent::MouseButtonRelease, {1, 1}, Qt::ShiftModifier);
  // From the press at (1, 1) to the last target (14, 23) the mouse went (13, 22), which rounds
  // down to the grid place (12, 20).
  EXPECT_EQ(label->pos(), QPoint(12, 20));
  // The new place reaches the saved settings.
  EXPECT_EQ(Host.Config(), "\r\n+unsigned A (12, 20)\r\n");
}

TEST_F(Panel, FollowsRebuiltRegistersUntilTheHostRecreatesIt) {
  Open("A", "\r\n+unsigned A (4, 8)");
  // Only the device is configured anew. The view is not told, and must notice the new register
  // list at its next update.
  M->SetConfig("A\r\nB[8]");
  Byte(M->Data.Pins->Next) = 7;
  Host.View->View->Update(1);
  ASSERT_EQ(W->Indicators().size(), 2u);
  EXPECT_EQ(Caption(1), "7");
  // The rebuild keeps A's place from the old settings and gives B a default line.
  EXPECT_EQ(Host.Config(), "\r\n+unsigned A (4, 8)\r\n+unsigned B\r\n");
}

TEST_F(Panel, LabelWidensToItsCaption) {
  Open("A[8]", "\r\n+signed A");
  bp::CFreeLabel* label = W->Indicators()[0].Label;
  const int narrow = label->width();
  // Stored as the byte 133, which the signed line shows as 133 - 256 = -123.
  Byte(M->Data.Pins) = static_cast<std::uint8_t>(-123);
  Host.View->View->Update(1);
  EXPECT_EQ(label->Caption(), "-123");
  EXPECT_EQ(label->width(), QFontMetrics(label->font()).horizontalAdvance("-123"));
  EXPECT_GT(label->width(), narrow);
}

TEST(PortsView, ShowsInputOutputAndCounters) {
  CDeviceRef<bp::CPorts> p(new bp::CPorts("P"));
  // The process id keeps test runs going on at the same time from using the same name. The view's
  // settings line must carry the same name to match the register.
  const std::string name = "TarlinViewTest" + std::to_string(getpid());
  ASSERT_EQ(p->SetConfig((name + "[4]").c_str()), S_OK);
  p->PowerOn();
  CViewHost host;
  const std::string view = "\r\n+signed " + name;
  ASSERT_TRUE(host.Open(p.D, view.c_str()));
  auto* w = host.Win<bp::CPanelWindow>();
  host.View->View->Update(1);
  ASSERT_EQ(w->Indicators().size(), 1u);
  EXPECT_EQ(w->Indicators()[0].Label->Caption().toStdString(), "-1\\0 [0\\0]");
}

// ---- seven segments

struct Segments : ::testing::Test {
  CDeviceRef<bp::CSDIndicators> D{new bp::CSDIndicators("S")};
  CHost Callbacks;
  CViewHost Host;
  bp::CSDWindow* W = nullptr;
  void Open(const char* device) {
    Callbacks.Attach(D->Data);
    ASSERT_EQ(D->SetConfig(device), S_OK);
    ASSERT_TRUE(Host.Open(D.D, ""));
    W = Host.Win<bp::CSDWindow>();
    ASSERT_NE(W, nullptr);
  }
  // The program writes cells through the host, which then asks for an update.
  void Write(unsigned index, std::initializer_list<std::uint8_t> bytes) {
    // The bytes go straight into the device's storage, which by itself tells the device nothing.
    // The AfterWrite call that follows reports the first index and the count, and from these the
    // device keeps its changed range.
    auto* cells = static_cast<std::uint8_t*>(D->Data.Pins->WriteValue);
    unsigned i = index;
    for (std::uint8_t b : bytes) cells[i++] = b;
    D->Data.Pins->AfterWrite->AfterWrite(index, unsigned(bytes.size()));
  }
  // Right and Bottom lie just past the segment, hence the - 1: Left 4 and Right 12 cover columns 4
  // to 11 and give column 7.
  static QPoint Centre(const bp::CSegmentRect& r) { return {(r.Left + r.Right - 1) / 2, (r.Top + r.Bottom - 1) / 2}; }
};

TEST_F(Segments, ZeroLightsSegmentsAToF) {
  Open("1\r\nSD");
  // A digit takes 18 columns and one more is added for the whole row: 1 + 18 = 19 here, and 1 + 4
  // * 18 = 73 for four digits.
  EXPECT_EQ(W->Image().size(), QSize(19, 28));
  EXPECT_EQ(Host.Config(), "\r\n8\r\n2\r\n1\r\nclLime\r\nclBlack\r\n");
  // 0x3F has bits 0 to 5 set. Bit s lights segment s, so segments 0 to 5 are lime and 6 and 7 stay
  // in the background colour.
  Write(0, {0x3F});
  Host.View->View->Update(1);
  const bp::CSegmentGeometry g;
  const QImage screen = W->grab().toImage();
  for (int s = 0; s < 8; ++s) {
    const QColor want = s < 6 ? QColor(0, 255, 0) : QColor(0, 0, 0);
    const QPoint p = Centre(g.Segment(0, s));
    EXPECT_EQ(QColor(W->Image().pixel(p)), want) << "segment " << s;
    EXPECT_EQ(QColor(screen.pixel(p)), want) << "segment " << s << " on the screen";
  }
  // Between the segments stays the background.
  EXPECT_EQ(QColor(W->Image().pixel(0, 0)), QColor(0, 0, 0));
}

TEST_F(Segments, CellValuesLightTheirSegments) {
  Open("4\r\nSD");
  EXPECT_EQ(W->Image().size(), QSize(73, 28));
  // The four values cover two neighbouring segments (bits 1 and 2), bit 7 alone, nothing, and
  // everything. The loop below checks each bit against its own segment, so a lit segment in the
  // wrong digit fails too.
  Write(0, {0x06, 0x80, 0x00, 0xFF});
  Host.View->View->Update(0);
  const bp::CSegmentGeometry g;
  const std::uint8_t cells[] = {0x06, 0x80, 0x00, 0xFF};
  for (int k = 0; k < 4; ++k)
    for (int s = 0; s < 8; ++s)
      EXPECT_EQ(QColor(W->Image().pixel(Centre(g.Segment(k, s)))) == QColor(0, 255, 0), bool((cells[k] >> s) & 1))
          << "digit " << k << " segment " << s;
}

TEST_F(Segments, OneWrittenCellRepaintsOnlyItsDigit) {
  Open("4\r\nSD");
  Host.View->View->Update(0);
  // Paint digit 0 behind the device's back: a partial update must not redraw it.
  auto* cells = static_cast<std::uint8_t*>(D->Data.Pins->WriteValue);
  // Stored without AfterWrite, so the changed range does not include digit 0.
  cells[0] = 0xFF;
  Write(2, {0x08});
  EXPECT_EQ(D->FirstChanged, 2);
  EXPECT_EQ(D->LastChanged, 2);
  // Update(1) draws only the changed range, so digit 0 stays dark although its cell holds 0xFF.
  // Update(0) further down draws every digit and brings it out.
  Host.View->View->Update(1);
  EXPECT_EQ(W->DrawnFirst, 2);
  EXPECT_EQ(W->DrawnLast, 2);
  const bp::CSegmentGeometry g;
  EXPECT_EQ(QColor(W->Image().pixel(Centre(g.Segment(2, 3)))), QColor(0, 255, 0));
  EXPECT_EQ(QColor(W->Image().pixel(Centre(g.Segment(0, 0)))), QColor(0, 0, 0));
  Host.View->View->Update(0);
  EXPECT_EQ(QColor(W->Image().pixel(Centre(g.Segment(0, 0)))), QColor(0, 255, 0));
}

// A host that refreshes at its own pace (a run in the window) leaves an update waiting
// while the program writes on: the one refresh then draws every digit written since the
// last, and the screen shows them.
TEST_F(Segments, DigitsWrittenBetweenTwoRefreshesAreAllDrawn) {
  Open("4\r\nSD");
  Host.View->View->Update(0);
  // Painting to the screen goes through the event loop, so the check is repeated for up to five
  // seconds. Waiting here also keeps this first paint from being mistaken for the later one.
  QTRY_COMPARE_WITH_TIMEOUT(testsupport::ScreenShown(W), testsupport::FullyPainted(W), 5000);
  D->Data.UpdateFlags = 1;  // an update is waiting: the host draws later
  Write(0, {0x3F});
  Write(3, {0x06});
  // The writes come out of order on purpose. Digit 1 lies inside the range 0 to 3 already reached
  // and must not shrink it; a range holding only the last write would lose digits 0 and 3.
  Write(1, {0x5B});
  EXPECT_EQ(D->FirstChanged, 0);
  EXPECT_EQ(D->LastChanged, 3);
  Host.View->View->Update(1);
  D->Data.UpdateFlags = 0;
  const bp::CSegmentGeometry g;
  QTRY_COMPARE_WITH_TIMEOUT(testsupport::ScreenShown(W), testsupport::FullyPainted(W), 5000);
  const QImage screen = testsupport::ScreenShown(W);
  // Each pair is a digit and a segment its value lights: bit 0 of 0x3F, bit 1 of 0x06 and bit 6 of
  // 0x5B.
  for (auto [k, s] : {std::pair{0, 0}, {3, 1}, {1, 6}})
    EXPECT_EQ(QColor(screen.pixel(Centre(g.Segment(k, s)))), QColor(0, 255, 0)) << "digit " << k;
  // Once drawn, the next write starts a new range.
  Write(2, {0x01});
  // Had the drawn range been kept, it would still read 0 to 3 here.
  EXPECT_EQ(D->FirstChanged, 2);
  EXPECT_EQ(D->LastChanged, 2);
}

// ---- terminal

TEST(TerminalView, ShowsWhatTheProgramSentAndSendsWhatIsTyped) {
  CDeviceRef<bp::CTerminal> t(new bp::CTerminal("T"));
  ASSERT_EQ(t->SetConfig(nullptr), S_OK);
  CHost callbacks;
  callbacks.Attach(t->Data);
  t->PowerOn();
  CViewHost host;
  ASSERT_TRUE(host.Open(t.D, ""));
  auto* w = host.Win<bp::CTerminalWindow>();
  ASSERT_NE(w, nullptr);
  for (std::uint8_t c : std::initializer_list<std::uint8_t>{'H', 'i', 13, 10, '!'}) {
    // The flag is cleared before each byte, then the byte is stored and AfterWrite reports it,
    // which is how the terminal learns of a byte sent.
    Byte(t->TI) = 0;
    Byte(t->SBUF) = c;
    t->SBUF->AfterWrite->AfterWrite(0, 0);
  }
  host.View->View->Update(2);
  // The pair 13, 10 ends one line and does not add an empty one, so five bytes make two rows.
  ASSERT_EQ(w->List()->Count(), 2);
  EXPECT_EQ(w->List()->Text(0), "Hi");
  EXPECT_EQ(w->List()->Text(1), "!");
  EXPECT_EQ(w->List()->CurrentRow(), 1);
  host.View->View->Update(2);  // an update without news shows nothing twice
  EXPECT_EQ(w->List()->Text(1), "!");

  auto read = [&] {
    // 0xEE is put in first, so a BeforeRead that supplies nothing shows up as 0xEE and not as a
    // byte left over from before.
    Byte(t->SBUF) = 0xEE;
    t->SBUF->BeforeRead->BeforeRead(0, 0);
    return int(Byte(t->SBUF));
  };
  QTest::keyClick(w->List(), Qt::Key_X, Qt::NoModifier);
  EXPECT_EQ(Byte(t->RI), 1);
  EXPECT_EQ(read(), 'x');
  QTest::keyClick(w->List(), Qt::Key_Return);
  // Return reaches the program as 10, not 13.
  EXPECT_EQ(read(), 10);
  // Keys that are no input change nothing and do not move the list.
  Byte(t->RI) = 0;
  QTest::keyClick(w->List(), Qt::Key_Up);
  EXPECT_EQ(Byte(t->RI), 0);
  EXPECT_EQ(w->List()->CurrentRow(), 1);
}

// ---- keyboard

struct KeyboardView : ::testing::Test {
  CDeviceRef<bp::CKeyboard> K{new bp::CKeyboard("K")};
  CHost Callbacks;
  CViewHost Host;
  bp::CKeyboardWindow* W = nullptr;
  void Open(const char* buttons, const char* view) {
    Callbacks.Attach(K->Data);
    ASSERT_EQ(K->SetConfig(buttons), S_OK);
    ASSERT_TRUE(Host.Open(K.D, view));
    W = Host.Win<bp::CKeyboardWindow>();
    ASSERT_NE(W, nullptr);
  }
  // Asks the device, not the view, so a press counts only once it has gone through. The index
  // counts all the device's buttons, hidden ones included, while the window's Buttons() holds only
  // those shown.
  bool Pressed(std::size_t i) const { return K->States()[i].Pressed; }
  std::int32_t Scan() const { return std::int32_t(bp::ReadStorage(K->ScanCode->ReadValue, 4)); }
};

TEST_F(KeyboardView, NewViewGetsDefaultLines) {
  Open("A(1, 0)\r\nB(2, 0)", "");
  // Six lines come before the buttons: the picture, whether the hot key field is shown, and the
  // field's left, top, width and height.
  EXPECT_EQ(Host.Config(), "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+A(, false)\r\n+B(, false)\r\n");
  ASSERT_EQ(W->Buttons().size(), 2u);
  for (const auto& b : W->Buttons()) EXPECT_EQ(b.Control->geometry(), QRect(0, 0, 24, 24));
  EXPECT_EQ(W->HotKeyField(), nullptr);
}

TEST_F(KeyboardView, HotKeyPressesItsButtonWhenTheViewHasFocus) {
  Open("A(7, 3)\r\nB(2, 0)", "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+A(Ctrl+A, true) (16, 8)\r\n+B(, false)");
  ASSERT_EQ(W->Buttons().size(), 2u);
  EXPECT_EQ(W->Buttons()[0].Control->geometry(), QRect(16, 8, 24, 24));
  EXPECT_TRUE(W->Buttons()[0].Control->isCheckable());
  QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(W, &down);
  EXPECT_TRUE(Pressed(0));
  EXPECT_EQ(Byte(K->ButtonBit(0)), 1);
  // The two numbers in A(7, 3) are the scan codes for down and up: 7 while the button is held, 3
  // after it is let go.
  EXPECT_EQ(Scan(), 7);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(W, &up);
  // A is a trigger button, yet it comes up with the key. Latching until a second click is tested
  // with the mouse only.
  EXPECT_FALSE(Pressed(0));
  EXPECT_EQ(Scan(), 3);
  // A key bound to no button presses nothing.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
  QApplication::sendEvent(W, &other);
  EXPECT_FALSE(Pressed(0));
  EXPECT_FALSE(Pressed(1));
}

// Records the keys that reach the host's window.
struct CKeySpy : QObject {
  std::vector<int> Keys;
  // Returning false lets the event go on to the window, so the spy only watches.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) Keys.push_back(static_cast<QKeyEvent*>(e)->key());
    return false;
  }
};

TEST_F(KeyboardView, KeysBoundToNoButtonGoOnToTheHostWindow) {
  Open("A(1, 0)", "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+A(Ctrl+A, false)");
  CKeySpy spy;
  Host.Window.installEventFilter(&spy);
  QKeyEvent bound(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  // A bound key is used up by the view. An unbound one is left unaccepted, and Qt then passes it
  // to the parent, where the spy sees it.
  QApplication::sendEvent(W, &bound);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
  QApplication::sendEvent(W, &other);
  EXPECT_EQ(spy.Keys, std::vector<int>{Qt::Key_F7});
  // The buttons leave the keys to the view (a focused button would click on Space).
  EXPECT_EQ(W->Buttons()[0].Control->focusPolicy(), Qt::NoFocus);
}

TEST_F(KeyboardView, HotKeyFieldPressesAndReleases) {
  Open("A(5, 0)", "\r\ntrue\r\n40\r\n0\r\n60\r\n22\r\n+A(Ctrl+A, false)");
  ASSERT_NE(W->HotKeyField(), nullptr);
  EXPECT_EQ(W->HotKeyField()->geometry(), QRect(40, 0, 60, 22));
  QTest::keyPress(W->HotKeyField(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(Pressed(0));
  EXPECT_EQ(Scan(), 5);
  QTest::keyRelease(W->HotKeyField(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(Pressed(0));
  // The field moved with shift held reports its new place.
  W->HotKeyField()->move(48, 12);
  // The place is read from the field when the settings are asked for, so a plain move() is enough
  // to change the saved lines.
  EXPECT_EQ(Host.Config(), "\r\ntrue\r\n48\r\n12\r\n60\r\n22\r\n+A(Ctrl+A, false)\r\n");
}

TEST_F(KeyboardView, MouseButtonsMomentaryAndTrigger) {
  Open("M(1, 0)\r\nT(2, 0)", "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+M(, false)\r\n+T(, true) (30, 0)");
  bp::CFreeButton* momentary = W->Buttons()[0].Control;
  bp::CFreeButton* trigger = W->Buttons()[1].Control;
  // Opening the view may already have caused notifications, so the press is measured against the
  // count at this point.
  const int notifications = int(Callbacks.Write.Calls.size());
  QTest::mousePress(momentary, Qt::LeftButton);
  EXPECT_TRUE(Pressed(0));
  EXPECT_EQ(int(Callbacks.Write.Calls.size()), notifications + 3);  // bit, scan code, key
  QTest::mouseRelease(momentary, Qt::LeftButton);
  EXPECT_FALSE(Pressed(0));
  // A trigger button latches on the first click and comes up on the second.
  QTest::mouseClick(trigger, Qt::LeftButton);
  EXPECT_TRUE(Pressed(1));
  EXPECT_TRUE(trigger->isChecked());
  QTest::mouseClick(trigger, Qt::LeftButton);
  EXPECT_FALSE(Pressed(1));
  EXPECT_FALSE(trigger->isChecked());
  // The right mouse button neither presses nor releases.
  QTest::mouseClick(momentary, Qt::RightButton);
  EXPECT_FALSE(Pressed(0));
}

TEST_F(KeyboardView, HiddenButtonCannotBePressed) {
  Open("A(1, 0)\r\nB(2, 0)", "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+A(, false)\r\n-B(Ctrl+B, false)");
  ASSERT_EQ(W->Buttons().size(), 1u);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
  QApplication::sendEvent(W, &down);
  // B is still button 1 of the device although the window has no control for it. Its hot key stays
  // in the saved line but does nothing while the line is hidden.
  EXPECT_FALSE(Pressed(1));
  EXPECT_EQ(Host.Config(), "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+A(, false)\r\n-B(Ctrl+B, false)\r\n");
}

TEST_F(KeyboardView, ShiftDragMovesAndSizesButtonsOnTheGrid) {
  Open("A(1, 0)", "");
  ControlsContext().GridWidth = 4;
  ControlsContext().GridHeight = 4;
  bp::CFreeButton* b = W->Buttons()[0].Control;
  // The local point stays the same while the global one changes, so the drag has to be followed by
  // the global position. The button moves under the mouse, and local points would shift with it.
  auto send = [&](QEvent::Type type, QPoint local, QPoint global) {
    QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(b, &e);
  };
  const QPoint g0 = b->mapToGlobal(QPoint(5, 5));
  send(QEvent::MouseButtonPress, {5, 5}, g0);
  send(QEvent::MouseMove, {5, 5}, g0 + QPoint(10, 7));
  send(QEvent::MouseButtonRelease, {5, 5}, g0 + QPoint(10, 7));
  // The mouse went (10, 7), which rounds down to (8, 4) on the grid of 4.
  EXPECT_EQ(b->geometry(), QRect(8, 4, 24, 24));
  EXPECT_FALSE(Pressed(0));  // arranging is no press
  // The lower right corner sizes the button in grid steps.
  const QPoint c0 = b->mapToGlobal(QPoint(22, 22));
  send(QEvent::MouseButtonPress, {22, 22}, c0);
  send(QEvent::MouseMove, {22, 22}, c0 + QPoint(7, 3));
  send(QEvent::MouseButtonRelease, {22, 22}, c0 + QPoint(7, 3));
  // The width becomes 24 + 7 = 31 and rounds down to 28. The height, 24 + 3 = 27, falls back to
  // 24, and the place does not change.
  EXPECT_EQ(b->geometry(), QRect(8, 4, 28, 24));
  EXPECT_EQ(Host.Config(), "\r\nfalse\r\n0\r\n0\r\n24\r\n24\r\n+A(, false) (8, 4) <28, 24>\r\n");
}

}  // namespace
