#include "devicehost/dialogs/devicewindow.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

CDeviceWindowWidget::CDeviceWindowWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow, false);
  setFocusPolicy(Qt::ClickFocus);
}

CDeviceWindowWidget::~CDeviceWindowWidget() {
  LeaveUpdates();
  HandleDestroyed();
}

CModelSize CDeviceWindowWidget::ParentSize() {
  const QWidget* p = parentWidget();
  return p ? CModelSize{p->width(), p->height()} : CModelSize{width(), height()};
}

// A device that asks for no size still gets room for its state lines.
void CDeviceWindowWidget::BoundsChanged() { setGeometry(x(), y(), Width > 0 ? Width : 160, Height > 0 ? Height : 40); }

void CDeviceWindowWidget::SetContainerCaption(const std::string& caption, bool) {
  if (QWidget* p = parentWidget()) p->setWindowTitle(QString::fromStdString(caption));
}

// A plain-C library has no way to draw into this window, so the window shows the device's
// state lines and draws them again whenever the device asks for an update. While a run is
// in progress the library is driven on the simulation's thread, and only that thread may
// call into it: the update (which comes from there) reads the lines once per repaint and
// the repaint, posted to the window's thread, draws that copy. Between runs the repaint
// reads the lines itself. When the engine's refresh draws the windows during a run, it
// updates them on the main thread with the run paused, and the worker posts nothing.
void CDeviceWindowWidget::UpdateView() {
  CDeviceWindow::UpdateView();
  if (GetDevices()->GetDrawnByRefresh()) return;
  if (FRepaintPending.exchange(true)) return;
  std::vector<std::string> lines;
  // Between runs the repaint reads the lines itself.
  if (GetDevices()->GetSimulating() && ReadDeviceState(lines)) {
    std::lock_guard<std::mutex> lock(FShownMutex);
    FShown = std::move(lines);
  }
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

void CDeviceWindowWidget::paintEvent(QPaintEvent*) {
  FRepaintPending.store(false);
  // Not CheckDevice: its busy flag belongs to the simulation's thread during a run.
  if (!GetDevices() || !GetDevices()->GetReady() || !GetDeviceID()) return;
  std::vector<std::string> lines;
  if (!GetDevices()->GetSimulating() && ReadDeviceState(lines)) {
    std::lock_guard<std::mutex> lock(FShownMutex);
    FShown = lines;
  } else {
    std::lock_guard<std::mutex> lock(FShownMutex);
    lines = FShown;
  }
  QPainter painter(this);
  const int line = fontMetrics().height();
  int y = 4;
  for (const std::string& text : lines) {
    painter.drawText(QRect(6, y, width() - 12, line), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
    y += line;
  }
}

// Keys go to the window's key handler first (the main window's menu shortcuts); what it
// leaves goes on to the windows around this one.
void CDeviceWindowWidget::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) {
    int key = event->key();
    OnKeyDown(this, key, int(event->modifiers() & ~Qt::KeypadModifier));
    if (key == 0) {
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

QSize CDeviceWindowWidget::sizeHint() const { return {Width > 0 ? Width : 160, Height > 0 ? Height : 40}; }
