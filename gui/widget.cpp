/*
 * Lays out and paints a widget as a frame with a client area inside it. A change of size,
 * alignment or margins ends in AlignChildren, as does a change of children by default, and strips
 * of the client area go to the aligned children. Their own resize events come back to the same
 * AlignChildren, so FAligning stays set during the pass to stop the recursion.
 */
#include "gui/widget.h"

#include <QChildEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

namespace gui {

CWidget::CWidget(QWidget* parent) : QWidget(parent) {}

void CWidget::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, std::max(0, width), std::max(0, height));
}

// With margins going from 1 on each side to left 3 and top 5, the shift is (2, 4) and a child at
// (10, 10) moves to (12, 14).
void CWidget::SetNonClient(const QMargins& margins) {
  QMargins old = contentsMargins();
  if (old == margins) return;
  // Children keep their place in the client area when the frame changes.
  QPoint shift(margins.left() - old.left(), margins.top() - old.top());
  if (!shift.isNull())
    for (QObject* o : children())
      if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) {
        auto* w = static_cast<QWidget*>(o);
        w->move(w->pos() + shift);
      }
  setContentsMargins(margins);
  AlignChildren();
  update();
}

void CWidget::SetClientSize(int width, int height) {
  QMargins m = NonClient();
  SetBounds(Left(), Top(), width + m.left() + m.right(), height + m.top() + m.bottom());
}

void CWidget::SetAlign(CAlign align) {
  if (FAlign == align) return;
  FAlign = align;
  if (auto* p = qobject_cast<CWidget*>(parentWidget())) p->AlignChildren();
}

void CWidget::AlignChildren() {
  if (FAligning || FAlignDisabled) return;
  FAligning = true;
  QRect r = ClientRect();
  const CAlign order[] = {CAlign::alTop, CAlign::alBottom, CAlign::alLeft, CAlign::alRight, CAlign::alClient};
  for (CAlign a : order) {
    for (QObject* o : children()) {
      auto* c = qobject_cast<CWidget*>(o);
      if (!c || c->isWindow() || c->Align() != a || c->isHidden()) continue;
      // The strip is taken off with the size read after SetBounds, since an override may choose
      // another one. QRect::bottom() is top + height - 1, hence the + 1: in an area 50 high a
      // bottom child 10 high gets top 40, and r then ends at 39.
      switch (a) {
        // clang-format off
        case CAlign::alTop: c->SetBounds(r.left(), r.top(), r.width(), c->Height()); r.setTop(r.top() + c->Height()); break;
        // clang-format on
        case CAlign::alBottom:
          c->SetBounds(r.left(), r.bottom() + 1 - c->Height(), r.width(), c->Height());
          r.setBottom(r.bottom() - c->Height());
          break;
        // clang-format off
        case CAlign::alLeft: c->SetBounds(r.left(), r.top(), c->Width(), r.height()); r.setLeft(r.left() + c->Width()); break;
        // clang-format on
        case CAlign::alRight:
          c->SetBounds(r.right() + 1 - c->Width(), r.top(), c->Width(), r.height());
          r.setRight(r.right() - c->Width());
          break;
        case CAlign::alClient: c->SetBounds(r.left(), r.top(), r.width(), r.height()); break;
        default: break;
      }
    }
  }
  FAligning = false;
}

void CWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.save();
  QRect c = ClientRect();
  p.setClipRect(c);
  p.translate(c.topLeft());
  PaintClient(p);
  // Drops the clip and the shift, so PaintFrame can reach the margins.
  p.restore();
  PaintFrame(p);
}

void CWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignChildren();
  Resized();
  if (OnSizeChanged) {
    QSize s(ClientWidth(), ClientHeight());
    OnSizeChanged(s);
  }
  // A new size of an aligned child moves its siblings too. If the parent's own pass caused it, the
  // parent's FAligning makes this call return at once.
  if (FAlign != CAlign::alNone)
    if (auto* p = qobject_cast<CWidget*>(parentWidget())) p->AlignChildren();
}

void CWidget::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  if ((event->added() || event->removed()) && event->child()->isWidgetType()) ControlsChanged();
}

QSize CharSize(const QFont& font) {
  QFontMetrics fm(font);
  return QSize(fm.horizontalAdvance(QStringLiteral("W")), fm.height());
}

}  // namespace gui
