// Drawing on a painter in the terms the controls use: text runs at a point, fills, one-pixel
// frames, raised and sunken edges, polylines and a buffered paint that draws into an
// off-screen picture and copies it at the end.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <memory>

namespace gui {

enum class CEdgeKind { edRaisedInner, edRaisedOuter, edSunkenInner, edSunkenOuter };

// The system colours the controls draw with.
// clang-format off
enum class CSysColor { clBtnFace, clBtnText, clBtnShadow, clBtnHighlight, clWindow, clWindowText, clActiveCaption,
                 clCaptionText, clHighlight, clHighlightText };
// clang-format on
QColor SysColor(CSysColor color);

class CCanvas {
 public:
  explicit CCanvas(QPainter& painter) : P(painter) {}
  QPainter& Painter() { return P; }

  void SetFont(const QFont& font) { P.setFont(font); }
  QSize TextExtent(const QString& text) const;
  // Text with its top left at (x, y); with a background colour the text cell is filled first.
  void TextOut(int x, int y, const QString& text, const QColor& color);
  void TextOutOpaque(int x, int y, const QString& text, const QColor& color, const QColor& background);
  void FillRect(const QRect& r, const QColor& color) { P.fillRect(r, color); }
  // A one-pixel ring along the inside of r.
  void FrameRect(const QRect& r, const QColor& color);
  // A one-pixel edge along the inside of r; with adjust r shrinks by one on each side.
  void DrawEdge(QRect& r, CEdgeKind kind, bool adjust);
  void Line(int x1, int y1, int x2, int y2, const QColor& color);

 private:
  QPainter& P;
};

// A paint into an off-screen picture of the given size, copied onto the target painter
// at the given origin when the object ends (or at End).
class CBufferedPaint {
 public:
  CBufferedPaint(QPainter& target, const QRect& area, bool clear, const QColor& clearColor = Qt::transparent);
  ~CBufferedPaint() { End(); }
  QPainter& Painter() { return *FPainter; }
  void End();

 private:
  QPainter& FTarget;
  QRect FArea;
  QPixmap FPixmap;
  std::unique_ptr<QPainter> FPainter;
};

}  // namespace gui
