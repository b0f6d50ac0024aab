// The window that shows a device of an outside library: a plain widget whose window record
// the library receives (SetParentHWND) to draw the device in, sized as the library asks.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "debugger/outside/devices.h"

class CDeviceWindowWidget : public QWidget, public CDeviceWindow {
  Q_OBJECT
 public:
  explicit CDeviceWindowWidget(QWidget* parent = nullptr);
  ~CDeviceWindowWidget() override;

  // The library installed a paint routine.
  bool LibraryDraws();
  // The record the library draws through.

 protected:
  void* GetHandle() override { return &FModelWindow; }
  CModelSize ParentSize() override;
  void BoundsChanged() override;
  void SetContainerCaption(const std::string& caption, bool dockCaption) override;
  void AssignOnXXX() override;
  void ResetOnXXX() override;
  void UpdateView() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QSize sizeHint() const override;

 private:
  static void SetPaint(CModelWindow* window, CModelPaintProc paint, void* context);
  static void Invalidate(CModelWindow* window);
  // The device drawn by its library into a frame of the window's size (on the thread that
  // drives the library).
  QImage Render();
  void TakeShownCopy();

  CModelWindow FModelWindow{};
  // The lines last read from the device, the paint routine with its context, the last
  // frame the library drew and the window's size, font and background for drawing away
  // from the window's thread; and whether a repaint asked for by an update is still to
  // come (until then further updates read and draw nothing).
  std::mutex FShownMutex;
  std::vector<std::string> FShown;
  CModelPaintProc FPaint = nullptr;
  void* FPaintContext = nullptr;
  QImage FFrame;
  QSize FSize;
  QFont FFont;
  QRgb FBackground = 0;
  std::atomic<bool> FRepaintPending{false};
};
