// The terminal view's list box: one line of text per item, the current item marked. It
// keeps its lines in a queue and paints only the rows in sight, so that adding a line,
// changing one or dropping the first costs the same however many lines it holds (a list
// of item widgets lays all its items out again on every such change).
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>

#include <deque>

namespace bp {

class CLineList : public QAbstractScrollArea {
  Q_OBJECT
  // For whoever reads the list through the meta-object system (a test across the
  // library boundary): every line, and the current one.
  Q_PROPERTY(QStringList Lines READ AllLines)
  Q_PROPERTY(int CurrentRow READ CurrentRow)
 public:
  explicit CLineList(QWidget* parent);

  int Count() const { return int(FLines.size()); }
  const QString& Text(int row) const { return FLines[std::size_t(row)]; }
  QStringList AllLines() const;
  void Clear();
  // Adds a line at the end, or replaces the text of an existing one.
  void Append(const QString& text);
  void SetText(int row, const QString& text);
  // Drops the first n lines (the current row moves with its line).
  void DropFirst(int n);
  // Marks a line as current and scrolls it into sight; -1 marks none.
  void SetCurrentRow(int row);
  int CurrentRow() const { return FCurrent; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int RowHeight() const;
  int RowsInSight() const;
  // Notes a line's width; true when it is the widest so far.
  bool Widen(const QString& text);
  void UpdateScrollBars();
  void UpdateRow(int row);

  std::deque<QString> FLines;
  int FCurrent = -1;
  int FWidest = 0;  // in characters: the lines' longest, never shrinking
};

}  // namespace bp
