/*
 * Exercises docking, packing of grouped children and window dragging, from plain records up to
 * live widgets. A docked window's place is a path of letters counted from a root window: inserting
 * picks a neighbour and a side, the path follows from that, and positions are computed from the
 * paths. Undocking saves the path so that docking again can restore it. Drags are driven by
 * feeding mouse messages straight to the hooks. The layout guard, the drag state and the hot
 * control are shared by the whole process, so several tests check that they are cleared again.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "controls/alignsupport.h"
#include "controls/flatinit.h"
#include "controls/flatsunken.h"
#include "controls/forms.h"
#include "controls/toolwindows.h"
#include "gui/mousehook.h"

#include <stdexcept>

using controls::CFlatDock;
using controls::CFlatToolWindow;
using controls::CForm;
using controls::ControlsContext;
using controls::CToolWindowInfo;
namespace DockPaths = controls::DockPaths;
using controls::EnterFlatControl;
using controls::FlatMetrics;
using controls::HotFlatControl;
using controls::LayoutRunning;
using controls::ToolWindowDragging;

using gui::CAlign;
using gui::CMouseMessage;
using gui::CWidget;
using gui::RunMouseHooks;

namespace {

// A record for the path functions, which need no widgets. An empty path marks the root, s a window
// below its parent and e one to the right; ss hangs below the window that hangs below the root.
CToolWindowInfo Info(int left, int top, int width, int height, const std::string& path, const std::string& saved = "") {
  CToolWindowInfo i;
  i.Width = width;
  i.Height = height;
  i.SetPos(left, top);
  i.Path = path;
  i.Saved = saved;
  return i;
}

// A main-window client area with a grouping dock at its left edge.
struct CDockFixture {
  CDockFixture() {
    area.resize(600, 400);
    dock = new CFlatDock(&area);
    dock->SetAlign(CAlign::alLeft);
    dock->SetGrouping(true);
    dock->SetLoaded();
    area.show();
  }
  // The window is given its size and is shown and loaded before Insert, so the dock's layout works
  // with a finished window. The area is passed as parent in the constructor; the dock receives the
  // window through Insert.
  CFlatToolWindow* AddWindow(const char* name, int w, int h) {
    auto* t = new CFlatToolWindow(&area);
    t->setObjectName(name);
    t->SetCaption(name);
    t->SetClientSize(w, h);
    t->Buttons = true;
    t->show();
    t->Loaded();
    dock->Insert(t);
    return t;
  }
  CWidget area;
  CFlatDock* dock;
};

}  // namespace

TEST(DockPaths, DroppedBelowOrBetween) {
  // A vertical dock: the root and a window hanging south of it, each 100 × 50.
  std::vector<CToolWindowInfo> w = {Info(0, 0, 100, 50, ""), Info(0, 50, 100, 50, "s"), Info(0, 103, 100, 50, "")};
  size_t p;
  char side;
  // ChooseAttach looks at where window 2 lies and fills p and side with the window and edge to
  // hang it on; Attach then rewrites the paths. The two are called as a pair, in this order.
  DockPaths::ChooseAttach(w, 2, true, p, side);
  DockPaths::Attach(w, 2, p, side);
  // The dropped window's top, 103, is 3 below the bottom of the second one at 100, so it hangs
  // there and the path s grows to ss.
  EXPECT_EQ(w[2].Path, "ss");
  EXPECT_EQ(w[1].Path, "s");

  // Dropped between the two, nearer to the root's bottom edge.
  w = {Info(0, 0, 100, 50, ""), Info(0, 50, 100, 50, "s"), Info(0, 48, 100, 50, "")};
  DockPaths::ChooseAttach(w, 2, true, p, side);
  DockPaths::Attach(w, 2, p, side);
  // A top of 48 is 2 away from the root's bottom edge at 50. The newcomer takes that place, and
  // the window that held it moves one step down the chain to ss.
  EXPECT_EQ(w[2].Path, "s");
  EXPECT_EQ(w[1].Path, "ss");
  // Positions follow from the paths alone: the root ends at 50, the newcomer fills 50 to 100 and
  // the old neighbour starts at 100.
  DockPaths::PlaceByPaths(w);
  EXPECT_EQ(w[2].Top, 50);
  EXPECT_EQ(w[1].Top, 100);
}

TEST(DockPaths, RemovingTheRootPromotesThePreferredChild) {
  std::vector<CToolWindowInfo> w = {Info(0, 0, 100, 50, ""), Info(100, 0, 100, 50, "e"), Info(0, 50, 100, 50, "s")};
  // With the root gone, one child must take over the empty path. Here it is the south one; the
  // east child keeps e, which now counts from the promoted window.
  DockPaths::Detach(w, 0, true);
  EXPECT_EQ(w[2].Path, "");
  EXPECT_EQ(w[1].Path, "e");
}

TEST(DockPaths, InsertionWithoutAnyLetterStillEnds) {
  // Nobody has a saved path and no window is the root: a side is still chosen.
  std::vector<CToolWindowInfo> w = {Info(0, 0, 100, 50, "s"), Info(0, 50, 100, 50, "ss"), Info(0, 0, 100, 50, "")};
  DockPaths::InsertBySavedPath(w, 2, true);
  // The check asks for a path, not for a particular one: which side is chosen is left open.
  EXPECT_FALSE(w[2].Path.empty());
}

TEST(DockLayout, PathsSavedAndRestored) {
  CDockFixture f;
  CFlatToolWindow* a = f.AddWindow("A", 80, 40);
  CFlatToolWindow* b = f.AddWindow("B", 80, 30);
  CFlatToolWindow* c = f.AddWindow("C", 80, 20);
  ASSERT_TRUE(a->Docked() && b->Docked() && c->Docked());
  // Read before undocking, because a floating window has an empty dock path.
  std::string pb = b->GetDockPath();
  std::string pc = c->GetDockPath();
  EXPECT_NE(pb, pc);
  EXPECT_FALSE(LayoutRunning());

  // Undocking remembers the path; docking again by the dock button puts it back.
  b->SwitchDocked();
  EXPECT_FALSE(b->Docked());
  EXPECT_EQ(b->GetSaveDockPath(), pb);
  EXPECT_EQ(b->GetDefaultDockedTo(), f.dock);
  EXPECT_TRUE(b->GetDockPath().empty());
  b->SwitchDocked();
  EXPECT_TRUE(b->Docked());
  // Taking a window out can change its neighbours' paths, so c is compared as well as b.
  EXPECT_EQ(b->GetDockPath(), pb);
  EXPECT_EQ(c->GetDockPath(), pc);
  EXPECT_FALSE(LayoutRunning());

  // The windows touch and do not overlap; the dock is as wide as they need.
  EXPECT_FALSE(a->geometry().intersects(b->geometry()));
  EXPECT_FALSE(b->geometry().intersects(c->geometry()));
  // All three windows were asked to be 80 wide, so the width of a stands for the whole column.
  EXPECT_EQ(f.dock->ClientWidth(), a->width());
}

TEST(DockLayout, DockedFloatedAndDockedAgainKeepsItsSize) {
  CDockFixture f;
  CFlatToolWindow* a = f.AddWindow("A", 90, 60);
  // The client size must be the same in both states, while the outer size is compared state by
  // state: docked with docked, floating with floating. Two full rounds would show any pixels
  // gained or lost on the way.
  QSize client(a->ClientWidth(), a->ClientHeight());
  EXPECT_EQ(client, QSize(90, 60));
  QSize docked = a->size();
  a->SwitchDocked();
  EXPECT_FALSE(a->Docked());
  EXPECT_EQ(QSize(a->ClientWidth(), a->ClientHeight()), client);
  QSize floating = a->size();
  a->SwitchDocked();
  EXPECT_TRUE(a->Docked());
  EXPECT_EQ(a->size(), docked);
  a->SwitchDocked();
  EXPECT_EQ(a->size(), floating);
  EXPECT_EQ(QSize(a->ClientWidth(), a->ClientHeight()), client);
}

TEST(DockLayout, ChangeRectBetweenDockOrientations) {
  CWidget area;
  auto* left = new CFlatDock(&area);
  left->SetAlign(CAlign::alLeft);
  auto* top = new CFlatDock(&area);
  top->SetAlign(CAlign::alTop);
  const int c = FlatMetrics().SmallCaption;
  QRect r(10, 10, 100, 50);
  // Between a left and a top dock the space for the caption moves from one dimension to the other.
  // If SmallCaption were 14, 100 × 50 would become 112 × 38, and the way back must return exactly
  // 100 × 50.
  QRect moved = CFlatToolWindow::ChangeRect(r, left, top, false);
  EXPECT_EQ(moved.width(), 100 + (c - 2));
  EXPECT_EQ(moved.height(), 50 - (c - 2));
  EXPECT_EQ(CFlatToolWindow::ChangeRect(moved, top, left, false), r);
  for (QWidget* from : {static_cast<QWidget*>(left), static_cast<QWidget*>(top)})
    for (bool caption : {false, true}) {
      // Here the area stands for floating. Out and back has to be exact with and without a
      // caption, or a window would change size a little each time it is undocked and docked.
      QRect out = CFlatToolWindow::ChangeRect(r, from, &area, caption);
      EXPECT_EQ(CFlatToolWindow::ChangeRect(out, &area, from, caption), r);
    }
}

TEST(GroupLayout, ScatteredChildrenArePackedWithoutGaps) {
  CForm form;
  form.show();
  QWidget* kids[4];
  const QRect places[4] = {QRect(5, 7, 40, 20), QRect(120, 3, 30, 30), QRect(20, 90, 50, 10), QRect(200, 200, 10, 10)};
  for (int i = 0; i < 4; ++i) {
    kids[i] = new QWidget(&form);
    kids[i]->setGeometry(places[i]);
    kids[i]->show();
  }
  // Grouping is switched on after the children have their scattered places, so Loaded has
  // something to pack.
  form.SetGrouping(true);
  form.Loaded();
  QRect box;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(kids[i]->size(), places[i].size());
    for (int j = 0; j < i; ++j) EXPECT_FALSE(kids[i]->geometry().intersects(kids[j]->geometry()));
    // The bounding box starts as a null rectangle, and uniting that with the first child gives
    // just the child.
    box = box.united(kids[i]->geometry());
  }
  EXPECT_EQ(box.topLeft(), QPoint(0, 0));
  EXPECT_EQ(form.ClientWidth(), box.width());
  EXPECT_EQ(form.ClientHeight(), box.height());
  // Every child touches another one.
  for (int i = 0; i < 4; ++i) {
    // Neighbours that touch share no pixel, so their rectangles don't intersect. One of them is
    // widened by a pixel on each side, which makes contact count and a gap of one pixel fail.
    bool touches = false;
    for (int j = 0; j < 4; ++j)
      if (j != i && kids[i]->geometry().adjusted(-1, -1, 1, 1).intersects(kids[j]->geometry())) touches = true;
    EXPECT_TRUE(touches) << i;
  }
}

TEST(GroupLayout, DroppedChildSwapsPlaces) {
  CForm form;
  form.show();
  auto* a = new QWidget(&form);
  auto* b = new QWidget(&form);
  // a covers x from 0 to 39 and b starts at 40, so the two already touch and fit the packing
  // rules.
  a->setGeometry(0, 0, 40, 20);
  b->setGeometry(40, 0, 30, 20);
  a->show();
  b->show();
  form.SetGrouping(true);
  form.Loaded();
  b->move(5, 5);  // dropped onto a
  // The layout is asked for directly, with no turn of the event loop between the move and the
  // checks.
  form.AlignIfNeed();
  EXPECT_EQ(b->pos(), QPoint(0, 0));
  EXPECT_EQ(a->pos(), QPoint(0, 20));  // from where b was, the nearest free place
}

namespace {
// A docked window whose saved path cannot be read: the insertion fails half-way.
class CBrokenWindow : public CFlatToolWindow {
 public:
  using CFlatToolWindow::CFlatToolWindow;
  // The dock asks for the saved path in the middle of its layout, so the exception is thrown while
  // the guard is set.
  std::string GetSaveDockPath() const override { throw std::runtime_error("unreadable"); }
};

// Sends one left-button message through the hooks at a screen position. The type is a parameter
// because a drag needs a move first and then a release.
void Drop(const QPoint& global, QEvent::Type type) {
  CMouseMessage m;
  m.Type = type;
  m.GlobalPos = global;
  m.Button = Qt::LeftButton;
  RunMouseHooks(m);
}
}  // namespace

TEST(DockLayout, FailedInsertionReleasesTheLayoutGuard) {
  CDockFixture f;
  CFlatToolWindow* a = f.AddWindow("A", 80, 40);
  auto* broken = new CBrokenWindow(&f.area);
  broken->SetClientSize(80, 30);
  broken->show();
  f.dock->Insert(broken);  // fails inside the layout; the failure goes to the log
  // A guard left set would make every later check of LayoutRunning report a layout that has long
  // ended.
  EXPECT_FALSE(LayoutRunning());
  EXPECT_TRUE(f.dock->GetGrouping());
  EXPECT_FALSE(broken->isHidden());
  // Later layouts still run.
  delete broken;
  CFlatToolWindow* b = f.AddWindow("B", 80, 30);
  // Different paths and separate rectangles show that b went through a complete layout after the
  // failure.
  EXPECT_NE(a->GetDockPath(), b->GetDockPath());
  EXPECT_FALSE(a->geometry().intersects(b->geometry()));
}

// Undocking puts the window back at SaveLeft, SaveTop only from a grouping dock, which
// placed the window itself; a dock without grouping leaves it where the dock had it.
TEST(ToolWindowDocks, UndockingReturnsToTheSavedPlaceOnlyFromAGroupingDock) {
  for (bool grouping : {false, true}) {
    SCOPED_TRACE(grouping ? "grouping" : "without grouping");
    CWidget area;
    area.resize(600, 400);
    auto* dock = new CFlatDock(&area);
    dock->SetAlign(CAlign::alLeft);
    dock->SetGrouping(grouping);
    dock->SetLoaded();
    auto* t = new CFlatToolWindow(&area);
    t->SetClientSize(100, 60);
    // This is the floating position that Insert must record in SaveLeft and SaveTop.
    t->move(300, 150);
    area.show();
    t->show();
    dock->Insert(t);
    ASSERT_TRUE(t->Docked());
    EXPECT_EQ(QPoint(t->SaveLeft, t->SaveTop), QPoint(300, 150));
    // A dock without grouping doesn't place the window, so the test does, at a point different
    // from the saved one. Otherwise staying and returning could not be told apart.
    if (!grouping) t->move(2, 40);
    const QPoint inDock = t->pos();
    dock->Remove(t);
    EXPECT_FALSE(t->Docked());
    EXPECT_EQ(t->pos(), grouping ? QPoint(300, 150) : inDock);
  }
}

TEST(ToolWindowDrag, SnapsOnlyToAllowedDocks) {
  for (int allowed : {int(CFlatToolWindow::dtLeft), int(CFlatToolWindow::dtTop)}) {
    CWidget area;
    area.resize(600, 400);
    auto* dock = new CFlatDock(&area);
    dock->SetAlign(CAlign::alLeft);
    dock->SetGrouping(true);
    dock->SetLoaded();
    // An empty dock has no width to drop onto, so the drop has to be recognised by its distance
    // from the edge.
    dock->resize(0, 400);
    auto* t = new CFlatToolWindow(&area);
    t->DockingTo = allowed;
    t->SetClientSize(100, 60);
    t->move(200, 100);
    area.show();
    t->show();
    area.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(dock->width(), 0);
    QPoint start = t->mapToGlobal(QPoint(20, 5));
    ASSERT_TRUE(t->BeginDrag(start));
    EXPECT_TRUE(ToolWindowDragging());
    // Within c - 1 pixels of the empty dock's edge.
    QPoint over = area.mapToGlobal(QPoint(FlatMetrics().SmallCaption - 2, 150));
    Drop(over, QEvent::MouseMove);
    Drop(over, QEvent::MouseButtonRelease);
    EXPECT_FALSE(ToolWindowDragging());
    EXPECT_EQ(t->Docked(), allowed == CFlatToolWindow::dtLeft) << allowed;
    // A floating window follows the pointer. It was grabbed at (20, 5), so dropped at x =
    // SmallCaption - 2, y = 150 it ends at (SmallCaption - 22, 145).
    if (!t->Docked())
      EXPECT_EQ(t->pos(), QPoint(200, 100) + (over - start));
    else
      EXPECT_EQ(dock->ClientWidth(), t->width());
  }
}

TEST(ToolWindowDrag, LosingTheActivationDropsTheWindowAndLeavesTheHotControl) {
  CWidget area;
  area.resize(600, 400);
  auto* t = new CFlatToolWindow(&area);
  t->SetClientSize(100, 60);
  t->move(200, 100);
  area.show();
  area.activateWindow();
  QApplication::processEvents();
  ASSERT_TRUE(t->BeginDrag(t->mapToGlobal(QPoint(20, 5))));
  // Makes the window the hot control first; without this the later check for nullptr would pass
  // whatever the deactivation did.
  ASSERT_TRUE(EnterFlatControl(t));
  ASSERT_TRUE(ToolWindowDragging());
  // Called directly in place of a real loss of activation, which a test can't bring about
  // reliably.
  ControlsContext().FlatSystemObject->DoDeactivate(nullptr);
  EXPECT_FALSE(ToolWindowDragging());
  EXPECT_EQ(HotFlatControl(), nullptr);
  // Nothing is left registered for the drag: a later deactivation finds nothing to end.
  ControlsContext().FlatSystemObject->DoDeactivate(nullptr);
  EXPECT_FALSE(ToolWindowDragging());
}
