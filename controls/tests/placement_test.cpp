/*
 * Checks that forms and tool windows keep their place, state and caption through a component file,
 * and that size, activation and mouse events reach the handlers bound to them. RoundTrip writes a
 * component to a file in a temporary directory and reads it back as a separate object, while CArea
 * provides a shown MDI area whose Add wraps a form in a sub-window. The handlers are methods of
 * CCellForm bound by name, and the tests read their effect from the resulting sizes or from the
 * form's Log and Activations. Windows are generally shown before they are resized or sent mouse
 * events, since Qt holds back the resize event of a hidden widget.
 */
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

#include "controls/forms.h"
#include "controls/tests/cellform.h"
#include "controls/toolwindows.h"
#include "core/components/componentfile.h"
#include "core/tests/test_util.h"

using controls::AddMDIChild;
using controls::CFlatDock;
using controls::CFlatToolWindow;
using controls::CForm;
using core::BindMethod;
using core::CMethodRef;
using core::LoadFromFile;
using core::RegisterComponentClass;
using core::SafeReadComponentResFile;
using core::SafeWriteComponentResFile;
using core::SaveToFile;

namespace {

// Saves a component and reads it back as a new one.
template <class T>
std::unique_ptr<T> RoundTrip(QObject* component, const TempDir& dir) {
  const std::string file = dir.File("desk.TKD");
  SaveToFile(file, component, 4, 0, nullptr);
  // Starting from null makes the reader create the object. The caption test passes an existing
  // form instead, to have it loaded in place.
  QObject* read = nullptr;
  SafeReadComponentResFile(file, read, 4, 0, nullptr);
  // The result is null if nothing was read or the object is not a T, so callers assert on it
  // before use.
  return std::unique_ptr<T>(qobject_cast<T*>(read));
}

// The area has a fixed size and is shown at once, so that sub-windows have a real space to be
// maximised and minimised in.
struct CArea {
  QMdiArea Area;
  CArea() {
    Area.resize(800, 600);
    Area.show();
  }
  // The geometry is set before the window is shown, so a state change made afterwards starts from
  // a known normal rectangle.
  QMdiSubWindow* Add(CForm* form, const QRect& geometry) {
    QMdiSubWindow* sub = AddMDIChild(&Area, form);
    sub->setGeometry(geometry);
    sub->show();
    return sub;
  }
};

}  // namespace

TEST(FormPlacement, MaximisedAndMinimisedSubWindowsKeepTheirNormalRectangle) {
  TempDir dir;
  const QRect normal(30, 40, 320, 200);
  for (auto state :
       {CForm::CWindowState::wsMaximized, CForm::CWindowState::wsMinimized, CForm::CWindowState::wsNormal}) {
    CArea area;
    auto* form = new CForm(nullptr);
    form->setObjectName("Memory");
    form->setWindowTitle("Memory");
    QMdiSubWindow* sub = area.Add(form, normal);
    // The state changes after the normal geometry is in place. From here on the sub-window's
    // current geometry may differ from the rectangle that has to be saved.
    form->SetWindowState(state);
    EXPECT_EQ(form->GetWindowState(), state);
    std::unique_ptr<CForm> read = RoundTrip<CForm>(form, dir);
    ASSERT_NE(read, nullptr) << int(state);
    // The sub-window takes the original form with it, so what follows rests on the copy alone.
    delete sub;
    // The saved right and bottom lie one past the last pixel: 30 + 320 = 350 and 40 + 200 = 240.
    // QRect built from two points takes inclusive corners, hence the -1 that gives 349 and 239.
    EXPECT_EQ(QRect(QPoint(read->SaveNormalLeft, read->SaveNormalTop),
                    QPoint(read->SaveNormalRight - 1, read->SaveNormalBottom - 1)),
              normal);

    // release() gives the form up before the sub-window becomes its parent. Otherwise both would
    // delete it.
    QMdiSubWindow* again = AddMDIChild(&area.Area, read.release());
    again->show();
    auto* loaded = qobject_cast<CForm*>(again->widget());
    EXPECT_EQ(loaded->GetWindowState(), state) << int(state);
    // Leaving the restored state must reveal the old rectangle, which shows that the form did not
    // take its maximised or minimised geometry for the normal one.
    again->showNormal();
    EXPECT_EQ(again->geometry(), normal) << int(state);
  }
}

TEST(FormPlacement, TopLevelFormComesBackWhereItWas) {
  TempDir dir;
  CForm form(nullptr);
  form.setObjectName("Help");
  form.setGeometry(70, 80, 300, 220);
  std::unique_ptr<CForm> read = RoundTrip<CForm>(&form, dir);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->geometry(), QRect(70, 80, 300, 220));
  EXPECT_EQ(read->NormalRect(), QRect(70, 80, 300, 220));

  // Written without the placement step, all saved values are 0: the stream's own geometry holds.
  const std::string file = dir.File("plain.TKD");
  CForm fresh(nullptr);
  fresh.setGeometry(15, 25, 250, 150);
  SafeWriteComponentResFile(file, &fresh, 4, 0, nullptr);
  QObject* plain = nullptr;
  SafeReadComponentResFile(file, plain, 4, 0, nullptr);
  // Owned as a plain QObject, so the object is freed even if the cast below gives null and the
  // test stops at the assertion.
  std::unique_ptr<QObject> owned(plain);
  auto* plainForm = qobject_cast<CForm*>(plain);
  ASSERT_NE(plainForm, nullptr);
  EXPECT_EQ(plainForm->SaveNormalRight, 0);
  EXPECT_EQ(plainForm->geometry(), QRect(15, 25, 250, 150));
}

TEST(FormPlacement, CaptionLosesTheMaximisedChildPart) {
  TempDir dir;
  const std::string file = dir.File("main.TKD");
  // Both cases start from the same title. With a maximised child the " - [Memory]" tail is gone
  // after saving and loading, while with a normal child the whole text comes back.
  struct {
    bool maximised;
    const char* expected;
  } cases[] = {{true, "Tarlin"}, {false, "Tarlin - [Memory]"}};
  for (auto& c : cases) {
    CForm main(nullptr);
    main.setObjectName("Main");
    auto* area = new QMdiArea(&main);
    main.resize(600, 400);
    area->resize(600, 400);
    main.show();
    auto* child = new CForm(nullptr);
    QMdiSubWindow* sub = AddMDIChild(area, child);
    sub->show();
    area->setActiveSubWindow(sub);
    if (c.maximised) sub->showMaximized();
    main.setWindowTitle("Tarlin - [Memory]");
    SaveToFile(file, &main, 4, 0, nullptr);
    // A different title in between proves that the expected text comes from the file and is not
    // just left over.
    main.setWindowTitle("changed");
    // The reader gets the existing form, so the title is restored on main itself.
    QObject* self = &main;
    LoadFromFile(file, self, 4, 0, nullptr);
    EXPECT_EQ(main.windowTitle().toStdString(), c.expected);
  }
}

TEST(FormEvents, PublishedSizeHandlerSnapsToWholeCells) {
  CCellForm form(nullptr);
  form.OnSize = BindMethod(&form, "Snap");
  form.show();
  // Cells are 8 by 10 pixels: 203 is cut to 25 * 8 = 200 and 107 to 10 * 10 = 100.
  form.resize(203, 107);
  EXPECT_EQ(form.size(), QSize(200, 100));

  // In a sub-window the frame follows: the form's client keeps whole cells.
  CArea area;
  auto* child = new CCellForm(nullptr);
  child->OnSize = BindMethod(child, "Snap");
  QMdiSubWindow* sub = area.Add(child, QRect(0, 0, 300, 200));
  EXPECT_EQ(child->width() % 8, 0);
  EXPECT_EQ(child->height() % 10, 0);
  // The client size depends on the frame the style draws, so the checks look at remainders instead
  // of fixed sizes. The frame may shrink to fit the cells but must not grow past the requested
  // 317.
  sub->resize(317, 233);
  EXPECT_EQ(child->width() % 8, 0);
  EXPECT_EQ(child->height() % 10, 0);
  EXPECT_LE(sub->width(), 317);
}

TEST(FormEvents, FrameActivationIsReported) {
  CArea area;
  auto* first = new CCellForm(nullptr);
  auto* second = new CCellForm(nullptr);
  first->OnNCActivate = BindMethod(first, "Activated");
  QMdiSubWindow* a = area.Add(first, QRect(0, 0, 200, 150));
  QMdiSubWindow* b = area.Add(second, QRect(220, 0, 200, 150));
  area.Area.setActiveSubWindow(a);
  area.Area.setActiveSubWindow(b);
  // Adding and showing the windows may already have reported activations, so the checks look at
  // the last two entries: true when a became active, false when b took over.
  ASSERT_GE(first->Activations.size(), 2u);
  EXPECT_TRUE(first->Activations[first->Activations.size() - 2]);
  EXPECT_FALSE(first->Activations.back());
}

TEST(FormEvents, LoadIconA) {
  TempDir dir;
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  const std::string file = dir.File("view.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  CArea area;
  auto* form = new CForm(nullptr);
  // The form sits in a sub-window before the icon is loaded, because the frame has to take over
  // the icon too.
  QMdiSubWindow* sub = area.Add(form, QRect(0, 0, 200, 150));
  EXPECT_TRUE(form->LoadIconA(QString::fromStdString(file)));
  EXPECT_FALSE(form->windowIcon().isNull());
  EXPECT_EQ(sub->windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_FALSE(form->LoadIconA(QString::fromStdString(dir.File("none.png"))));
}

TEST(FormEvents, LeftAndTopEdgesResizeOnlyWithLeftTopMove) {
  for (bool leftTopMove : {false, true}) {
    CArea area;
    auto* form = new CForm(nullptr);
    form->LeftTopMove = leftTopMove;
    QMdiSubWindow* sub = area.Add(form, QRect(100, 100, 300, 200));
    const QRect before = sub->geometry();
    // The point lies one pixel inside the left border at half height, away from the corners. The
    // drag goes 30 pixels to the left, from x = 1 to x = -29.
    const QPoint edge(1, sub->height() / 2), to = edge + QPoint(-30, 0);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent e(type, at, sub->mapToGlobal(at), button, held, Qt::NoModifier);
      QApplication::sendEvent(sub, &e);
    };
    // QMdiSubWindow chooses its resize operation while the pointer hovers with no button held, so
    // this move has to come before the press.
    send(QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    if (leftTopMove)
      EXPECT_NE(sub->geometry(), before);
    else
      EXPECT_EQ(sub->geometry(), before);
  }
}

TEST(ToolWindowEvents, CreatedAfterReadingDestroyedBeforeTheChildren) {
  TempDir dir;
  CCellForm form(nullptr);
  form.setObjectName("Desk");
  auto* window = new CFlatToolWindow(&form);
  window->setObjectName("Registers");
  window->OnCreate = BindMethod(&form, "Created");
  window->OnDestroy = BindMethod(&form, "Destroyed");
  window->SetTransparent(true);
  EXPECT_TRUE(window->autoFillBackground());  // not loaded yet: the background is filled

  // The reader creates objects by class name, so CCellForm must be registered before the round
  // trip.
  RegisterComponentClass(&CCellForm::staticMetaObject,
                         [](QObject* owner) -> QObject* { return new CCellForm(qobject_cast<QWidget*>(owner)); });
  std::unique_ptr<CCellForm> read = RoundTrip<CCellForm>(&form, dir);
  ASSERT_NE(read, nullptr);
  // This is the log of the copy: the binding read from the file leads to the new form, and the
  // create event ran exactly once.
  EXPECT_EQ(read->Log, std::vector<std::string>{"created Registers"});
  auto* copy = read->findChild<CFlatToolWindow*>("Registers");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->GetTransparent());
  EXPECT_FALSE(copy->autoFillBackground());
  // Deleted on its own while the form still lives, so the destroy handler can run and write to the
  // log.
  delete copy;
  EXPECT_EQ(read->Log.back(), "destroyed Registers");
  // Destroyed together with the form that handles the event: nothing is called on it.
  auto* other = new CFlatToolWindow(read.get());
  other->OnDestroy = BindMethod(read.get(), "Destroyed");
  read.reset();
}

TEST(ToolWindowEvents, SizeHandlersKeepWholeCells) {
  CCellForm form(nullptr);
  form.resize(600, 400);
  form.show();
  auto* window = new CFlatToolWindow(&form);
  // Has to be on for the corner drag further down to change the size.
  window->ReSizable = true;
  window->OnSize = BindMethod(&form, "Snap");
  window->OnSizing = BindMethod(&form, "Snap");
  window->setGeometry(10, 10, 200, 150);
  window->show();
  EXPECT_EQ(window->ClientWidth() % 8, 0);
  EXPECT_EQ(window->ClientHeight() % 10, 0);

  // A drag of the bottom-right corner: the handler sees the proposed size first.
  window->OnSize = CMethodRef();
  const QPoint corner(window->width() - 1, window->height() - 1), to = corner + QPoint(37, 23);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, window->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(window, &e);
  };
  const QSize before = window->size();
  send(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  // The window must really have grown. Without this check a drag that did nothing would pass the
  // remainder tests below.
  EXPECT_GT(window->width(), before.width());
  EXPECT_EQ(window->ClientWidth() % 8, 0);
  EXPECT_EQ(window->ClientHeight() % 10, 0);

  auto* dock = new CFlatDock(&form);
  dock->OnSize = BindMethod(&form, "DockSized");
  dock->show();
  dock->resize(50, 300);
  ASSERT_FALSE(form.Log.empty());
  EXPECT_EQ(form.Log.back(), "dock " + std::to_string(dock->ClientWidth()));
}
