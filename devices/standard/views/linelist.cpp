/*
 * Shows a queue of text lines in a scroll area, painting just the rows that meet the exposed area.
 * The vertical bar's value is the index of the top row and the horizontal bar's is a pixel offset;
 * painting, clicking and row updates convert through them. A change goes into FLines first, then
 * into the scroll ranges where needed, and last into a repaint, because the later steps read the
 * new count and position.
 */
#include "devices/standard/views/linelist.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace bp {

CLineList::CLineList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  UpdateScrollBars();
}

QStringList CLineList::AllLines() const { return QStringList(FLines.begin(), FLines.end()); }

// The minimum of 1 keeps the divisions by this height valid.
int CLineList::RowHeight() const { return std::max(1, fontMetrics().height() + 2); }

int CLineList::RowsInSight() const { return std::max(1, viewport()->height() / RowHeight()); }

void CLineList::Clear() {
  FLines.clear();
  FCurrent = -1;
  FWidest = 0;
  UpdateScrollBars();
  viewport()->update();
}

bool CLineList::Widen(const QString& text) {
  // Length is counted in QString units, and an equal length does not count as wider.
  if (text.size() <= FWidest) return false;
  FWidest = int(text.size());
  return true;
}

void CLineList::Append(const QString& text) {
  FLines.push_back(text);
  Widen(text);
  UpdateScrollBars();  // a line more, maybe wider: both bars at once
  UpdateRow(Count() - 1);
}

void CLineList::SetText(int row, const QString& text) {
  if (row < 0 || row >= Count()) return;
  FLines[std::size_t(row)] = text;
  if (Widen(text)) UpdateScrollBars();
  UpdateRow(row);
}

void CLineList::DropFirst(int n) {
  n = std::min(n, Count());
  if (n <= 0) return;
  FLines.erase(FLines.begin(), FLines.begin() + n);
  // Dropping 3 lines moves current row 5 to 2, while current row 2 is dropped itself and leaves
  // none marked.
  FCurrent = FCurrent >= n ? FCurrent - n : -1;
  // The lines in sight stay where they are on the screen unless the top itself went.
  QScrollBar* bar = verticalScrollBar();
  // The new top is computed before the ranges shrink, because shrinking can clamp the bar's value.
  // With 100 lines, 20 in sight, top 78 and 10 dropped, the top must be 68; read afterwards, the
  // value would already be clamped to 70 and give 60.
  const int top = std::max(0, bar->value() - n);
  UpdateScrollBars();
  bar->setValue(top);
  viewport()->update();
}

void CLineList::SetCurrentRow(int row) {
  if (row < -1 || row >= Count()) return;
  const int old = FCurrent;
  FCurrent = row;
  UpdateRow(old);
  UpdateRow(row);
  if (row < 0) return;
  QScrollBar* bar = verticalScrollBar();
  // Scrolls no further than needed: with 10 rows in sight and top 15, row 30 sets the top to 21
  // and becomes the last whole row.
  if (row < bar->value())
    bar->setValue(row);
  else if (row >= bar->value() + RowsInSight())
    bar->setValue(row - RowsInSight() + 1);
}

void CLineList::UpdateScrollBars() {
  const int rows = RowsInSight();
  verticalScrollBar()->setRange(0, std::max(0, Count() - rows));
  verticalScrollBar()->setPageStep(rows);
  verticalScrollBar()->setSingleStep(1);
  // The width is estimated as if each character were a W, which spares measuring the lines.
  const int width = FWidest * fontMetrics().horizontalAdvance(QLatin1Char('W')) + 4;
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('W')));
}

void CLineList::UpdateRow(int row) {
  const int top = row - verticalScrollBar()->value();
  // A top equal to RowsInSight passes, because that row can show partly at the lower edge.
  if (row < 0 || top < 0 || top > RowsInSight()) return;
  viewport()->update(0, top * RowHeight(), viewport()->width(), RowHeight());
}

void CLineList::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const int h = RowHeight(), first = verticalScrollBar()->value(), x = 2 - horizontalScrollBar()->value();
  const QRect area = event->rect();
  // With first 40, a row height of 15 and an area from 30 to 59, rows 42 and 43 are painted. An
  // empty list makes the end -1, so the loop does not run.
  const int from = first + area.top() / h, to = std::min(Count() - 1, first + area.bottom() / h);
  const QPalette& pal = palette();
  for (int row = from; row <= to; ++row) {
    const QRect line(0, (row - first) * h, viewport()->width(), h);
    const bool current = row == FCurrent;
    if (current) p.fillRect(line, pal.brush(QPalette::Highlight));
    p.setPen(pal.color(current ? QPalette::HighlightedText : QPalette::Text));
    p.drawText(line.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               FLines[std::size_t(row)]);
  }
}

void CLineList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void CLineList::mousePressEvent(QMouseEvent* event) {
  const int row = verticalScrollBar()->value() + int(event->position().y()) / RowHeight();
  // A click below the last line keeps the current row but still takes the focus.
  if (row < Count()) SetCurrentRow(row);
  setFocus(Qt::MouseFocusReason);
}

void CLineList::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UpdateScrollBars();
    viewport()->update();
  }
}

}  // namespace bp
