// Size events of windows: the handler gets the new client size and may change it (a view
// that shows whole cells rounds it down); the window then follows at once by the
// difference. Handlers are published methods taking a QSize*, or functions set in code.
#pragma once

#include <QSize>

#include <functional>

#include "core/components/componentmodel.h"

class QWidget;

namespace controls {

using CSizeHandler = std::function<void(QSize&)>;

// Runs the event and the function (either may be unset) on a copy of size; returns the size
// they left.
QSize RunSizeEvent(const core::CMethodRef& event, const CSizeHandler& handler, const QSize& size);

// The size correction of one window: guards against the resize it makes itself.
class CSizeCorrection {
 public:
  // After window's client area got clientSize: runs the handlers and resizes window by the
  // change they made. True when the size was corrected.
  bool Resized(QWidget* window, const QSize& clientSize, const core::CMethodRef& event, const CSizeHandler& handler);

 private:
  bool FBusy = false;
};

}  // namespace controls
