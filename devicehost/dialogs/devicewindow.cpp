#include "devicehost/dialogs/devicewindow.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

CDeviceWindowWidget::CDeviceWindowWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow, false);
}

CDeviceWindowWidget::~CDeviceWindowWidget() { HandleDestroyed(); }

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
// state lines and draws them again whenever the device asks for an update. The update may
// come from the simulation's thread: the repaint is posted to the window's own.
void CDeviceWindowWidget::UpdateView() {
  CDeviceWindow::UpdateView();
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

void CDeviceWindowWidget::paintEvent(QPaintEvent*) {
  if (!CheckDevice()) return;
  QPainter painter(this);
  const int line = fontMetrics().height();
  int y = 4;
  for (const std::string& text : GetDeviceState()) {
    painter.drawText(QRect(6, y, width() - 12, line), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
    y += line;
  }
}

QSize CDeviceWindowWidget::sizeHint() const { return {Width > 0 ? Width : 160, Height > 0 ? Height : 40}; }
