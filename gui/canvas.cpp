#include "gui/canvas.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

namespace gui {

QColor SysColor(CSysColor color) {
  QPalette pal = QApplication::palette();
  switch (color) {
    case CSysColor::clBtnFace: return pal.color(QPalette::Button);
    case CSysColor::clBtnText: return pal.color(QPalette::ButtonText);
    case CSysColor::clBtnShadow: return pal.color(QPalette::Dark);
    case CSysColor::clBtnHighlight: return pal.color(QPalette::Light);
    case CSysColor::clWindow: return pal.color(QPalette::Base);
    case CSysColor::clWindowText: return pal.color(QPalette::Text);
    case CSysColor::clActiveCaption: return pal.color(QPalette::Active, QPalette::Highlight);
    case CSysColor::clCaptionText: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case CSysColor::clHighlight: return pal.color(QPalette::Highlight);
    case CSysColor::clHighlightText: return pal.color(QPalette::HighlightedText);
  }
  return Qt::black;
}

QSize CCanvas::TextExtent(const QString& text) const {
  QFontMetrics fm(P.font());
  return QSize(fm.horizontalAdvance(text), fm.height());
}

void CCanvas::TextOut(int x, int y, const QString& text, const QColor& color) {
  QFontMetrics fm(P.font());
  P.setPen(color);
  P.drawText(x, y + fm.ascent(), text);
}

void CCanvas::TextOutOpaque(int x, int y, const QString& text, const QColor& color, const QColor& background) {
  QSize s = TextExtent(text);
  P.fillRect(QRect(x, y, s.width(), s.height()), background);
  TextOut(x, y, text, color);
}

void CCanvas::FrameRect(const QRect& r, const QColor& color) {
  if (r.width() <= 0 || r.height() <= 0) return;
  P.fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
  P.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
  P.fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
  P.fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
}

void CCanvas::DrawEdge(QRect& r, CEdgeKind kind, bool adjust) {
  bool raised = kind == CEdgeKind::edRaisedInner || kind == CEdgeKind::edRaisedOuter;
  QColor light =
      SysColor(kind == CEdgeKind::edRaisedOuter || kind == CEdgeKind::edSunkenInner ? CSysColor::clBtnFace
                                                                                    : CSysColor::clBtnHighlight);
  QColor dark = SysColor(CSysColor::clBtnShadow);
  if (kind == CEdgeKind::edRaisedOuter) light = SysColor(CSysColor::clBtnHighlight);
  QColor tl = raised ? light : dark, br = raised ? dark : light;
  if (r.width() > 0 && r.height() > 0) {
    P.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    P.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    P.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    P.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
  }
  if (adjust) r.adjust(1, 1, -1, -1);
}

void CCanvas::Line(int x1, int y1, int x2, int y2, const QColor& color) {
  P.setPen(QPen(color, 0));
  P.drawLine(x1, y1, x2, y2);
}

CBufferedPaint::CBufferedPaint(QPainter& target, const QRect& area, bool clear, const QColor& clearColor)
    : FTarget(target), FArea(area), FPixmap(std::max(1, area.width()), std::max(1, area.height())) {
  if (clear) FPixmap.fill(clearColor);
  FPainter = std::make_unique<QPainter>(&FPixmap);
  FPainter->setFont(target.font());
}

void CBufferedPaint::End() {
  if (!FPainter) return;
  FPainter->end();
  FPainter.reset();
  FTarget.drawPixmap(FArea.topLeft(), FPixmap);
}

}  // namespace gui
