/*
 * Lets the user drag and size controls while shift is held, and supplies a label, a button and a
 * hot-key field that carry this ability. Each of the three creates a CFreeBehaviour as its child,
 * which filters the control's events before the control handles them. A shift press records the
 * starting geometry, later mouse moves compute the new geometry from that record, and a release
 * ends the drag. Where the filter returns true, the control's own handler never runs.
 */
#include "devices/standard/views/freecontrols.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/flatinit.h"
#include "devices/standard/views/viewbase.h"

using controls::ControlsContext;

namespace bp {

int GridX() { return std::max(1, ControlsContext().GridWidth); }
int GridY() { return std::max(1, ControlsContext().GridHeight); }

// Integer division drops the remainder towards zero: with a step of 8, 23 becomes 16, and -3
// becomes 0.
QPoint SnapToGrid(QPoint p) { return QPoint(p.x() / GridX() * GridX(), p.y() / GridY() * GridY()); }

CFreeBehaviour::CFreeBehaviour(QWidget* control) : QObject(control), FControl(control) {
  // The control is also the QObject parent, so the filter is deleted with it and FControl needs no
  // separate cleanup.
  control->installEventFilter(this);
}

bool CFreeBehaviour::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FControl) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click, so without this case a drag
    // begun that way would not start.
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!(e->modifiers() & Qt::ShiftModifier) || e->button() != Qt::LeftButton) return false;
      const QPoint p = e->position().toPoint();
      // The corner counts inside the control: at a width of 100 and a Corner of 3, x must be 97 to
      // 99.
      const bool corner = Resizable && p.x() >= FControl->width() - Corner && p.x() < FControl->width() &&
                          p.y() >= FControl->height() - Corner && p.y() < FControl->height();
      FDrag = corner ? dSize : dMove;
      // Screen coordinates are used because the control moves under the cursor, which would shift
      // positions measured relative to it.
      FStart = e->globalPosition().toPoint();
      FStartRect = FControl->geometry();
      return true;
    }
    case QEvent::MouseMove: {
      // Shift is not tested again, so a drag goes on when the key is let go early.
      if (FDrag == dNone) return false;
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint delta = e->globalPosition().toPoint() - FStart;
      if (FDrag == dMove) {
        // The place snaps to the grid in the parent's client coordinates; the size stays.
        QPoint to = FStartRect.topLeft() + delta;
        to = QPoint(std::max(0, to.x()), std::max(0, to.y()));
        FControl->move(SnapToGrid(to));
      } else {
        const int w = std::max(0, FStartRect.width() + delta.x()), h = std::max(0, FStartRect.height() + delta.y());
        // The size is cut down to whole steps but keeps at least one. With a step of 8 and a
        // starting width of 50, a delta of 5 gives 55 and then 48, while a delta of -60 gives 0
        // and then 8.
        FControl->resize(std::max(GridX(), w / GridX() * GridX()), std::max(GridY(), h / GridY() * GridY()));
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      // The release is swallowed like the press was, so the control does not see half a click.
      if (FDrag == dNone) return false;
      FDrag = dNone;
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (!ForwardKeys) return false;
      // The key goes to the window that holds the view (outside the library's widgets).
      QWidget* top = FControl;
      while (top->parentWidget() && !qobject_cast<CViewWindow*>(top)) top = top->parentWidget();
      // This is null when the walk ended at a widget without a parent; the key then stays with the
      // control.
      QWidget* host = top->parentWidget();
      if (!host) return false;
      auto* e = static_cast<QKeyEvent*>(event);
      QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
      QApplication::sendEvent(host, &copy);
      return true;
    }
    default: return false;
  }
}

CFreeLabel::CFreeLabel(QWidget* parent) : QWidget(parent), Free(new CFreeBehaviour(this)) {
  setFont(QFont("Tahoma", 8));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(false);
  Measure();
}

void CFreeLabel::SetCaption(const QString& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  Measure();
  update();
}

void CFreeLabel::SetTextColor(const QColor& color) {
  FColor = color;
  update();
}

void CFreeLabel::Measure() {
  const QFontMetrics m(font());
  // An empty caption still gets a width of one pixel.
  resize(std::max(1, m.horizontalAdvance(FCaption)), m.height());
}

void CFreeLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) Measure();
}

void CFreeLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(FColor);
  p.drawText(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignTop, FCaption);
}

CFreeButton::CFreeButton(QWidget* parent) : QToolButton(parent), Free(new CFreeBehaviour(this)) {
  setFont(QFont("Tahoma", 8));
  // The view takes the keys (hot keys); a focused button would also click on Space.
  setFocusPolicy(Qt::NoFocus);
}

CFreeHotKey::CFreeHotKey(QWidget* parent) : CHotKeyEdit(parent), Free(new CFreeBehaviour(this)) {
  setFont(QFont("Tahoma", 8));
}

void CFreeHotKey::keyPressEvent(QKeyEvent* event) {
  // A code of 0 changes and reports nothing. Auto-repeat sets the field again but is not reported,
  // so holding a key gives one OnKeyDown.
  const std::uint16_t code = KeyEventToShortCut(event);
  if (code) SetHotKey(code);
  if (code && !event->isAutoRepeat() && OnKeyDown) OnKeyDown(code);
  event->accept();
}

void CFreeHotKey::keyReleaseEvent(QKeyEvent* event) {
  const std::uint16_t code = KeyEventToShortCut(event);
  if (code && !event->isAutoRepeat() && OnKeyUp) OnKeyUp(code);
  event->accept();
}

}  // namespace bp
