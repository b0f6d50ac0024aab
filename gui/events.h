// Posted calls: work that must run after the current handler returned, when the event loop
// next runs, on the receiver's thread; dropped when the receiver is gone by then.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace gui {

void PostCall(QObject* receiver, std::function<void()> call);

// A repeating timer calling a function; stopped while not running.
class CTimer {
 public:
  CTimer() = default;
  void Start(int intervalMs, std::function<void()> call);
  void Stop();
  bool Running() const { return FTimer && FTimer->isActive(); }

 private:
  std::unique_ptr<QTimer> FTimer;
};

}  // namespace gui
