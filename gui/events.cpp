#include "gui/events.h"

#include <QMetaObject>

namespace gui {

void PostCall(QObject* receiver, std::function<void()> call) {
  QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}

void CTimer::Start(int intervalMs, std::function<void()> call) {
  if (!FTimer) FTimer = std::make_unique<QTimer>();
  FTimer->disconnect();
  QObject::connect(FTimer.get(), &QTimer::timeout, std::move(call));
  FTimer->start(intervalMs);
}

void CTimer::Stop() {
  if (FTimer) FTimer->stop();
}

}  // namespace gui
