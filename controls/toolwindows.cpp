/*
 * Lets tool windows float over a client area or sit in docks, and carries a window between the two
 * by mouse, caption button or double click. A press on the caption or grip starts the single
 * shared drag; from then on an application-wide mouse hook, installed while at least one dock
 * exists, feeds it until the release drops the window. Each change of parent goes through
 * SetParentControl, which resizes the window so that its client area keeps its size under the new
 * frame. Grouping docks arrange their windows through the layout functions, so code that moves
 * windows by hand first turns that grouping off and must restore it afterwards.
 */
#include "controls/toolwindows.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <vector>

#include "controls/drawsupport.h"
#include "controls/flatinit.h"
#include "controls/flatsunken.h"
#include "core/components/language.h"
#include "gui/mousehook.h"

using core::CallEvent;
using core::FindMethodIndex;

namespace controls {

using gui::AddMouseHook;
using gui::CAlign;
using gui::CCanvas;
using gui::CEdgeKind;
using gui::CMouseMessage;
using gui::CSysColor;
using gui::CWidget;
using gui::RemoveMouseHook;
using gui::SysColor;

namespace {

// The metrics of the captions and frames, measured at start-up.
int CaptionHeight() { return FlatMetrics().SmallCaption; }
int FrameWidth() { return FlatMetrics().FrameX; }
int FrameHeight() { return FlatMetrics().FrameY; }
int CaptionTextHeight() { return FlatMetrics().CaptionTextHeight; }
int CaptionButtonSize() { return FlatMetrics().ButtonSize(); }
int FloatingCaptionHeight() { return FlatMetrics().FloatingCaption(); }

// False for null and for a widget that is not a dock, so a floating parent can be passed in as it
// is.
bool IsVerticalDock(const QWidget* w) {
  auto* d = qobject_cast<const CFlatDock*>(w);
  return d && d->Vertical();
}

// Docks add themselves in their constructor and take themselves out in their destructor, which
// keeps these plain pointers valid. The list going from empty to filled and back also decides when
// the mouse hook is installed and removed.
std::vector<CFlatDock*> Docks;  // newest first

// Turns a dock's grouping off for the time of a change made by hand and on again however
// the change ends.
class CGroupingPause {
 public:
  // Keeps the dock only if its grouping was on; for a null dock or one with grouping off both ends
  // do nothing, so the destructor can't turn on a grouping that was never set.
  explicit CGroupingPause(CFlatDock* dock) : FDock(dock && dock->GetGrouping() ? dock : nullptr) {
    if (FDock) FDock->SetGrouping(false);
  }
  ~CGroupingPause() {
    // SetGrouping also lays the dock out again, so the end of the pause is the moment when the
    // remaining windows close up.
    if (FDock) FDock->SetGrouping(true);
  }
  CGroupingPause(const CGroupingPause&) = delete;
  CGroupingPause& operator=(const CGroupingPause&) = delete;

 private:
  QPointer<CFlatDock> FDock;
};

// Sets a flag for the time of a scope and puts the previous value back however it ends.
class CFlagScope {
 public:
  // Writes the flag directly, so unlike CGroupingPause no layout runs at either end. The flag is
  // held by reference and must outlive the scope.
  CFlagScope(bool& flag, bool value) : FFlag(flag), FPrevious(flag) { flag = value; }
  ~CFlagScope() { FFlag = FPrevious; }
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FPrevious;
};

// Shows a window again however the change made to it while hidden ends.
class CShowAfter {
 public:
  explicit CShowAfter(QWidget* window) : FWindow(window) {}
  ~CShowAfter() {
    if (FWindow) FWindow->show();
  }
  CShowAfter(const CShowAfter&) = delete;
  CShowAfter& operator=(const CShowAfter&) = delete;

 private:
  QPointer<QWidget> FWindow;
};

// A failure of the dock layout while a window is put in or taken out goes to the exception
// log; the window and the dock stay usable.
void ReportLayoutFailure(QObject* sender, const std::exception& e) {
  if (ControlsContext().FlatSystemObject) ControlsContext().FlatSystemObject->DoException(sender, e);
}

// The drag of a tool window by its caption or grip (one at a time): an outline follows the
// mouse over the client area and snaps to a dock whose side the window allows; the drop
// moves the window.
class CToolWindowDrag {
 public:
  bool Active() const { return FWindow != nullptr; }
  CFlatToolWindow* Window() const { return FWindow; }
  bool Begin(CFlatToolWindow* window, const QPoint& globalPos);
  // Follows a mouse message while a drag is active; false (swallowed) for the messages
  // of the drag.
  bool Track(const CMouseMessage& m);
  void Clear();

 private:
  CFlatDock* DockUnder(const QPoint& globalPos) const;
  void ShowOutline();
  void HideOutline();
  void MoveWindowTo(QWidget* parent);
  void Finish();

  // The guarded pointers become null by themselves if a widget is destroyed during the drag. A set
  // FWindow is what marks a drag as active.
  QPointer<CFlatToolWindow> FWindow;
  QPoint FLastPos;
  QRect FRect;  // screen
  QPoint FStart;
  QPointer<QWidget> FStartParent;
  // Null means that the window would float if dropped now. FRect always has the size that fits
  // this target.
  QPointer<CFlatDock> FTarget;
  QPointer<QWidget> FArea;  // the client area the window floats over
  bool FStartedDocked = false;
  int FAllowed = 0;
  QRubberBand* FOutline = nullptr;
};

CToolWindowDrag& Drag() {
  static CToolWindowDrag drag;
  return drag;
}

bool CToolWindowDrag::Begin(CFlatToolWindow* window, const QPoint& globalPos) {
  // A second drag is refused while one is running, because the state below exists only once.
  if (!ApplicationActive() || FWindow) return false;
  FWindow = window;
  FLastPos = globalPos;
  // Kept in screen coordinates, since the outline may cross from one parent to another before the
  // window itself moves.
  FRect = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
  FStart = FRect.topLeft();
  FStartParent = window->parentWidget();
  // The drag begins with the current dock as its target, so a docked window keeps its docked size
  // until the mouse leaves that dock.
  FTarget = window->Dock();
  FStartedDocked = window->Docked();
  FAllowed = window->DockingTo;
  // The outline and the docks to snap to belong to the client area: for a docked window that is
  // the parent of its dock, for a floating one its own parent.
  FArea = window->Docked() ? window->parentWidget()->parentWidget() : window->parentWidget();
  // Losing the activation ends the drag as a drop at the cursor.
  AddDeactivateStep(this, [] { EndToolWindowDrag(); });
  ShowOutline();
  window->grabMouse();
  return true;
}

// The mouse is released and the outline deleted before the assignment, which resets the members,
// FWindow and FOutline among them, to their idle values.
void CToolWindowDrag::Clear() {
  RemoveDeactivateStep(this);
  if (FWindow) FWindow->releaseMouse();
  delete FOutline;
  *this = CToolWindowDrag();
}

void CToolWindowDrag::ShowOutline() {
  if (!FArea) return;
  if (!FOutline) FOutline = new QRubberBand(QRubberBand::Rectangle, FArea);
  FOutline->setGeometry(QRect(FArea->mapFromGlobal(FRect.topLeft()), FRect.size()));
  FOutline->show();
  FOutline->raise();
}

void CToolWindowDrag::HideOutline() {
  if (FOutline) FOutline->hide();
}

CFlatDock* CToolWindowDrag::DockUnder(const QPoint& globalPos) const {
  // Snapping reaches a little outside an empty dock: a caption's height.
  const int reach = CaptionHeight() - 1;
  // Later matches overwrite earlier ones and the list runs newest first, so where docks overlap
  // the oldest matching one wins.
  CFlatDock* target = nullptr;
  for (CFlatDock* d : Docks) {
    if (!d->isVisible() || d->parentWidget() != FArea) continue;
    const QPoint q = d->mapFromGlobal(globalPos);
    const int width = d->width(), height = d->height();
    bool match = false;
    switch (d->Align()) {
      case CAlign::alLeft:
        // A dock with no width still catches the mouse within reach of its edge: with a caption
        // height of 17, reach is 16 and x from 0 to 15 snaps. Points left of the dock need no
        // test, as Track calls this only for points inside the client area.
        match = (FAllowed & CFlatToolWindow::dtLeft) && q.x() < (width ? width : reach) && q.y() >= 0 && q.y() < height;
        break;
      case CAlign::alRight:
        match = (FAllowed & CFlatToolWindow::dtRight) && q.x() >= (width ? 0 : -reach) && q.y() >= 0 && q.y() < height;
        // An empty right dock lies at the area's right edge with width 0, so the points that reach
        // it have negative x: with reach 16, from -16 upwards.
        break;
      case CAlign::alTop:
        match = (FAllowed & CFlatToolWindow::dtTop) && q.x() >= 0 && q.x() < width && q.y() < (height ? height : reach);
        break;
      case CAlign::alBottom:
        match = (FAllowed & CFlatToolWindow::dtBottom) && q.x() >= 0 && q.x() < width && q.y() >= (height ? 0 : -reach);
        break;
      default: break;
    }
    if (match) target = d;
  }
  return target;
}

// True lets the message go on to its receiver, false swallows it. During a drag only moves and
// releases are swallowed.
bool CToolWindowDrag::Track(const CMouseMessage& m) {
  if (!FWindow) return true;
  if (m.Type != QEvent::MouseMove && m.Type != QEvent::MouseButtonRelease) return true;
  const QPoint p = m.GlobalPos;
  const bool inside = FArea && QRect(FArea->mapToGlobal(QPoint(0, 0)), FArea->size()).contains(p);
  // Outside the client area the rectangle, the last point and the target stay frozen. A release
  // there drops the window at the last place inside, and on coming back the rectangle catches up
  // by the whole distance at once.
  if (inside) {
    CFlatDock* target = DockUnder(p);
    FRect.translate(p - FLastPos);
    FLastPos = p;
    if (target != FTarget.data()) {
      // The outline takes the size the window will have under the new target, for example without
      // the floating frame once it snaps to a dock.
      FRect = CFlatToolWindow::ChangeRect(FRect, FTarget, target, FWindow->GetDockCaption());
      FTarget = target;
    }
    if (m.Type == QEvent::MouseMove) ShowOutline();
  }
  if (m.Type == QEvent::MouseButtonRelease) Finish();
  return false;
}

void CToolWindowDrag::MoveWindowTo(QWidget* parent) {
  CFlatToolWindow* w = FWindow;
  // SetParentControl will convert the size from the old parent to the new one, so the rectangle is
  // first converted back to the old parent's frame. Without this the frame difference would be
  // applied twice.
  const QRect r = CFlatToolWindow::ChangeRect(FRect, FTarget, FStartParent, w->GetDockCaption());
  auto* startDock = qobject_cast<CFlatDock*>(FStartParent.data());
  // Must be read before the pause below, which turns the grouping off.
  const bool regroup = startDock && startDock->GetGrouping();
  // Destroyed in reverse order: the pause ends first and lays out the old dock, then the window is
  // shown in its new parent.
  CShowAfter show(w);
  CGroupingPause pause(startDock);
  try {
    // The window's position is relative to its parent while the drag worked on the screen, so only
    // the distance moved is added. The result then goes through screen coordinates into the new
    // parent's.
    const QPoint pos = w->pos() + (r.topLeft() - FStart);
    const QPoint global = FStartParent ? FStartParent->mapToGlobal(pos) : pos;
    const QPoint local = parent->mapFromGlobal(global);
    w->hide();
    w->setGeometry(QRect(local, r.size()));
    if (regroup) {
      // RemoveFromDock gets the dock but not the window. The window is raised to the top of the
      // dock's children just before the call, and must still be a child of the dock at that point.
      w->raise();
      RemoveFromDock(startDock);
    }
    w->SetParentControl(parent);
  } catch (const std::exception& e) {
    ReportLayoutFailure(w, e);
  }
}

void CToolWindowDrag::Finish() {
  CFlatToolWindow* w = FWindow;
  HideOutline();
  const QRect r = FRect;
  // Four outcomes: floating to floating just moves the window, docked to no target undocks it into
  // the client area, the same dock again moves it within that dock, and a different dock takes it
  // in.
  if (!FTarget && !FStartedDocked) {
    w->setGeometry(QRect(w->pos() + (r.topLeft() - FStart), r.size()));
  } else if (!FTarget && FStartedDocked) {
    MoveWindowTo(FStartParent->parentWidget());
  } else if (FTarget.data() == FStartParent.data()) {
    w->move(w->pos() + (r.topLeft() - FStart));
    // Marks the window for the layout that AlignIfNeed starts, so it has to be set before that
    // call.
    w->SetMoved(true);
    w->raise();
    FTarget->AlignIfNeed();
  } else {
    MoveWindowTo(FTarget);
  }
  Clear();
}

}  // namespace

bool ToolWindowDragging() { return Drag().Active(); }

void EndToolWindowDrag() {
  if (!Drag().Active()) return;
  // A made-up release takes the same path as a real one. If the cursor is outside the client area
  // by then, the drop uses the last position inside it.
  CMouseMessage m;
  m.Type = QEvent::MouseButtonRelease;
  m.GlobalPos = QCursor::pos();
  m.Button = Qt::LeftButton;
  ToolWindowDragHook(m);
}

bool ToolWindowDragHook(CMouseMessage& m) { return Drag().Track(m); }

// ---- CFlatToolWindow ----

CFlatToolWindow::CFlatToolWindow(QWidget* owner) : CWidget(owner) {
  setAutoFillBackground(true);
  // Hot buttons and sizing cursors depend on move events that arrive with no mouse button held.
  setMouseTracking(true);
  UpdateFrame();
  RegisterFlatControl(this, [this](const QPoint& p) { return IsMouseInside(p); });
}

CFlatToolWindow::~CFlatToolWindow() {
  // The handler's object may be the owner being destroyed around this window: by now it is
  // no longer of the class that has the method, and the event is not called.
  if (OnDestroy.IsAssigned() && FindMethodIndex(OnDestroy.Object->metaObject(), OnDestroy.Name) >= 0)
    CallEvent(OnDestroy, static_cast<QObject*>(this));
  // Ends a drag of this window while it can still release the mouse.
  if (Drag().Window() == this) Drag().Clear();
  CFlatDock* dock = Dock();
  // Closes the gap in a grouping dock, but not from inside a running layout, which would otherwise
  // be entered a second time.
  if (dock && dock->GetGrouping() && !LayoutRunning()) {
    raise();
    RemoveFromDock(dock);
  }
  core::UnRegisterTexts(this);
  UnregisterFlatControl(this);
}

void CFlatToolWindow::SetCaption(const QString& caption) {
  FCaption = caption;
  setWindowTitle(caption);
  update();
}

// Also sets the size to 8 points, whatever size the font had before.
void CFlatToolWindow::SetFontName(const QString& name) {
  QFont f = font();
  f.setFamily(name);
  f.setPointSize(8);
  setFont(f);
}

CFlatDock* CFlatToolWindow::GetDefaultDockedTo() const { return FDefaultDockedTo; }
void CFlatToolWindow::SetDefaultDockedTo(CFlatDock* dock) { FDefaultDockedTo = dock; }

void CFlatToolWindow::SetGrouping(bool grouping) {
  FGrouping = grouping;
  AlignIfNeed();
}

// A floating frame has no such strip, so there the flag is only stored; UpdateFrame picks it up
// when the window is next docked.
void CFlatToolWindow::SetDockCaption(bool on) {
  if (FDockCaption == on) return;
  FDockCaption = on;
  if (Docked()) UpdateFrame();
}

void CFlatToolWindow::SetLanguage(const QString& language) {
  if (language == FLanguage) return;
  FLanguage = language;
  core::RegisterTexts(this, language.toStdString());
}

// Before loading this only stores the flag; Loaded calls it again with the stored value to put it
// into effect.
void CFlatToolWindow::SetTransparent(bool transparent) {
  FTransparent = transparent;
  const bool skipBackground = FLoaded && FTransparent;
  setAutoFillBackground(!skipBackground);
  setAttribute(Qt::WA_OpaquePaintEvent, skipBackground);
}

void CFlatToolWindow::Loaded() {
  const bool first = !FLoaded;
  // Set before the calls below, because SetTransparent and AlignIfNeed both test it.
  FLoaded = true;
  SetTransparent(FTransparent);
  UpdateFrame();
  AlignIfNeed();
  if (first) CallEvent(OnCreate, static_cast<QObject*>(this));
}

void CFlatToolWindow::resizeEvent(QResizeEvent* event) {
  CWidget::resizeEvent(event);
  FSizeCorrection.Resized(this, QSize(ClientWidth(), ClientHeight()), OnSize, SizeHandler);
}

void CFlatToolWindow::setVisible(bool visible) {
  // Must be worked out before the base call changes the state: showing a hidden window or hiding a
  // shown one counts, showing a shown one doesn't and causes no layout.
  bool changed = visible == isHidden();
  CWidget::setVisible(visible);
  if (changed)
    if (CFlatDock* d = Dock()) d->AlignIfNeed();
}

CFlatDock* CFlatToolWindow::Dock() const { return qobject_cast<CFlatDock*>(parentWidget()); }
bool CFlatToolWindow::Docked() const { return Dock() != nullptr; }
bool CFlatToolWindow::InVerticalDock() const { return Docked() && Dock()->Vertical(); }

// The client area is what these margins leave. In a vertical dock the grip runs along the top, in
// a horizontal one down the left side. Run it again after a change of parent or of FDockCaption.
void CFlatToolWindow::UpdateFrame() {
  QMargins m;
  if (!Docked())
    m = QMargins(FrameWidth(), FloatingCaptionHeight(), FrameWidth(), FrameHeight());
  else if (InVerticalDock())
    m = QMargins(2, CaptionHeight(), 2, 2);
  else
    m = QMargins(CaptionHeight(), 2, 2, 2);
  if (Docked() && FDockCaption) m.setBottom(CaptionTextHeight() + 2);
  SetNonClient(m);
}

// Adds the difference between the two frames at the right and bottom, so the top left corner
// stays. From one floating parent to another, or between docks of the same orientation, the
// rectangle is unchanged.
QRect CFlatToolWindow::ChangeRect(const QRect& rect, const QWidget* from, const QWidget* to, bool dockCaption) {
  QRect r = rect;
  bool fromDock = qobject_cast<const CFlatDock*>(from) != nullptr;
  bool toDock = qobject_cast<const CFlatDock*>(to) != nullptr;
  const int c = CaptionHeight(), fx = FrameWidth(), fy = FrameHeight(), ct = CaptionTextHeight();
  // Width and height growth of a window moved out of a dock of that orientation.
  auto outOf = [&](bool vertical, int& dw, int& dh) {
    if (vertical) {
      // With c = 17 and fx = fy = 4, leaving a vertical dock adds 4 to the width and 7 to the
      // height; leaving a horizontal one adds -11 and 22. These figures must stay in step with the
      // margins in UpdateFrame, or the client size drifts with each docking.
      dw = 2 * fx - 4;
      dh = 2 * fy - 1;
    } else {
      dw = 2 * fx - (c - 2) - 4;
      dh = 2 * fy + c - 3;
    }
    if (dockCaption) dh -= ct;
  };
  if (fromDock && toDock) {
    bool v1 = IsVerticalDock(from), v2 = IsVerticalDock(to);
    if (v1 && !v2) {
      r.setRight(r.right() + (c - 2));
      r.setBottom(r.bottom() - (c - 2));
    } else if (!v1 && v2) {
      r.setRight(r.right() - (c - 2));
      r.setBottom(r.bottom() + (c - 2));
    }
  } else if (fromDock) {
    int dw, dh;
    outOf(IsVerticalDock(from), dw, dh);
    r.setRight(r.right() + dw);
    r.setBottom(r.bottom() + dh);
  } else if (toDock) {
    int dw, dh;
    outOf(IsVerticalDock(to), dw, dh);
    r.setRight(r.right() - dw);
    r.setBottom(r.bottom() - dh);
  }
  return r;
}

void CFlatToolWindow::SetParentControl(QWidget* p) {
  QWidget* old = parentWidget();
  if (p == old) return;
  // The path describes a place in the old dock only. Whoever needs it later has to save it first,
  // as CFlatDock::Remove does.
  if (qobject_cast<CFlatDock*>(old)) FDockPath.clear();
  bool toDock = qobject_cast<CFlatDock*>(p) != nullptr;
  if (toDock) FMoved = true;
  // Qt hides a widget when its parent changes, so the state is read here and a visible window is
  // shown again below.
  bool wasHidden = isHidden();
  if (p && old) {
    QRect r = ChangeRect(geometry(), old, p, FDockCaption);
    setGeometry(r);
  }
  setParent(p);
  // Has to follow setParent, since the margins depend on the parent the window has now.
  UpdateFrame();
  if (!wasHidden) show();
  if (auto* d = qobject_cast<CFlatDock*>(p)) d->AlignIfNeed();
}

void CFlatToolWindow::SwitchDocked() {
  if (CFlatDock* d = Dock())
    d->Remove(this);
  else if (FDefaultDockedTo)
    FDefaultDockedTo->Insert(this);
}

// The index counts child widgets that are not windows of their own: with a timer, a button, a
// dialog and an edit field as children, 1 gives the edit field. An index out of range gives null.
QWidget* CFlatToolWindow::WinControls(int i) const {
  std::vector<QWidget*> kids;
  for (QObject* o : children())
    if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) kids.push_back(static_cast<QWidget*>(o));
  return i >= 0 && size_t(i) < kids.size() ? kids[i] : nullptr;
}

void CFlatToolWindow::AlignIfNeed() {
  if (FLoaded && FGrouping) {
    // The window's own contents come first, then the dock around it. Both wait for loading to
    // finish and for this window's own grouping.
    AlignGroup(this);
    if (CFlatDock* d = Dock()) d->AlignIfNeed();
  }
}

// The close button takes the corner and the dock button sits beside it, or below it in a
// horizontal dock. In a vertical dock with a width of 100 and g = 12, close starts at x = 86 and
// dock at x = 74.
QRect CFlatToolWindow::ButtonRect(int index) const {
  const int g = CaptionButtonSize(), w = width();
  QRect close;
  if (!Docked()) {
    close = QRect(w - FrameWidth() - g - 1, FrameHeight() + 1, g, g);
    return index == 1 ? close : close.translated(-g, 0);
  }
  if (InVerticalDock()) {
    close = QRect(w - g - 2, 2, g, g);
    return index == 1 ? close : close.translated(-g, 0);
  }
  close = QRect(2, 2, g, g);
  return index == 1 ? close : close.translated(0, g);
}

int CFlatToolWindow::HitButton(const QPoint& p) const {
  // The Buttons option matters only in a dock; a floating window always has both buttons.
  if (Docked() && !Buttons) return -1;
  for (int i = 0; i < 2; ++i)
    if (ButtonRect(i).contains(p)) return i;
  return -1;
}

int CFlatToolWindow::SizingEdges(const QPoint& p) const {
  if (Docked() || !ReSizable) return 0;
  int edges = 0;
  if (p.x() < FrameWidth()) edges |= 1;
  if (p.y() < FrameHeight()) edges |= 2;
  if (p.x() >= width() - FrameWidth()) edges |= 4;
  if (p.y() >= height() - FrameHeight()) edges |= 8;
  // Without LeftTopMove a corner that touches the left or top edge doesn't size either: top right
  // gives 2 | 4 = 6, and 6 & 3 is not 0.
  if (!LeftTopMove && (edges & 3)) return 0;
  return edges;
}

void CFlatToolWindow::PaintFrame(QPainter& p) {
  CCanvas canvas(p);
  const int c = CaptionHeight(), g = CaptionButtonSize(), w = width(), h = height();
  QFont captionFont = FlatMetrics().CaptionFont;
  if (!Docked()) {
    QRect frame(0, 0, w, h);
    QRect edge = frame;
    canvas.DrawEdge(edge, CEdgeKind::edRaisedOuter, true);
    canvas.DrawEdge(edge, CEdgeKind::edRaisedInner, true);
    QRect cap(FrameWidth(), FrameHeight(), w - 2 * FrameWidth(), FloatingCaptionHeight() - 2 - FrameHeight());
    canvas.FillRect(cap, SysColor(CSysColor::clActiveCaption));
    canvas.Line(cap.left(), FloatingCaptionHeight() - 2, cap.right(), FloatingCaptionHeight() - 2,
                SysColor(CSysColor::clBtnFace));
    canvas.Line(cap.left(), FloatingCaptionHeight() - 1, cap.right(), FloatingCaptionHeight() - 1,
                SysColor(CSysColor::clBtnFace));
    QRect buttons(cap.right() + 1 - (2 * g + 2), cap.top(), 2 * g + 2, cap.height());
    DrawGlyphButtons(canvas, buttons.adjusted(0, 0, -1, 0), "ur", SysColor(CSysColor::clCaptionText), true, g, 2);
    p.setFont(captionFont);
    p.setPen(SysColor(CSysColor::clCaptionText));
    QRect text(cap.left() + 2, cap.top(), cap.width() - (2 * g + 2) - 2, cap.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(captionFont).elidedText(FCaption, Qt::ElideRight, text.width()));
    if (FHotButton >= 0) {
      QRect b = ButtonRect(FHotButton);
      canvas.DrawEdge(b, FButtonDown ? CEdgeKind::edSunkenOuter : CEdgeKind::edRaisedInner, false);
    }
    return;
  }
  QRect r(0, 0, w, h);
  canvas.DrawEdge(r, CEdgeKind::edRaisedInner, true);
  canvas.FrameRect(r, SysColor(CSysColor::clBtnFace));
  bool vertical = InVerticalDock();
  if (FDockCaption) {
    // Starts to the right of the grip in a horizontal dock; the width of 0 is replaced by setRight
    // on the next line.
    QRect strip(vertical ? 2 : c, h - 2 - CaptionTextHeight(), 0, CaptionTextHeight());
    strip.setRight(w - 2);
    QRect s = strip;
    canvas.DrawEdge(s, CEdgeKind::edSunkenOuter, true);
    canvas.FillRect(s, SysColor(CSysColor::clBtnFace));
    p.setFont(captionFont);
    p.setPen(SysColor(CSysColor::clBtnText));
    p.drawText(s.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(captionFont).elidedText(FCaption, Qt::ElideRight, s.width() - 4));
  }
  QRect grip = vertical ? QRect(1, 1, w - 2, c - 2) : QRect(1, 1, c - 2, h - 2);
  canvas.FillRect(grip, SysColor(CSysColor::clBtnFace));
  if (Buttons) {
    if (vertical) {
      DrawGlyphButtons(canvas, QRect(grip.left(), 2, grip.width() - 1, g), "tr", SysColor(CSysColor::clBtnText), true,
                       g, 2);
      // Shortens the grip so that the bars drawn below don't run under the buttons.
      grip.setRight(grip.right() - (2 * g + 2));
    } else {
      DrawGlyphButtons(canvas, QRect(2, 2, g, 2 * g), "rt", SysColor(CSysColor::clBtnText), false, g, 2);
      grip.setTop(grip.top() + 2 * g + 2);
    }
  }
  // Places two bars, each 3 pixels thick, near the middle of the grip: with c = 17, o is 4 and the
  // bars start at offsets 4 and 7.
  int o = (c - 2 - 7) >> 1;
  for (int i = 0; i < 2; ++i) {
    QRect bar = vertical ? QRect(grip.left() + 2, grip.top() + o + i * 3, grip.width() - 4, 3)
                         : QRect(grip.left() + o + i * 3, grip.top() + 2, 3, grip.height() - 4);
    QRect b = bar;
    canvas.DrawEdge(b, CEdgeKind::edRaisedInner, true);
    if (vertical)
      canvas.Line(bar.left() + 1, bar.top() + 1, bar.right() - 1, bar.top() + 1, SysColor(CSysColor::clBtnFace));
    else
      canvas.Line(bar.left() + 1, bar.top() + 1, bar.left() + 1, bar.bottom() - 1, SysColor(CSysColor::clBtnFace));
  }
  if (FHotButton >= 0) {
    QRect b = ButtonRect(FHotButton);
    canvas.DrawEdge(b, FButtonDown ? CEdgeKind::edSunkenOuter : CEdgeKind::edRaisedInner, false);
  }
}

// More than a query: when the point is off the hot button it also clears the hot and pressed state
// and repaints. It never makes a button hot; mouseMoveEvent does that.
bool CFlatToolWindow::IsMouseInside(const QPoint& screenPoint) {
  if (FHotButton >= 0 && ButtonRect(FHotButton).contains(mapFromGlobal(screenPoint))) return true;
  if (FHotButton >= 0) {
    FHotButton = -1;
    FButtonDown = false;
    update();
  }
  return false;
}

void CFlatToolWindow::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  if (FSizing && (event->buttons() & Qt::LeftButton)) {
    QPoint d = event->globalPosition().toPoint() - FSizeStart;
    // Each move starts again from the rectangle at the press and adds the whole distance, so
    // limits and handler answers don't build up from one move to the next.
    QRect r = FSizeRect;
    if (FSizing & 1) r.setLeft(std::min(r.left() + d.x(), r.right() - 2 * FrameWidth()));
    if (FSizing & 2) r.setTop(std::min(r.top() + d.y(), r.bottom() - FloatingCaptionHeight() - FrameHeight()));
    // The limits leave at least one client pixel: with a left of 100, a right of 299 and a frame
    // width of 4, a drag by -250 stops at 108 instead of 49.
    if (FSizing & 4) r.setRight(std::max(r.right() + d.x(), r.left() + 2 * FrameWidth()));
    if (FSizing & 8) r.setBottom(std::max(r.bottom() + d.y(), r.top() + FloatingCaptionHeight() + FrameHeight()));
    if (OnSizing.IsAssigned() || SizingHandler) {
      // The handler sees the client size of the proposed rectangle; the right and bottom
      // edges follow its answer.
      const QMargins frame = NonClient();
      const QSize client(r.width() - frame.left() - frame.right(), r.height() - frame.top() - frame.bottom());
      const QSize s = RunSizeEvent(OnSizing, SizingHandler, client);
      r.setRight(r.right() + s.width() - client.width());
      r.setBottom(r.bottom() + s.height() - client.height());
    }
    setGeometry(r);
    return;
  }
  if (FHotButton < 0) {
    int b = HitButton(p);
    if (b >= 0 && EnterFlatControl(this)) {
      FHotButton = b;
      update();
    }
  } else if (HitButton(p) != FHotButton) {
    IsMouseInside(event->globalPosition().toPoint());
  }
  int edges = SizingEdges(p);
  // The cases are sums of the edge bits: 3 is left and top, 12 right and bottom, 6 top and right,
  // 9 left and bottom. Other sums, such as both sides of a very narrow window, get the normal
  // cursor.
  switch (edges) {
    // clang-format off
    case 1: case 4: setCursor(Qt::SizeHorCursor); break;
    case 2: case 8: setCursor(Qt::SizeVerCursor); break;
    case 3: case 12: setCursor(Qt::SizeFDiagCursor); break;
    case 6: case 9: setCursor(Qt::SizeBDiagCursor); break;
    // clang-format on
    default: unsetCursor(); break;
  }
  CWidget::mouseMoveEvent(event);
}

void CFlatToolWindow::leaveEvent(QEvent* event) {
  // A point far off the screen is sure to miss the button, which clears the hot state.
  IsMouseInside(QPoint(-10000, -10000));
  CWidget::leaveEvent(event);
}

void CFlatToolWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return CWidget::mousePressEvent(event);
  QPoint p = event->position().toPoint();
  raise();
  setFocus(Qt::MouseFocusReason);
  // The order decides: a hot button wins over a sizing border, and only a press that is neither
  // can start a drag.
  if (FHotButton >= 0) {
    FButtonDown = true;
    update();
    return;
  }
  int edges = SizingEdges(p);
  if (edges) {
    FSizing = edges;
    FSizeStart = event->globalPosition().toPoint();
    FSizeRect = geometry();
    return;
  }
  bool deepEnough =
      Docked()
          ? QRect(2, 2, width() - 4, height() - 4).contains(p)
          : QRect(FrameWidth(), FrameHeight(), width() - 2 * FrameWidth(), height() - 2 * FrameHeight()).contains(p);
  // What lies outside the client area but not on the outermost border is the caption or grip, or
  // the caption strip of a docked window.
  if (deepEnough && !ClientRect().contains(p)) BeginDrag(event->globalPosition().toPoint());
}

void CFlatToolWindow::mouseReleaseEvent(QMouseEvent* event) {
  FSizing = 0;
  if (FHotButton >= 0 && FButtonDown) {
    // Kept aside because the button state is reset before the action, which may give the window a
    // new parent. Leaving the button while it is pressed has already cleared that state, so a
    // release elsewhere does nothing.
    int b = FHotButton;
    FButtonDown = false;
    FHotButton = -1;
    update();
    if (b == 0)
      SwitchDocked();
    else {
      // Closing destroys the window. Hiding lets its dock lay out at once, while the deletion
      // waits for the event loop so the object isn't destroyed inside its own handler.
      hide();
      deleteLater();
    }
    return;
  }
  CWidget::mouseReleaseEvent(event);
}

void CFlatToolWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!ClientRect().contains(event->position().toPoint())) SwitchDocked();
}

bool CFlatToolWindow::BeginDrag(const QPoint& globalPos) { return Drag().Begin(this, globalPos); }

// ---- CFlatDock ----

CFlatDock::CFlatDock(QWidget* owner) : CWidget(owner) {
  setAutoFillBackground(true);
  SetNonClient(QMargins(1, 1, 1, 1));
  // The first dock installs the hook, and the destructor of the last one removes it.
  if (Docks.empty()) AddMouseHook(&ToolWindowDragHook);
  Docks.insert(Docks.begin(), this);
}

CFlatDock::~CFlatDock() {
  auto it = std::find(Docks.begin(), Docks.end(), this);
  if (it != Docks.end()) Docks.erase(it);
  if (Docks.empty()) RemoveMouseHook(&ToolWindowDragHook);
  // Keeps AlignIfNeed from starting a layout during the rest of the destruction.
  FLoaded = false;
}

void CFlatDock::SetGrouping(bool grouping) {
  FGrouping = grouping;
  AlignIfNeed();
}

void CFlatDock::resizeEvent(QResizeEvent* event) {
  CWidget::resizeEvent(event);
  if (OnSize.IsAssigned()) RunSizeEvent(OnSize, {}, QSize(ClientWidth(), ClientHeight()));
}

void CFlatDock::Loaded() {
  FLoaded = true;
  // The first layout after loading has its own function; later changes go through AlignDock in
  // AlignIfNeed.
  if (FGrouping) AlignLoadedDock(this);
}

void CFlatDock::AlignIfNeed() {
  if (FLoaded && FGrouping) AlignDock(this);
}

void CFlatDock::PaintFrame(QPainter& p) {
  CCanvas canvas(p);
  DrawDockFrame(canvas, this);
}

void CFlatDock::Insert(CFlatToolWindow* window) {
  // Remembers the place before docking, which Remove uses when the dock is grouping.
  window->SaveLeft = window->Left();
  window->SaveTop = window->Top();
  if (!FGrouping) {
    window->SetParentControl(this);
    return;
  }
  // The window is placed by hand with the layout off; both come back however that ends.
  CFlagScope layoutOff(FGrouping, false);
  // Declared after the flag scope and so destroyed before it: the window is shown while grouping
  // is still off, and showing it starts no further layout.
  CShowAfter show(window);
  try {
    window->hide();
    window->SetParentControl(this);
    window->raise();
    InsertIntoDock(this);
  } catch (const std::exception& e) {
    ReportLayoutFailure(this, e);
  }
}

void CFlatDock::Remove(CFlatToolWindow* window) {
  // Saved before SetParentControl clears the path.
  window->SetSaveDockPathQ(window->GetDockPathQ());
  // Makes the next SwitchDocked bring the window back to this dock.
  window->SetDefaultDockedTo(this);
  QWidget* area = parentWidget();
  // Without grouping the window stays where it is on the screen; only a grouping dock,
  // which placed it itself, puts it back where it was before it docked.
  if (!FGrouping) {
    window->SetParentControl(area);
    return;
  }
  CFlagScope layoutOff(FGrouping, false);
  CShowAfter show(window);
  try {
    window->hide();
    window->raise();
    // Has to run while the window is still a child of the dock, so it comes before the change of
    // parent.
    RemoveFromDock(this);
    window->SetParentControl(area);
    // The saved position is relative to the client area, so it can be applied only once that is
    // the parent.
    window->move(window->SaveLeft, window->SaveTop);
  } catch (const std::exception& e) {
    ReportLayoutFailure(this, e);
  }
}

}  // namespace controls
