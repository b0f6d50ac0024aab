// The application's mouse hook: any number of callbacks see every mouse message of the GUI
// thread (moves, presses, releases, double clicks, wheel) before the widget under it gets
// it, and any of them may swallow it. All callbacks see a message even after one refused
// it. An event filter on the application stands in for the system's message hook; it is
// installed while at least one callback is registered.
#pragma once

#include <QEvent>
#include <QPoint>

class QObject;
class QWidget;

namespace gui {

struct CMouseMessage {
  QEvent::Type Type = QEvent::None;  // MouseMove, MouseButtonPress, MouseButtonRelease, MouseButtonDblClick, Wheel
  QWidget* Target = nullptr;         // the widget the message is for; a callback may change it
  QPoint GlobalPos;
  Qt::MouseButton Button = Qt::NoButton;
  Qt::MouseButtons Buttons;
  int WheelDelta = 0;
  QEvent* Event = nullptr;  // the original event, or null for a synthetic message
};

// Answers false to swallow the message.
using CMouseHook = bool (*)(CMouseMessage& message);

void AddMouseHook(CMouseHook hook);
// Removing a callback that is not registered changes nothing.
void RemoveMouseHook(CMouseHook hook);
bool MouseHookInstalled();
int MouseHookCount();
// Runs the callbacks on a message (the filter does this for real ones; the deactivation
// handler feeds synthetic ones). False when any callback refused it.
bool RunMouseHooks(CMouseMessage& message);

}  // namespace gui
