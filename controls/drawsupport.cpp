/*
 * Paints frames, caption glyphs, text and polylines on a CCanvas, and measures, wraps and shortens
 * text by font metrics. The border functions build a widget's rectangle from (0, 0) and pass it to
 * the frame functions, which move it inwards between rings. The text painters put the canvas's
 * previous font back when done. No state is kept between calls; WrapText takes each line's length
 * from FitCount, while ShortenText runs its own search with the dots included.
 */
#include "controls/drawsupport.h"

#include <QPainterPath>
#include <QWidget>

namespace controls {

using gui::CCanvas;
using gui::CEdgeKind;
using gui::CSysColor;
using gui::SysColor;

void DrawSunkenFrame(CCanvas& canvas, QRect& r) {
  // The edge comes first because it moves r inwards; the ring then lands inside the edge and not
  // on top of it.
  canvas.DrawEdge(r, CEdgeKind::edSunkenOuter, true);
  canvas.FrameRect(r, SysColor(CSysColor::clBtnFace));
}

void DrawFlatFrame(CCanvas& canvas, QRect& r) {
  canvas.FrameRect(r, SysColor(CSysColor::clBtnFace));
  // The caller's r ends up one pixel smaller on each side, although two rings are drawn.
  r.adjust(1, 1, -1, -1);
  canvas.FrameRect(r, SysColor(CSysColor::clBtnFace));
}

void DrawSunkenBorder(CCanvas& canvas, const QWidget* control) {
  QRect r(0, 0, control->width(), control->height());
  DrawSunkenFrame(canvas, r);
}

void DrawFlatBorder(CCanvas& canvas, const QWidget* control) {
  QRect r(0, 0, control->width(), control->height());
  DrawFlatFrame(canvas, r);
}

void DrawDockFrame(CCanvas& canvas, const QWidget* dock) {
  canvas.FrameRect(QRect(0, 0, dock->width(), dock->height()), SysColor(CSysColor::clBtnFace));
}

static void DrawGlyph(QPainter& p, char glyph, const QRect& cell, const QColor& color) {
  // A quarter of the cell is left free on each side: a 16 pixel cell at 0 gives a glyph from 4 to
  // 11, and a cross pen 2 pixels wide.
  QRect g = cell.adjusted(cell.width() / 4, cell.height() / 4, -cell.width() / 4, -cell.height() / 4);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  switch (glyph) {
    case 'r': {  // close: a cross
      p.setPen(QPen(color, std::max(1.5, cell.width() / 8.0)));
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.topRight(), g.bottomLeft());
      break;
    }
    case 't':    // undock: a triangle pointing up
    case 'u': {  // dock: a triangle pointing down
      QPainterPath path;
      if (glyph == 't') {
        path.moveTo(g.left(), g.bottom());
        // QRect::right() is the last pixel inside, so the + 1 gives the true edge. For 4 to 11 the
        // base runs from 4 to 12 and the tip sits at 8.
        path.lineTo(g.right() + 1, g.bottom());
        path.lineTo((g.left() + g.right() + 1) / 2.0, g.top());
      } else {
        path.moveTo(g.left(), g.top());
        path.lineTo(g.right() + 1, g.top());
        path.lineTo((g.left() + g.right() + 1) / 2.0, g.bottom());
      }
      path.closeSubpath();
      p.fillPath(path, color);
      break;
    }
    default: break;
  }
  p.restore();
}

void DrawGlyphButtons(CCanvas& canvas, const QRect& r, const char* glyphs, const QColor& color, bool horizontal,
                      int size, int count) {
  // The horizontal row reserves room for count cells, so a shorter glyph string leaves its gap at
  // the right. With right() at 99, size 16 and count 3 the cells start at 52, 68 and 84.
  for (int i = 0; i < count && glyphs[i]; ++i) {
    QRect cell;
    if (horizontal)
      cell = QRect(r.right() + 1 - size * count + i * size, (r.top() + r.bottom() + 1 - size) >> 1, size, size);
    else
      cell = QRect((r.left() + r.right() + 1 - size) >> 1, r.top() + i * size, size, size);
    DrawGlyph(canvas.Painter(), glyphs[i], cell, color);
  }
}

void DrawOpaqueText(CCanvas& canvas, int x, int y, const QString& text, const QFont& font, const QColor& color,
                    const QColor& background) {
  QFont old = canvas.Painter().font();
  canvas.SetFont(font);
  canvas.TextOutOpaque(x, y, text, color, background);
  canvas.SetFont(old);
}

void DrawTextOnFill(CCanvas& canvas, int x, int y, int width, int height, const QString& text, const QFont& font,
                    const QColor& color, const QColor& fill) {
  // Width and height bound only the fill; they are not passed on to TextOut.
  canvas.FillRect(QRect(x, y, width, height), fill);
  QFont old = canvas.Painter().font();
  canvas.SetFont(font);
  canvas.TextOut(x, y, text, color);
  canvas.SetFont(old);
}

void DrawLines(CCanvas& canvas, const CLinePoint* points, int count, const QColor& color) {
  // The pen position starts at (0, 0), so a list normally opens with a move.
  QPoint at;
  for (int i = 0; i < count; ++i) {
    QPoint to(points[i].X, points[i].Y);
    if (points[i].Draw) canvas.Line(at.x(), at.y(), to.x(), to.y(), color);
    at = to;
  }
}

QSize MeasureText(const QFont& font, const QString& text) {
  QFontMetrics fm(font);
  return QSize(fm.horizontalAdvance(text), fm.height());
}

std::vector<QSize> MeasureChars(const QFont& font, const QString& text, int count) {
  QFontMetrics fm(font);
  std::vector<QSize> sizes;
  // Each character is measured alone, so with kerning the widths need not add up to that of the
  // whole text.
  for (int i = 0; i < count && i < text.size(); ++i) sizes.emplace_back(fm.horizontalAdvance(text[i]), fm.height());
  return sizes;
}

int FitCount(const QFontMetrics& fm, const QString& text, int width) {
  int lo = 0, hi = int(text.size());
  while (lo < hi) {
    // Rounding up lets lo = mid always advance; with lo 3 and hi 4, rounding down would give 3
    // again and never end.
    int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(text.left(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

QString WrapText(const QFontMetrics& fm, const QString& text, int width, const QString& lineBreak) {
  if (text.isEmpty() || width <= 0) return QString();
  QString result;
  int pos = 0;
  const int length = int(text.size());
  for (;;) {
    QString rest = text.mid(pos);
    int n = FitCount(fm, rest, width);
    if (n >= int(rest.size())) break;
    if (!result.isEmpty()) result += lineBreak;
    // One character past the fit is searched too, so a blank right after a full line counts. If 5
    // characters fit, "hello world" finds the blank at 5 and continues at 6.
    int blank = int(rest.left(n + 1).lastIndexOf(QLatin1Char(' ')));
    if (blank >= 0) {
      result += rest.left(blank);
      pos += blank + 1;
    } else {
      // Nothing fits or the word is too long: cut it, at least one character.
      int take = std::max(n, 1);
      result += rest.left(take);
      pos += take;
    }
    // Stops here when the dropped blank was the last character; otherwise a line break would trail
    // the text.
    if (pos >= length) return result;
  }
  if (!result.isEmpty()) result += lineBreak;
  result += text.mid(pos);
  return result;
}

std::string WrapText(const QFont& font, const std::string& text, int width, const std::string& lineBreak) {
  QFontMetrics fm(font);
  return WrapText(fm, QString::fromStdString(text), width, QString::fromStdString(lineBreak)).toStdString();
}

QString ShortenText(const QFontMetrics& fm, const QString& text, int maxWidth) {
  if (maxWidth < 0) return QString();
  if (fm.horizontalAdvance(text) <= maxWidth) return text;
  // The shortened text is measured whole: with fractional advances the rounded widths of a
  // head and of the dots need not add up to the width of the two drawn together.
  const QString dots = QStringLiteral("...");
  // The whole text is known not to fit, so at least one character goes. With 10 characters and
  // dots of 8 pixels each and a limit of 60, the search ends at 4 characters plus the dots, 56
  // pixels.
  int lo = 0, hi = int(text.size()) - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(text.left(mid) + dots) <= maxWidth)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo > 0 ? text.left(lo) + dots : QString();
}

}  // namespace controls
