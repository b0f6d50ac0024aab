// What the screen shows of a widget after the program's own repaints. grab() paints the
// whole widget afresh and so shows what a full repaint would show; a window that repaints
// only a part of itself keeps the rest as it was on the screen, and only the window's
// pixels tell. Under the offscreen platform these are the top-level window's backing store
// as last flushed, under X the window's pixels on the X screen. Header-only: each widget
// test includes it.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace testsupport {

inline QImage ScreenShown(QWidget* widget) {
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, QPoint(0, 0));
  QScreen* screen = top->screen();
  if (screen == nullptr) return QImage();
  const QPixmap shown = screen->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height());
  return shown.toImage().convertToFormat(QImage::Format_RGB32);
}

// The widget as a full repaint draws it, in the same format.
inline QImage FullyPainted(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace testsupport
