// The window that shows a device of an outside library: a plain widget whose handle the
// library receives as the parent of its drawing, sized as the library asks.
#pragma once

#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/outside/devices.h"

class CDeviceWindowWidget : public QWidget, public CDeviceWindow {
  Q_OBJECT
 public:
  explicit CDeviceWindowWidget(QWidget* parent = nullptr);
  ~CDeviceWindowWidget() override;

 protected:
  HWND GetHandle() override { return this; }
  CModelSize ParentSize() override;
  void BoundsChanged() override;
  void SetContainerCaption(const std::string& caption, bool dockCaption) override;
  void UpdateView() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QSize sizeHint() const override;

 private:
  // The lines last read from the device, and whether a repaint asked for by an update is
  // still to come (until then further updates read nothing).
  std::mutex FShownMutex;
  std::vector<std::string> FShown;
  std::atomic<bool> FRepaintPending{false};
};
