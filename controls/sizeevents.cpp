/*
 * Passes a copy of a window's client size through the function and then the published event, and
 * resizes the window by the difference they made.
 */
#include "controls/sizeevents.h"

#include <QWidget>

using core::CallEvent;
using core::CMethodRef;

namespace controls {

QSize RunSizeEvent(const CMethodRef& event, const CSizeHandler& handler, const QSize& size) {
  QSize s = size;
  if (handler) handler(s);
  if (event.IsAssigned()) {
    QSize* p = &s;
    CallEvent(event, p);
  }
  return s;
}

bool CSizeCorrection::Resized(QWidget* window, const QSize& clientSize, const CMethodRef& event,
                              const CSizeHandler& handler) {
  if (FBusy || (!event.IsAssigned() && !handler)) return false;
  const QSize s = RunSizeEvent(event, handler, clientSize);
  if (s == clientSize) return false;
  // The resize can bring another size event back here; the flag makes that nested call return
  // false.
  FBusy = true;
  window->resize(window->width() + s.width() - clientSize.width(), window->height() + s.height() - clientSize.height());
  FBusy = false;
  return true;
}

}  // namespace controls
