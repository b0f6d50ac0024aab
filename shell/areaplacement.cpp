#include "shell/areaplacement.h"

#include <QChildEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <algorithm>

QRect FreePlace(QSize size, const QRect& view, const std::vector<QRect>& others, int step, int index) {
  size = size.boundedTo(view.size());
  step = std::max(step, 1);
  for (int y = view.top(); y + size.height() <= view.bottom() + 1; y += step)
    for (int x = view.left(); x + size.width() <= view.right() + 1; x += step) {
      const QRect place(QPoint(x, y), size);
      if (std::none_of(others.begin(), others.end(), [&](const QRect& r) { return r.intersects(place); }))
        return place;
    }
  // Every place covers another window: the cascade, started again where it would leave the view.
  const int cascade = 24;
  const int room = std::min(view.width() - size.width(), view.height() - size.height()) / cascade + 1;
  const int k = room > 0 ? std::max(index, 0) % room : 0;
  return QRect(view.topLeft() + QPoint(k * cascade, k * cascade), size);
}

namespace {

// Set on a window of the area once its place is settled: by the placer when it first shows,
// or by a stored desktop.
constexpr const char* ShownKey = "TarlinShownInArea";

class CAreaPlacer final : public QObject {
 public:
  explicit CAreaPlacer(QMdiArea* area) : QObject(area), Area(area), Viewport(area->viewport()) {
    Viewport->installEventFilter(this);
    for (QMdiSubWindow* sub : area->subWindowList()) Watch(sub);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Compared with the viewport kept: the area, whose child this is, may be half destroyed
    // when its children's last events arrive, and no longer answers for its viewport.
    if (watched == Viewport) {
      // A child is polished before it is first shown, when it is whole (not when added).
      if (event->type() == QEvent::ChildPolished)
        if (auto* sub = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child())) Watch(sub);
      return false;
    }
    if (event->type() == QEvent::Show) {
      auto* sub = static_cast<QMdiSubWindow*>(watched);
      if (!sub->property(ShownKey).toBool()) {
        sub->setProperty(ShownKey, true);
        Fit(sub);
        // What the window's view does to its size once it shows is taken into account too.
        QPointer<QMdiSubWindow> later = sub;
        QTimer::singleShot(0, this, [this, later] {
          if (later) Fit(later);
        });
      }
    }
    return false;
  }

 private:
  void Watch(QMdiSubWindow* sub) {
    sub->removeEventFilter(this);
    sub->installEventFilter(this);
  }

  void Fit(QMdiSubWindow* sub) {
    if (!Area->isVisible() || !sub->isVisible() || sub->isMaximized() || sub->isMinimized()) return;
    const QRect view(QPoint(0, 0), Area->viewport()->size());
    if (view.width() < 40 || view.height() < 40 || view.contains(sub->geometry())) return;
    std::vector<QRect> others;
    for (QMdiSubWindow* other : Area->subWindowList())
      if (other != sub && other->isVisible() && !other->isMinimized()) others.push_back(other->geometry());
    sub->setGeometry(FreePlace(sub->size(), view, others, 16, int(others.size())));
  }

  QMdiArea* Area;
  QWidget* const Viewport;  // the area's, which it keeps for its life
};

}  // namespace

void KeepStoredPlace(QWidget* window) {
  if (window) window->setProperty(ShownKey, true);
}

void KeepNewWindowsInView(QMdiArea* area) {
  static const char* const name = "TarlinAreaPlacer";
  if (area && !area->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) (new CAreaPlacer(area))->setObjectName(name);
}
