#include "devicehost/dialogs/devicewindow.h"

CDeviceWindowWidget::CDeviceWindowWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow, false);
}

CDeviceWindowWidget::~CDeviceWindowWidget() { HandleDestroyed(); }

CModelSize CDeviceWindowWidget::ParentSize() {
  const QWidget* p = parentWidget();
  return p ? CModelSize{p->width(), p->height()} : CModelSize{width(), height()};
}

void CDeviceWindowWidget::BoundsChanged() { setGeometry(x(), y(), Width, Height); }

void CDeviceWindowWidget::SetContainerCaption(const std::string& caption, bool) {
  if (QWidget* p = parentWidget()) p->setWindowTitle(QString::fromStdString(caption));
}
