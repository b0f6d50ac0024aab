// Controls the user arranges freely on a view: with the shift key held a control is
// dragged from any point (and, when resizable, sized from its lower right corner), its
// place and size snapping to the layout grid. Without shift a control behaves as usual.
// Their owners read the places back when they store their settings.
#pragma once

#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "devices/standard/views/dialogs.h"

namespace bp {

// The free behaviour, attached to a control as an event filter.
class CFreeBehaviour : public QObject {
  Q_OBJECT
 public:
  explicit CFreeBehaviour(QWidget* control);
  bool Resizable = false;
  // Keys that the control does not use go to the window the view is embedded in.
  bool ForwardKeys = false;
  // Size of the corner square that sizes a resizable control.
  static constexpr int Corner = 3;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum CDrag { dNone, dMove, dSize };
  QWidget* FControl;
  CDrag FDrag = dNone;
  QPoint FStart;
  QRect FStartRect;
};

// The grid steps of the layout (at least 1 each).
int GridX();
int GridY();
// Snaps a position to the grid (truncating, as the drag does).
QPoint SnapToGrid(QPoint p);

// A label that paints only its caption (the view shows through) and sizes itself to it.
class CFreeLabel : public QWidget {
  Q_OBJECT
 public:
  explicit CFreeLabel(QWidget* parent);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  QColor TextColor() const { return FColor; }
  void SetTextColor(const QColor& color);
  CFreeBehaviour* Free;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Measure();
  QString FCaption;
  QColor FColor = Qt::black;
};

// A button the view places freely; in trigger mode it latches down on one click and
// comes up on the next.
class CFreeButton : public QToolButton {
  Q_OBJECT
 public:
  explicit CFreeButton(QWidget* parent);
  CFreeBehaviour* Free;
};

// The hot-key field of the keyboard view: key combinations typed into it are reported
// on key down and key up.
class CFreeHotKey : public CHotKeyEdit {
  Q_OBJECT
 public:
  explicit CFreeHotKey(QWidget* parent);
  std::function<void(std::uint16_t)> OnKeyDown, OnKeyUp;
  CFreeBehaviour* Free;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

}  // namespace bp
