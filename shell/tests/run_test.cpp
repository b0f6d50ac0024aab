// Runs in the main window as a user starts them: the example desktops show their programs
// working while they run (the serial terminal, the seven-segment digit, the register
// view), and a run shows what it did at Stop and after Reset.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <future>
#include <string>

#include "debugger/hostdialogs/devicewindow.h"
#include "project/tester/tester.h"
#include "shell/dosconsole.h"
#include "shell/mainform.h"
#include "shell/tests/formfixture.h"
#include "simulators/Cpu8086/console.h"
#include "tools/dev/testsupport/screenshown.h"
#include "views/cellviews.h"
#include "views/otherviews.h"

using controls::CForm;

namespace {

using namespace shelltest;
using testsupport::FullyPainted;
using testsupport::ScreenShown;
using RunTest = shelltest::MainFormFixture;

constexpr int kWaitMs = 30000;  // a bound for a state that a working run reaches at once

// The view of a class in the window whose view names the device.
template <class View>
View* FindView(TMainForm& form, const std::string& device) {
  for (CForm* f : form.ViewWindows())
    for (View* v : f->findChildren<View*>())
      if (v->property("DeviceName").toString().toStdString() == device) return v;
  return nullptr;
}

// The terminal's lines, read through the meta-object system (its class lives in the device
// library).
std::string ListText(const QWidget* list) {
  std::string text;
  for (const QString& line : list->property("Lines").toStringList()) text += line.toStdString() + "\n";
  return text;
}

// The device library's window in a view (the view's pop-up menu is a child widget too).
QWidget* DrawnChild(QWidget* view) {
  for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!qobject_cast<QMenu*>(child)) return child;
  return nullptr;
}

// The screen holds what a full repaint of the widget draws: the program's own updates left
// no part of it stale. Waits (bounded) for the window to show and the repaints to reach the
// screen.
bool ScreenIsCurrent(QWidget* w) {
  w->window()->show();
  return QTest::qWaitForWindowExposed(w->window(), kWaitMs) &&
         QTest::qWaitFor([&] { return ScreenShown(w) == FullyPainted(w); }, kWaitMs);
}

void StopRun(TMainForm& form) {
  form.RunCommand("StopMIClick");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Env.IsRunning(); }, kWaitMs));
}

// The serial echo desktops (8051 and AVR): the greeting reaches the terminal as soon as
// Run is pressed, and keys typed into the terminal come back from the program.
TEST_F(RunTest, SerialEchoGreetsInTheTerminalAndEchoesTypedKeys) {
  const struct {
    const char* Desktop;
    const char* Greeting;
  } cases[] = {{"serial8051.TKD", "Hello from the 8051! Type and the keys come back.\n"},
               {"serial_avr.TKD", "Hello from the AVR! Type and the keys come back.\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Desktop);
    Open(c.Desktop);
    auto* term = FindView<CCustomView>(*Form, "term");
    ASSERT_NE(term, nullptr);
    auto* list = term->findChild<QWidget*>("ListBox1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ListText(list), "");
    Form->RunCommand("RunMIClick");
    const std::string greeting = std::string(c.Greeting) + "> ";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListText(list) == greeting + "\n"; }, kWaitMs)) << ListText(list);
    EXPECT_TRUE(Form->Env.IsRunning());  // the program waits for a key
    // One key at a time, as a person types (the terminal holds one byte for the program);
    // Enter starts a new line with a new prompt.
    std::string shown = greeting;
    const struct {
      int Key;
      const char* Echo;
    } keys[] = {{'o', "o"}, {'k', "k"}, {Qt::Key_Return, "\n> "}, {Qt::Key_Escape, ""}, {'x', "x"}};
    for (const auto& k : keys) {
      if (k.Key == Qt::Key_Return || k.Key == Qt::Key_Escape)
        QTest::keyClick(list, Qt::Key(k.Key));
      else
        QTest::keyClick(list, char(k.Key));
      shown += k.Echo;
      // Escape gives the program nothing: the next key's echo shows it kept nothing back.
      if (!*k.Echo) continue;
      const std::string expected = shown + (shown.back() == '\n' ? "" : "\n");
      ASSERT_TRUE(QTest::qWaitFor([&] { return ListText(list) == expected; }, kWaitMs)) << ListText(list);
    }
    EXPECT_TRUE(ScreenIsCurrent(list));
    StopRun(*Form);
    EXPECT_EQ(ListText(list), greeting + "ok\n> x\n");
    EXPECT_TRUE(ScreenIsCurrent(list));
  }
}

// The counter desktop's digit follows the port while the program runs, drawn at a size
// that can be read.
TEST_F(RunTest, CounterDigitChangesDuringTheRun) {
  Open("counter8051.TKD");
  auto* digit = FindView<CCustomView>(*Form, "Indicator");
  ASSERT_NE(digit, nullptr);
  QWidget* drawn = DrawnChild(digit);
  ASSERT_NE(drawn, nullptr);
  EXPECT_GE(drawn->height(), 60);
  EXPECT_GE(drawn->width(), 40);
  ASSERT_TRUE(ScreenIsCurrent(drawn));
  const QImage before = ScreenShown(drawn);
  Form->RunCommand("RunMIClick");
  // Two different pictures on the screen while the run goes on: the digit is drawn during
  // the run.
  QImage first;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        first = ScreenShown(drawn);
        return first != before;
      },
      kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ScreenShown(drawn) != first; }, kWaitMs));
  EXPECT_TRUE(Form->Env.IsRunning());
  StopRun(*Form);
  EXPECT_TRUE(ScreenIsCurrent(drawn));
}

// The display desktop: both LCDs show the program's text and picture on the screen once Run
// is pressed, while the program still runs (a refresh serves many bytes written since the
// last), the graphic one at the two screen pixels a dot its desktop gives it, so that it
// reads.
TEST_F(RunTest, DisplayDesktopDrawsBothScreensOnRun) {
  Open("display8051.TKD");
  const char* const names[] = {"lcd1", "lcd2"};
  QWidget* drawn[2] = {};
  QImage before[2];
  for (int i = 0; i < 2; ++i) {
    auto* view = FindView<CCustomView>(*Form, names[i]);
    ASSERT_NE(view, nullptr) << names[i];
    drawn[i] = DrawnChild(view);
    ASSERT_NE(drawn[i], nullptr) << names[i];
    ASSERT_TRUE(ScreenIsCurrent(drawn[i])) << names[i];
    before[i] = ScreenShown(drawn[i]);
  }
  EXPECT_GE(drawn[0]->width(), 256);
  EXPECT_GE(drawn[0]->height(), 128);
  Form->RunCommand("RunMIClick");
  // The program draws once and then loops: the whole picture reaches the screen during the run.
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const QImage shown = ScreenShown(drawn[i]);
          return shown != before[i] && shown == FullyPainted(drawn[i]);
        },
        kWaitMs))
        << names[i];
  EXPECT_TRUE(Form->Env.IsRunning());
  StopRun(*Form);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(ScreenIsCurrent(drawn[i])) << names[i];
}

// The LED bar of a plain-C library is drawn while the program runs in the window, not only
// at Stop: the refresh takes the library's frame with the run paused.
TEST_F(RunTest, LibraryWindowIsDrawnDuringTheRun) {
  Open("ledpanel8051.TKD");
  CDeviceWindowWidget* bar = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* window = qobject_cast<CDeviceWindowWidget*>(w)) bar = window;
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(ScreenIsCurrent(bar));
  const QImage before = ScreenShown(bar);
  Form->RunCommand("RunMIClick");
  QImage first;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        first = ScreenShown(bar);
        return first != before;
      },
      kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ScreenShown(bar) != first; }, kWaitMs));
  EXPECT_TRUE(Form->Env.IsRunning());
  StopRun(*Form);
  EXPECT_TRUE(ScreenIsCurrent(bar));
}

// The register view follows a run at its refresh pace, not only at Stop.
TEST_F(RunTest, RegisterViewRefreshesDuringTheRun) {
  Open("counter8051.TKD");
  auto* regs = FindView<CRegView>(*Form, "cpu");
  ASSERT_NE(regs, nullptr);
  auto shown = [&] {
    std::string text;
    for (const views::CCell& c : regs->Model().Cells) text += c.Label + "=" + c.Value + " ";
    return text;
  };
  const std::string before = shown();
  Form->RunCommand("RunMIClick");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != before; }, kWaitMs));
  // And again: the view goes on following the program.
  const std::string later = shown();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != later; }, kWaitMs));
  EXPECT_TRUE(Form->Env.IsRunning());
  StopRun(*Form);
}

// The 8086's DOS console in the window: output shows as the program writes it, a typed
// line (with its corrections) is what the program's read gets, and a stop ends a read that
// waits.
TEST_F(RunTest, DosConsoleWindowShowsOutputAndHandsTypedLines) {
  std::unique_ptr<cpu8086::ConsoleProvider> console = MakeWindowConsole();
  ASSERT_TRUE(console->Open("Console Cpu8086"));
  console->Write("Name? ", 6);
  QPlainTextEdit* window = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "DosConsole" && w->isVisible()) window = qobject_cast<QPlainTextEdit*>(w);
        return window && window->toPlainText() == "Name? ";
      },
      kWaitMs));
  EXPECT_EQ(window->windowTitle(), "Console Cpu8086");
  char buffer[16] = {};
  auto read = std::async(std::launch::async, [&] { return console->ReadLine(buffer, sizeof buffer); });
  QTest::keyClicks(window, "Tx");
  QTest::keyClick(window, Qt::Key_Backspace);
  QTest::keyClicks(window, "om");
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kWaitMs));
  EXPECT_EQ(read.get(), 4);
  EXPECT_EQ(std::string(buffer, 4), "Tom\n");
  EXPECT_EQ(window->toPlainText(), "Name? Tom\n");
  // A stop while the program waits for a line: the read gives up.
  auto waiting = std::async(std::launch::async, [&] { return console->ReadLine(buffer, sizeof buffer); });
  console->Cancel();
  EXPECT_EQ(waiting.get(), -1);
  console->Resume();
  console->Close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kWaitMs));
  console.reset();
}

}  // namespace
