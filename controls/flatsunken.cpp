/*
 * Gives controls a border that is flat at rest and sunken while the mouse is over them or they
 * have the focus. A control registers a test with the tracking service and becomes the single hot
 * one through EnterFlatControl. It loses that state when the test fails for a point from the mouse
 * hook, the timer, a deactivation or another control's entry, so the test doubles as the leave
 * notification. Visibility changes are collected separately and applied by a posted call.
 */
#include "controls/flatsunken.h"

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "controls/drawsupport.h"
#include "controls/flatinit.h"
#include "controls/toolwindows.h"
#include "gui/events.h"
#include "gui/mousehook.h"

using core::CallEvent;

namespace controls {

using gui::AddMouseHook;
using gui::CCanvas;
using gui::CharSize;
using gui::CMouseMessage;
using gui::CTimer;
using gui::CWidget;
using gui::PostCall;
using gui::RemoveMouseHook;

// ---- CTransparentControl ----

CTransparentControl::CTransparentControl(QWidget* owner) : CWidget(owner) {
  AssignNameIfNeed(this);
  ApplyOpaque();
  FontChanged();
}

CTransparentControl::~CTransparentControl() {
  // By now the derived parts are gone, so the handler can use the object only as a
  // CTransparentControl.
  if (!FDestroyed) {
    FDestroyed = true;
    CallEvent(OnDestroy, static_cast<QObject*>(this));
  }
  FLoaded = false;
}

void CTransparentControl::Loaded() {
  SetLoaded(true);
  update();
}

void CTransparentControl::SetLoaded(bool loaded) {
  FLoaded = loaded;
  ApplyOpaque();
}

void CTransparentControl::SetOpaque(bool opaque) {
  FOpaque = opaque;
  ApplyOpaque();
}

void CTransparentControl::ApplyOpaque() {
  // Before it is loaded the background is erased as usual.
  bool noErase = FLoaded && FOpaque;
  // WA_OpaquePaintEvent promises Qt that the control paints all its pixels, so the background fill
  // is on exactly when the promise is off.
  setAttribute(Qt::WA_OpaquePaintEvent, noErase);
  setAutoFillBackground(!noErase);
}

void CTransparentControl::FontChanged() {
  QSize s = CharSize(font());
  CharWidth = s.width();
  CharHeight = s.height();
}

void CTransparentControl::changeEvent(QEvent* event) {
  CWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FontChanged();
}

void CTransparentControl::resizeEvent(QResizeEvent* event) {
  CWidget::resizeEvent(event);
  if (OnSize.IsAssigned()) {
    QSize s(ClientWidth(), ClientHeight());  // a copy: changes of the handler are ignored
    CallEvent(OnSize, s);
  }
}

void CTransparentControl::mouseReleaseEvent(QMouseEvent* event) {
  CWidget::mouseReleaseEvent(event);
  // Turns null if MouseReleased deletes the control; OnMouseUp is a member and must not be read
  // after that.
  const QPointer<CTransparentControl> alive(this);
  MouseReleased(event);  // a click handler may close the form that owns this control
  if (alive && OnMouseUp.IsAssigned())
    CallEvent(OnMouseUp, static_cast<QObject*>(this), event->button(), int(event->modifiers().toInt()),
              int(event->position().x()), int(event->position().y()));
}

// ---- tracking service ----

namespace {

// Control is a plain pointer, so a control must unregister before it is destroyed.
struct CFlatInfo {
  QWidget* Control;
  CMouseInsideTest Test;
};
std::vector<CFlatInfo> Tracked;  // most recently found first
QPointer<QWidget> Hot;
CTimer TrackTimer;

CFlatInfo* FindTracked(QWidget* control) {
  auto it =
      std::find_if(Tracked.begin(), Tracked.end(), [control](const CFlatInfo& i) { return i.Control == control; });
  if (it == Tracked.end()) return nullptr;
  // Moves the found entry to the front and keeps the order of the rest: A B C becomes C A B when C
  // is found. The returned pointer holds only until Tracked changes again.
  if (it != Tracked.begin()) std::rotate(Tracked.begin(), it, it + 1);
  return &Tracked.front();
}

void TestHot(const QPoint& p) {
  if (!Hot) return;
  CFlatInfo* info = FindTracked(Hot);
  if (info && !info->Test(p)) Hot = nullptr;
}

bool TrackingHook(CMouseMessage& message) {
  TestHot(message.GlobalPos);
  return true;
}

}  // namespace

bool ApplicationActive() {
  return QGuiApplication::applicationState() == Qt::ApplicationActive || QApplication::activeWindow() != nullptr;
}

void RegisterFlatControl(QWidget* control, CMouseInsideTest test) {
  // The first control starts the hook, the timer and the deactivation step, and the removal of the
  // last one ends them. The timer notices a pointer that left without a message to the hook.
  if (Tracked.empty()) {
    AddMouseHook(&TrackingHook);
    TrackTimer.Start(1000, [] { CheckHotFlatControl(); });
    // Losing the activation makes the control under the mouse leave.
    AddDeactivateStep(&Tracked, [] { LeaveFlatControls(); });
  }
  Tracked.insert(Tracked.begin(), CFlatInfo{control, std::move(test)});
}

void UnregisterFlatControl(QWidget* control) {
  if (Hot == control) Hot = nullptr;
  auto it =
      std::find_if(Tracked.begin(), Tracked.end(), [control](const CFlatInfo& i) { return i.Control == control; });
  if (it == Tracked.end()) return;
  Tracked.erase(it);
  if (Tracked.empty()) {
    TrackTimer.Stop();
    RemoveMouseHook(&TrackingHook);
    RemoveDeactivateStep(&Tracked);
  }
}

bool EnterFlatControl(QWidget* control) {
  if (Hot && Hot != control) {
    QWidget* previous = Hot;
    Hot = nullptr;
    // A point far outside makes the previous control's test fail, so it drops its hot look at once
    // and two controls are not hot together.
    if (CFlatInfo* info = FindTracked(previous)) info->Test(QPoint(-10000, -10000));
  }
  if (ApplicationActive()) {
    Hot = control;
    return true;
  }
  Hot = nullptr;
  return false;
}

QWidget* HotFlatControl() { return Hot; }
int FlatControlCount() { return int(Tracked.size()); }

void LeaveFlatControls() { TestHot(QPoint(-10000, -10000)); }

void CheckHotFlatControl() {
  if (Hot && !ToolWindowDragging()) TestHot(QCursor::pos());
}

// ---- CFlatSunken ----

CFlatSunken::CFlatSunken(QWidget* owner) : CTransparentControl(owner) {
  FSafeVisible = !isHidden();
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  SetNonClient(QMargins(2, 2, 2, 2));
  // The call is virtual, so a derived class such as the scroll bar adds its own clean-up when the
  // mouse leaves.
  RegisterFlatControl(this, [this](const QPoint& p) { return IsMouseInside(p); });
  AssignNameIfNeed(this);
}

CFlatSunken::~CFlatSunken() { UnregisterFlatControl(this); }

void CFlatSunken::SetFlatBorder(bool on) {
  if (FFlatBorder == on) return;
  FFlatBorder = on;
  SetNonClient(on ? QMargins(2, 2, 2, 2) : QMargins());
}

void CFlatSunken::PaintFrame(QPainter& p) {
  if (FVisibleCursor && hasFocus()) p.fillRect(CaretRect().translated(ClientRect().topLeft()), palette().text());
  if (!FFlatBorder) return;
  CCanvas canvas(p);
  if (MouseInside || hasFocus())
    DrawSunkenBorder(canvas, this);
  else
    DrawFlatBorder(canvas, this);
}

bool CFlatSunken::DoMouseEnter(int, int) {
  if (!EnterFlatControl(this)) return false;
  PrevMouseInside = MouseInside;
  MouseInside = true;
  if (FFlatBorder) update();
  return true;
}

// More than a query: a point outside the client area, and so also one on the 2 pixel border,
// clears MouseInside. A focused control stays sunken, so it needs no repaint then.
bool CFlatSunken::IsMouseInside(const QPoint& screenPoint) {
  QPoint c = mapFromGlobal(screenPoint) - ClientRect().topLeft();
  if (c.y() >= 0 && c.y() < ClientHeight() && c.x() >= 0 && c.x() < ClientWidth()) return true;
  PrevMouseInside = MouseInside;
  MouseInside = false;
  if (!hasFocus() && PrevMouseInside && FFlatBorder) update();
  return false;
}

void CFlatSunken::SafeEnter() {
  if (FFlatBorder) update();
}

void CFlatSunken::SafeExit() {
  if (!MouseInside && FFlatBorder) update();
}

void CFlatSunken::mouseMoveEvent(QMouseEvent* event) {
  if (!MouseInside && ApplicationActive()) {
    QPoint global = event->globalPosition().toPoint();
    if (IsMouseInside(global)) DoMouseEnter(event->position().toPoint().x(), event->position().toPoint().y());
  }
  CTransparentControl::mouseMoveEvent(event);
}

void CFlatSunken::focusInEvent(QFocusEvent* event) {
  // A control that may not keep the focus hands it to its parent, and focusOutEvent skips the
  // matching exit.
  if (!Focusable) {
    KillFocus();
    return;
  }
  CTransparentControl::focusInEvent(event);
  SafeEnter();
}

void CFlatSunken::focusOutEvent(QFocusEvent* event) {
  if (!Focusable) return;
  SafeExit();
  CTransparentControl::focusOutEvent(event);
}

void CFlatSunken::KillFocus() {
  if (hasFocus()) {
    if (QWidget* p = parentWidget())
      p->setFocus(Qt::OtherFocusReason);
    else
      clearFocus();
  }
}

// Takes off the fixed border only, 100 by 50 becoming 96 by 46, while ClientToSize adds the
// present difference between outer and client size.
void CFlatSunken::SizeToClient(int& w, int& h) const {
  QMargins m = FFlatBorder ? QMargins(2, 2, 2, 2) : QMargins();
  w -= m.left() + m.right();
  h -= m.top() + m.bottom();
}

void CFlatSunken::ClientToSize(int& w, int& h) const {
  w += Width() - ClientWidth();
  h += Height() - ClientHeight();
}

QRect CFlatSunken::CaretRect() const {
  return QRect(CursorX * CharWidth + CaretOrigin.x(), CursorY * CharHeight + CaretOrigin.y(), CharWidth, CharHeight);
}

void CFlatSunken::SetVisibleCursor(bool visible) {
  if (FVisibleCursor == visible) return;
  FVisibleCursor = visible;
  update();
}

void CFlatSunken::MoveCursor(int x, int y) {
  // The old cell has to be marked before the cursor changes, or the old caret could stay on
  // screen.
  update(CaretRect().translated(ClientRect().topLeft()));
  CursorX = x;
  CursorY = y;
  update(CaretRect().translated(ClientRect().topLeft()));
}

void CFlatSunken::SetSafeVisible(bool visible) {
  if (FSafeVisible == visible) return;
  FSafeVisible = visible;
  // One posted call serves several changes: it reads FSafeVisible when it runs, so hiding and
  // showing again before that changes nothing.
  if (!FPosted) {
    FPosted = true;
    PostCall(this, [this] { ApplySafeVisible(); });
  }
}

void CFlatSunken::showEvent(QShowEvent* event) {
  CTransparentControl::showEvent(event);
  // Showing the widget directly can go against a wish to stay hidden; a posted call then hides it
  // again.
  if (!FSafeVisible && !FPosted) {
    FPosted = true;
    PostCall(this, [this] { ApplySafeVisible(); });
  }
}

void CFlatSunken::childEvent(QChildEvent* event) {
  CTransparentControl::childEvent(event);
  if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
}

bool CFlatSunken::eventFilter(QObject* watched, QEvent* event) {
  // The filter stays on a child that moves to another parent, hence the parent check.
  if (ArrowKeys && event->type() == QEvent::KeyPress && watched->parent() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up:
      case Qt::Key_Right:
      case Qt::Key_Down: {
        // The child's arrow key goes to this control as a new event, and returning true keeps it
        // from the child.
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
        QApplication::sendEvent(this, &copy);
        return true;
      }
      default: break;
    }
  }
  return CTransparentControl::eventFilter(watched, event);
}

void CFlatSunken::ApplySafeVisible() {
  // Reset first, so that a handler below that calls SetSafeVisible can post again.
  FPosted = false;
  if (FSafeVisible == !isHidden()) return;
  setVisible(FSafeVisible);
  CallEvent(OnVisibleChanged, static_cast<QObject*>(this), FSafeVisible);
  if (VisibleChanged) VisibleChanged(this, FSafeVisible);
}

void CFlatHotState::MouseMoved(QWidget* view) {
  // FHot is cleared in MouseInside, so the view's registered test has to end up there.
  if (!FHot && EnterFlatControl(view)) {
    FHot = true;
    view->update();
  }
}

bool CFlatHotState::MouseInside(QWidget* view, const QPoint& screenPoint) {
  if (view->rect().contains(view->mapFromGlobal(screenPoint))) return true;
  FHot = false;
  view->update();
  return false;
}

void CFlatHotState::PaintFrame(QWidget* view, bool focused) const {
  // Opens its own painter, so it must run inside the view's paint event with no other painter
  // active on the view.
  QPainter p(view);
  CCanvas canvas(p);
  if (FHot || focused)
    DrawSunkenBorder(canvas, view);
  else
    DrawFlatBorder(canvas, view);
}

}  // namespace controls
