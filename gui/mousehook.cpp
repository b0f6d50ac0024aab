#include "gui/mousehook.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace gui {

namespace {

std::vector<CMouseHook> Hooks;  // newest first

bool IsMouseType(QEvent::Type t) {
  return t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
         t == QEvent::MouseButtonDblClick || t == QEvent::Wheel;
}

class CHookFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QEvent::Type t = event->type();
    if (!IsMouseType(t) || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    CMouseMessage m;
    m.Type = t;
    m.Target = w;
    m.Event = event;
    qint64 stamp = 0;
    if (t == QEvent::Wheel) {
      auto* we = static_cast<QWheelEvent*>(event);
      m.GlobalPos = we->globalPosition().toPoint();
      m.WheelDelta = we->angleDelta().y();
      m.Buttons = we->buttons();
      stamp = we->timestamp();
    } else {
      auto* me = static_cast<QMouseEvent*>(event);
      m.GlobalPos = me->globalPosition().toPoint();
      m.Button = me->button();
      m.Buttons = me->buttons();
      stamp = me->timestamp();
    }
    // Qt hands a message that the widget did not take on to its parents as a copy; the
    // callbacks see each message once.
    if (FLast && t == FLastType && stamp == FLastStamp && m.GlobalPos == FLastPos && w->isAncestorOf(FLast))
      return FLastSwallowed;
    FLast = w;
    FLastType = t;
    FLastStamp = stamp;
    FLastPos = m.GlobalPos;
    FLastSwallowed = !RunMouseHooks(m);
    if (!FLastSwallowed && m.Target != w && m.Target) {
      // A callback sent the message elsewhere: deliver it there instead.
      if (t == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(event);
        QWheelEvent copy(m.Target->mapFromGlobal(we->globalPosition()), we->globalPosition(), we->pixelDelta(),
                         we->angleDelta(), we->buttons(), we->modifiers(), we->phase(), we->inverted());
        QPointer<QWidget> target = m.Target;
        FLast = nullptr;
        QApplication::sendEvent(target, &copy);
      }
      FLastSwallowed = true;
    }
    return FLastSwallowed;
  }

  QPointer<QWidget> FLast;
  QEvent::Type FLastType = QEvent::None;
  qint64 FLastStamp = 0;
  QPoint FLastPos;
  bool FLastSwallowed = false;
};

std::unique_ptr<CHookFilter> Filter;

}  // namespace

void AddMouseHook(CMouseHook hook) {
  if (Hooks.empty() && qApp) {
    Filter = std::make_unique<CHookFilter>();
    qApp->installEventFilter(Filter.get());
  }
  Hooks.insert(Hooks.begin(), hook);
}

void RemoveMouseHook(CMouseHook hook) {
  auto it = std::find(Hooks.begin(), Hooks.end(), hook);
  if (it == Hooks.end()) return;
  Hooks.erase(it);
  if (Hooks.empty() && Filter) {
    if (qApp) qApp->removeEventFilter(Filter.get());
    Filter.reset();
  }
}

bool MouseHookInstalled() { return Filter != nullptr; }
int MouseHookCount() { return int(Hooks.size()); }

bool RunMouseHooks(CMouseMessage& message) {
  bool pass = true;
  // A copy: callbacks may add or remove callbacks.
  std::vector<CMouseHook> hooks = Hooks;
  for (CMouseHook h : hooks)
    if (!h(message)) pass = false;
  return pass;
}

}  // namespace gui
