/*
 * Tests the start and shutdown sequence of the controls, the system object that logs exceptions
 * and calls activation listeners, and the form helpers for caching, alignment and size correction.
 * The tests share process-wide state: the application and controls contexts, the log file name,
 * the listener list and the dialog cache. They expect the startup to have run already, and the
 * first test shuts everything down and starts it again, so later tests find a live system object.
 * Tests that change the log name, add listeners or fill the cache undo this before they end.
 */
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "controls/flatcontrols.h"
#include "controls/flatstartup.h"
#include "controls/forms.h"
#include "core/components/language.h"
#include "core/logsupport.h"
#include "gui/mousehook.h"

using controls::AddOnActivate;
using controls::AlignSizes;
using controls::AlignToCurrentGrid;
using controls::CachedForm;
using controls::CachedFormCount;
using controls::CFlatCheckBox;
using controls::CFlatMetrics;
using controls::CForm;
using controls::ControlsContext;
using controls::DeleteForms;
using controls::ExceptionLogLine;
using controls::FlatMetrics;
using controls::FlatShutdown;
using controls::FlatStarted;
using controls::FlatStartup;
using controls::FlatStartupSteps;
using controls::RemoveOnActivate;
using core::AppContext;
using core::GetLogFileName;
using core::IsComponentClassRegistered;
using core::SetLogFileName;

using gui::MouseHookCount;

namespace {

// Binary mode keeps the "\r\n" line ends that the log test looks for. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A type of its own in the unnamed namespace, so the log test can check that the thrown type's
// full name is written and not just its base class.
struct CLoggedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

TEST(Startup, RunsInOrderAndShutsDownInReverse) {
  ASSERT_TRUE(FlatStarted());
  FlatShutdown();
  EXPECT_FALSE(FlatStarted());
  EXPECT_EQ(AppContext().GlobalLanguage, nullptr);
  EXPECT_EQ(ControlsContext().FlatSystemObject, nullptr);
  EXPECT_EQ(MouseHookCount(), 0);  // the wheel filter went with the shutdown
  const std::vector<std::string> down = {"~wheel", "~forms", "~system object", "~language", "~libraries"};
  std::vector<std::string> steps = FlatStartupSteps();
  // Guards the iterator arithmetic below, which would step before the beginning of a shorter list.
  ASSERT_GE(steps.size(), down.size());
  // Compares just the tail, because the steps of the earlier startup may still stand in front of
  // it.
  EXPECT_EQ(std::vector<std::string>(steps.end() - down.size(), steps.end()), down);

  FlatStartup();
  FlatStartup();  // once only
  const std::vector<std::string> up = {"metrics", "classes", "language", "paths",  "system object",
                                       "log",     "wheel",   "grid",     "formats"};
  // The whole list is compared, which shows two things: the new startup dropped the old steps, and
  // the second call added none.
  EXPECT_EQ(FlatStartupSteps(), up);
  ASSERT_NE(AppContext().GlobalLanguage, nullptr);
  ASSERT_NE(ControlsContext().FlatSystemObject, nullptr);
  EXPECT_EQ(ControlsContext().FlatSystemObject->objectName(), "FlatSystemObject");
  EXPECT_EQ(MouseHookCount(), 1);
  EXPECT_EQ(ControlsContext().GridWidth, 4);
  EXPECT_EQ(ControlsContext().GridHeight, 4);
  EXPECT_EQ(ControlsContext().FlatSystemObject->MessageCaption.Get(1), "Error");
  EXPECT_EQ(ControlsContext().FlatSystemObject->MessageCaption.Get(4), "Confirmation");
  EXPECT_TRUE(IsComponentClassRegistered("CFlatToolWindow"));
  EXPECT_GT(FlatMetrics().CaptionTextHeight, 4);
}

TEST(Startup, KeyboardRateOfZeroGivesAUsableRepeatInterval) {
  CFlatMetrics m;
  // Zero cannot be used as a divisor and yields 33. Otherwise the interval is 1000 / rate: 25
  // gives 40, and 5000 would give 0 but is raised to 1.
  m.KeyboardRate = 0;
  EXPECT_EQ(m.RepeatInterval(), 33);
  m.KeyboardRate = 25;
  EXPECT_EQ(m.RepeatInterval(), 40);
  m.KeyboardRate = 5000;
  EXPECT_EQ(m.RepeatInterval(), 1);
}

TEST(SystemObject, ExceptionLogLine) {
  QWidget owner;
  auto* box = new CFlatCheckBox(&owner);
  box->setObjectName("Box1");
  std::runtime_error plain("bad value");
  EXPECT_EQ(ExceptionLogLine(box, plain, nullptr, 0),
            "CFlatCheckBox \"Box1\" throw std::runtime_error with \"bad value\"");
  EXPECT_EQ(ExceptionLogLine(box, plain, "grid.cpp", 42),
            "CFlatCheckBox \"Box1\" throw std::runtime_error with \"bad value\" in grid.cpp(42)");
  // A line number without a file still adds the location, with an empty name before the brackets.
  // It is left out when the file is null and the line is 0.
  EXPECT_EQ(ExceptionLogLine(box, plain, nullptr, 7),
            "CFlatCheckBox \"Box1\" throw std::runtime_error with \"bad value\" in (7)");
  // Without a sender both class and object name are missing, so the text begins with the blank
  // before "throw".
  EXPECT_EQ(ExceptionLogLine(nullptr, plain, nullptr, 0), " throw std::runtime_error with \"bad value\"");
}

TEST(SystemObject, ExceptionFromAnEventHandlerIsLoggedNotFatal) {
  class CThrower : public QWidget {
   protected:
    void mousePressEvent(QMouseEvent*) override { throw CLoggedError("no memory here"); }
  };
  std::string log = std::string(TARLIN_BINARY_DIR) + "/tests/controls_exception.log";
  // Removes a log left by an earlier run, so that the text found below comes from this one.
  std::remove(log.c_str());
  // The log name is global, so the old one is kept and put back before the checks.
  std::string previous = GetLogFileName();
  SetLogFileName(log);
  CThrower w;
  w.setObjectName("Thrower");
  w.resize(20, 20);
  w.show();
  // The handler throws while the event is being delivered. Reaching the next line already shows
  // that the exception did not end the program.
  QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(3, 3));
  SetLogFileName(previous);
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("\"Thrower\" throw (anonymous namespace)::CLoggedError with \"no memory here\"\r\n"),
            std::string::npos)
      << text;
  std::remove(log.c_str());
}

TEST(SystemObject, BoxesInJobModeTakeTheirDefaults) {
  // All three questions come back false with nobody there to answer them.
  EXPECT_FALSE(ControlsContext().FlatSystemObject->Confirmation("Save?"));
  EXPECT_FALSE(ControlsContext().FlatSystemObject->Retry("Again?"));
  EXPECT_FALSE(ControlsContext().FlatSystemObject->Continue("Go on?"));
}

TEST(SystemObject, ActivationListenersRunInOrderAndLeaveByKey) {
  std::vector<int> calls;
  // The addresses of these variables are the keys for removal, and their values do not matter.
  int a = 0, b = 0;
  AddOnActivate(&a, [&](QObject*) { calls.push_back(1); });
  AddOnActivate(&b, [&](QObject*) { calls.push_back(2); });
  ControlsContext().FlatSystemObject->DoActivate(nullptr);
  // The listener added last runs first.
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  RemoveOnActivate(&b);
  // Removing a key that is already gone changes nothing, and the listener of a still runs below.
  RemoveOnActivate(&b);
  calls.clear();
  ControlsContext().FlatSystemObject->DoActivate(nullptr);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  // The callback refers to the local vector, so it must be removed before the test returns.
  RemoveOnActivate(&a);
}

TEST(Forms, DialogCacheReusesTheDialog) {
  // Empties the cache first, so the counts below do not depend on what earlier tests left in it.
  DeleteForms();
  CForm* first = CachedForm<CForm>();
  CForm* again = CachedForm<CForm>();
  EXPECT_EQ(first, again);
  EXPECT_EQ(CachedFormCount(), 1);
  DeleteForms();
  EXPECT_EQ(CachedFormCount(), 0);
  EXPECT_NE(CachedForm<CForm>(), nullptr);
  EXPECT_EQ(CachedFormCount(), 1);
  DeleteForms();
}

TEST(Forms, GridAlignment) {
  // With a 4 by 4 grid the corner (5, 9) moves to (4, 8). Without snapEnd the far edges stay at 15
  // and 19, so the size grows to 11 by 11. With snapEnd they drop to 12 and 16, which leaves 8 by
  // 8.
  struct {
    bool snapEnd;
    QRect expected;
  } cases[] = {{false, QRect(4, 8, 11, 11)}, {true, QRect(4, 8, 8, 8)}};
  for (auto& c : cases) {
    QWidget parent;
    auto* child = new QWidget(&parent);
    child->setGeometry(5, 9, 10, 10);
    EXPECT_EQ(AlignToCurrentGrid(&parent, c.snapEnd), 1);
    EXPECT_EQ(child->geometry(), c.expected) << c.snapEnd;
  }
}

TEST(Forms, AlignSizes) {
  QWidget parent;
  auto* a = new QWidget(&parent);
  auto* b = new QWidget(&parent);
  a->resize(10, 40);
  b->resize(30, 20);
  // -2 takes the smallest size and -3 the largest: width min(10, 30) = 10, height max(40, 20) =
  // 40.
  AlignSizes(&parent, -2, -3);
  EXPECT_EQ(a->size(), QSize(10, 40));
  EXPECT_EQ(b->size(), QSize(10, 40));
  b->resize(30, 20);
  // -1 leaves the width of each child alone, and a positive number is used as it is. Child a
  // becomes 10 by 7 here, the size the last check expects to find unchanged.
  AlignSizes(&parent, -1, 7);
  EXPECT_EQ(b->size(), QSize(30, 7));
  // No child accepted: nothing changes.
  AlignSizes(&parent, -2, -2, [](QWidget*) { return false; });
  EXPECT_EQ(a->size(), QSize(10, 7));
}

TEST(Forms, SizeHandlerCorrectionIsFollowed) {
  CForm form;
  // The handler changes the size through the reference and the form then takes it over: 203 / 8 *
  // 8 = 200 in integer arithmetic.
  form.SizeHandler = [](QSize& s) { s.setWidth(s.width() / 8 * 8); };
  form.show();
  form.resize(203, 100);
  EXPECT_EQ(form.width(), 200);
}

TEST(Forms, WinControlsCountsWindowedChildren) {
  CForm form;
  auto* a = new QWidget(&form);
  auto* b = new QWidget(&form);
  EXPECT_EQ(form.WinControls(0), a);
  EXPECT_EQ(form.WinControls(1), b);
  // An index past the last child gives null instead of failing.
  EXPECT_EQ(form.WinControls(2), nullptr);
}

TEST(Controls, DefaultNameOnlyForTheFirstOfAClass) {
  QWidget owner;
  auto* first = new CFlatCheckBox(&owner);
  auto* second = new CFlatCheckBox(&owner);
  // The default name is the class name without its leading C. The second control stays unnamed, so
  // two children of one owner never share the default.
  EXPECT_EQ(first->objectName(), "FlatCheckBox");
  EXPECT_EQ(second->objectName(), "");
}
