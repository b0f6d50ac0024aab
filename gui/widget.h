// The base of every control: a QWidget with bounds in its parent's coordinates, a client
// area inside a frame the control draws itself (the non-client margins), alignment to an
// edge of its parent, a size event and a paint split into frame and client.
#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

class QPainter;

namespace gui {

enum class CAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class CWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CWidget(QWidget* parent = nullptr);

  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  virtual void SetBounds(int left, int top, int width, int height);

  // The frame around the client area; the client area is what it leaves. Children are
  // placed in the client area: a change of the frame moves them with it.
  QMargins NonClient() const { return contentsMargins(); }
  void SetNonClient(const QMargins& margins);
  QRect ClientRect() const { return contentsRect(); }
  int ClientWidth() const { return contentsRect().width(); }
  int ClientHeight() const { return contentsRect().height(); }
  void SetClientSize(int width, int height);

  CAlign Align() const { return FAlign; }
  void SetAlign(CAlign align);
  // Lays the aligned children out: top and bottom first, then left and right, then client.
  void AlignChildren();
  // While non-zero, alignment requests are ignored.

  // Called after every size change with the new client size; changes are ignored.
  std::function<void(QSize&)> OnSizeChanged;

 protected:
  // The frame (whole widget rectangle, (0, 0) based), drawn after the client.
  virtual void PaintFrame(QPainter&) {}
  // The client area; the painter's origin is the client area's top left.
  virtual void PaintClient(QPainter&) {}
  // Called after a resize (after the aligned children moved).
  virtual void Resized() {}
  // A windowed child was inserted or removed.
  virtual void ControlsChanged() { AlignChildren(); }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  CAlign FAlign = CAlign::alNone;
  int FAlignDisabled = 0;
  bool FAligning = false;
};

// Pixel size of one character ("W") in a font.
QSize CharSize(const QFont& font);

}  // namespace gui
