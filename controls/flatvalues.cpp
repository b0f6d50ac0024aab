/*
 * Lays out numbered cells in columns, edits their values by overwriting characters, and paints
 * them. The layout setters feed CalcParams, which rebuilds the column arrays that painting and hit
 * testing read; when it succeeds, SizeChanged resizes the widget. Hover keeps HotIndex and
 * HotChar, and a press hands these to MouseDown to start or move an edit. FocusGained remembers
 * the old value, and FocusLost reports a changed one through OnValueUpdate. The model reaches the
 * widget only through callbacks, so it also runs without one.
 */
#include "controls/flatvalues.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/drawsupport.h"
#include "controls/flatinit.h"
#include "controls/textgrid.h"
#include "core/formats.h"
#include "gui/canvas.h"

using core::GetDecNumbers;

namespace controls {

using gui::CCanvas;
using gui::CEdgeKind;
using gui::CSysColor;
using gui::SysColor;

// ---- CValuesModel ----

CValuesModel::CValuesModel() = default;

// Rounds the row count up, then drops a column as long as the empty places would fill at least one
// whole column. With 5 cells in 4 columns there are 2 rows and 3 empty places, so cols becomes 3,
// which leaves 1 empty place and ends the loop.
int CValuesModel::CalcRows(int a, int& cols) {
  if (a <= 0 || cols <= 0) return 0;
  int rows = (a + cols - 1) / cols;
  while (cols > 1 && cols * rows - a >= rows) {
    --cols;
    rows = (a + cols - 1) / cols;
  }
  return rows;
}

// FCount follows whichever list was parsed last, labels or values. FColors only grows, because
// ValueColor indexes it unchecked and a layout not yet recomputed may still refer to higher cells.
void CValuesModel::Parse(const std::string& text, std::vector<int>& out) {
  GetDecNumbers(text.c_str(), out);
  FCount = int(out.size());
  FColors.resize(size_t(std::max<int>(FCount, int(FColors.size()))), SysColor(CSysColor::clBtnText).rgb());
}

void CValuesModel::SetLabelLengths(const std::string& text) {
  FLabelText = text;
  Parse(text, FLabelW);
  if (CalcParams() && SizeChanged) SizeChanged();
}

void CValuesModel::SetValueLengths(const std::string& text) {
  FValueText = text;
  Parse(text, FValueW);
  // New field widths discard the colours set by SetValueColor, so callers must set colours
  // afterwards.
  std::fill(FColors.begin(), FColors.end(), SysColor(CSysColor::clBtnText).rgb());
  if (CalcParams() && SizeChanged) SizeChanged();
}

void CValuesModel::SetSeparators(const std::string& text) {
  FSepText = text;
  GetDecNumbers(text.c_str(), FSeps);
  if (CalcParams() && SizeChanged) SizeChanged();
}

void CValuesModel::SetCountCols(int cols) {
  FCountCols = cols;
  if (CalcParams() && SizeChanged) SizeChanged();
}

void CValuesModel::SetValueColor(int idx, QRgb color) {
  if (idx >= 0 && idx < int(FColors.size())) FColors[size_t(idx)] = color;
}

void CValuesModel::SetValue(int idx, const std::string& v) {
  if (idx >= 0 && idx < FValues.Count()) FValues.Put(idx, v);
}

// FUpdating makes CalcParams refuse, so setters called in between cause no layout or resize. It is
// a flag, not a counter: the first EndUpdate ends the update.
void CValuesModel::BeginUpdate() {
  FUpdating = true;
  FLabels.BeginUpdate();
  FValues.BeginUpdate();
}

void CValuesModel::EndUpdate() {
  FLabels.EndUpdate();
  FValues.EndUpdate();
  FUpdating = false;
  if (CalcParams() && SizeChanged) SizeChanged();
  CallInvalidate();
}

// On false the previous layout stays as it was. Otherwise the first section fixes the row count
// for all sections: 10 cells, separator index 3 and 2 columns give 2 rows, so the columns hold 0-1
// and 2-3, then 4-5, 6-7 and 8-9.
bool CValuesModel::CalcParams() {
  if (FUpdating || (FLabelW.empty() && FValueW.empty()) || FCountCols == 0) return false;
  const int n = FCount;
  // Sections end after the separator indices; indices out of order or past the cells are ignored.
  std::vector<int> seps;
  for (int s : FSeps)
    if (s < n - 1 && (seps.empty() || s > seps.back())) seps.push_back(s);
  const int a = seps.empty() ? n : seps[0] + 1;
  int cols = FCountCols;
  FRows = CalcRows(a, cols);
  FCountCols = cols;
  FColFirst.clear();
  FColLast.clear();
  FColSepAfter.clear();
  // With no rows the inner loop would step by 0 and might never end.
  if (FRows > 0) {
    int start = 0;
    for (size_t i = 0; i <= seps.size(); ++i) {
      const int end = i < seps.size() ? seps[i] : n - 1;
      for (int c = start; c <= end; c += FRows) {
        FColFirst.push_back(c);
        FColLast.push_back(std::min(c + FRows - 1, end));
        FColSepAfter.push_back(i < seps.size() && c + FRows > end);
      }
      start = end + 1;
    }
  }
  const size_t count = FColFirst.size();
  FColLabel.assign(count, 0);
  FColValue.assign(count, 0);
  FColLabelX.assign(count, 0);
  FColValueX.assign(count, 0);
  FLineX.clear();
  FMeanLabel = FMeanValue = 0;
  int width = 0, x = 0;
  for (size_t c = 0; c < count; ++c) {
    for (int i = FColFirst[c]; i <= FColLast[c]; ++i) {
      FColLabel[c] = std::max(FColLabel[c], LabelWidth(i));
      FColValue[c] = std::max(FColValue[c], ValueWidth(i));
    }
    FMeanLabel += FColLabel[c];
    FMeanValue += FColValue[c];
    // With 8-pixel characters, a first column of 2 label and 4 value characters has its labels at
    // 0, its values at 2 * 8 + 5 = 21 and the next column at 21 + 32 + 5 = 58. The gaps leave room
    // for the frame that PaintClient draws around a field.
    const int lw = FColLabel[c], vw = FColValue[c];
    if (c == 0) {
      FColLabelX[c] = lw ? 0 : -2;
      FColValueX[c] = lw ? lw * CharWidth + 5 : 3;
    } else {
      FColLabelX[c] = x;
      FColValueX[c] = lw ? x + lw * CharWidth + 5 : x + 1;
    }
    x = FColValueX[c] + vw * CharWidth + 5;
    if (FColSepAfter[c]) {
      FLineX.push_back(x);
      x += 4;
    }
    width += (lw + vw) * CharWidth + 10 - (lw == 0 ? 4 : 0);
  }
  for (size_t c = 0; c + 1 < count; ++c)
    if (FColLabel[c] == 0 && FColLabel[c + 1] != 0) width += 2;
  if (count) {
    FMeanLabel /= double(count);
    FMeanValue /= double(count);
  }
  FWidth = std::max(0, width + 4 * int(seps.size()) - 2);
  FHeight = FRows * (CharHeight + 4);
  return true;
}

int CValuesModel::ColumnOf(int idx) const {
  for (size_t c = 0; c < FColFirst.size(); ++c)
    if (idx >= FColFirst[c] && idx <= FColLast[c]) return int(c);
  return -1;
}

QRect CValuesModel::CalcRect(int idx) const {
  const int col = ColumnOf(idx);
  if (col < 0) return QRect();
  const int left = FColValueX[size_t(col)] - 3, top = (CharHeight + 4) * (idx - FColFirst[size_t(col)]);
  return QRect(left, top, ValueWidth(idx) * CharWidth + 6, CharHeight + 4);
}

// Finds the column by its widest field, then checks the cell's own width and the two-pixel gaps
// above and below. With 8-pixel characters and values at x0 = 21, x = 30 gives character 9 / 8 =
// 1.
int CValuesModel::GetIdx(const QPoint& p, QRect* r, int* charPos) const {
  if (p.y() < 0) return -1;
  const int rowH = CharHeight + 4;
  for (size_t c = 0; c < FColFirst.size(); ++c) {
    const int x0 = FColValueX[c], border = x0 - 1;
    if (p.x() < border || p.x() >= x0 + FColValue[c] * CharWidth + 2) continue;
    const int row = p.y() / rowH, cell = FColFirst[c] + row;
    if (cell > FColLast[c]) return -1;
    const int inRow = p.y() - row * rowH;
    if (inRow < 2 || inRow >= CharHeight + 2) return -1;
    const int fieldEnd = x0 + ValueWidth(cell) * CharWidth;
    if (p.x() >= fieldEnd + 2) return -1;
    if (charPos)
      *charPos = std::clamp((p.x() - border - 1) / std::max(1, CharWidth), 0, std::max(0, ValueWidth(cell) - 1));
    if (r) *r = QRect(QPoint(border - 2, row * rowH), QPoint(fieldEnd + 3, row * rowH + rowH - 1));
    return cell;
  }
  return -1;
}

// Adds the columns that fit into the difference and truncates. If a column takes 56 pixels, then
// from 2 columns at 114 pixels a request for 180 gives int(1.18 + 2) = 3, and 100 gives int(1.75)
// = 1. So shrinking a little already drops a column, but growing needs room for a whole one.
int CValuesModel::ColsForWidth(int requested, int current) const {
  const double perCol = FMeanLabel != 0 ? (FMeanLabel + FMeanValue) * CharWidth + 8 : FMeanValue * CharWidth + 4;
  if (perCol <= 0 || FCount == 0) return -1;
  int cols = int((requested - current) / perCol + FCountCols);
  cols = std::clamp(cols, 1, FCount);
  int a = FCount;
  for (int s : FSeps)
    if (s < FCount - 1) {
      a = s + 1;
      break;
    }
  // Run only for its effect on cols, with the size of the first section as in CalcParams, so that
  // the comparison sees the count that would really be stored.
  CalcRows(a, cols);
  return cols != FCountCols ? cols : -1;
}

void CValuesModel::GiveFocusBack() {
  if (ReleaseFocus)
    ReleaseFocus();
  else if (FFocused)
    FocusLost();
}

void CValuesModel::StartEdit(int idx) {
  FEditIndex = idx;
  FCaretX = HotChar;
  if (CaretChanged) CaretChanged();
}

void CValuesModel::MouseDown() {
  if (HotIndex < 0) {
    GiveFocusBack();
    return;
  }
  if (!FFocused) {
    if (OnValueClick && !OnValueClick(HotIndex)) return;
    // Must come before the focus: FocusGained gives it straight back when no cell is being edited.
    StartEdit(HotIndex);
    if (TakeFocus)
      TakeFocus();
    else
      FocusGained();
    return;
  }
  if (HotIndex == FEditIndex) {
    FCaretX = HotChar;
    if (CaretChanged) CaretChanged();
    return;
  }
  // Still refers to the old cell, so it has to run before StartEdit changes FEditIndex.
  ApplyChanges();
  const int old = FEditIndex;
  if (!OnValueClick || OnValueClick(HotIndex)) {
    StartEdit(HotIndex);
    // The focus does not change here, so FocusGained will not record the value.
    FSaved = Value(HotIndex);
    CallInvalidate();
  } else {
    // Makes the ApplyChanges in FocusLost find no difference and report nothing.
    FSaved = Value(old);
    GiveFocusBack();
  }
}

void CValuesModel::FocusGained() {
  FFocused = true;
  if (FEditIndex < 0) {
    GiveFocusBack();
    return;
  }
  FSaved = Value(FEditIndex);
  if (CaretChanged) CaretChanged();
}

void CValuesModel::FocusLost() {
  // Needs FEditIndex, so the change is reported before the index is cleared.
  ApplyChanges();
  FEditIndex = -1;
  FFocused = false;
  if (CaretChanged) CaretChanged();
  CallInvalidate();
}

// KeyPress has already written into FValues. The handler gets a copy that it may alter, and
// whatever it leaves there is stored. Without a handler the typed text simply stays.
void CValuesModel::ApplyChanges() {
  if (FEditIndex < 0 || !OnValueUpdate) return;
  std::string v = Value(FEditIndex);
  if (v == FSaved) return;
  OnValueUpdate(FEditIndex, v);
  SetValue(FEditIndex, v);
  FSaved = v;
  CallInvalidate();
}

bool CValuesModel::KeyDown(int key) {
  switch (key) {
    case kEnter: GiveFocusBack(); return true;
    case kEscape:
      // Restored before the focus goes, so that ApplyChanges sees an unchanged value.
      SetValue(FEditIndex, FSaved);
      CallInvalidate();
      GiveFocusBack();
      return true;
    case kLeft:
      if (FCaretX > 0) --FCaretX;
      if (CaretChanged) CaretChanged();
      return true;
    case kRight:
      if (FCaretX < ValueWidth(FEditIndex) - 1) ++FCaretX;
      if (CaretChanged) CaretChanged();
      return true;
    default: return false;
  }
}

void CValuesModel::KeyPress(char& c) {
  if (FEditIndex < 0) return;
  // The handler may replace the character, or set it below 32 to suppress it.
  if (OnKeyPress) OnKeyPress(FEditIndex, FCaretX, c);
  if (static_cast<unsigned char>(c) < 32) return;
  std::string v = Value(FEditIndex);
  // The field keeps its length: a caret past the text writes nothing.
  if (size_t(FCaretX) >= v.size()) return;
  v[size_t(FCaretX)] = c;
  SetValue(FEditIndex, v);
  CallInvalidate();
  KeyDown(kRight);
}

// ---- CFlatValues ----

CFlatValues::CFlatValues(QWidget* owner) : CFlatSunken(owner) {
  AssignNameIfNeed(this);
  // Caret, fields and hit testing all multiply by one character width, so the characters must be
  // equally wide.
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Focusable = true;
  ArrowKeys = true;
  SetFlatBorder(false);
  SetOpaque(true);
  FModel.Invalidate = [this] { update(); };
  FModel.CaretChanged = [this] { update(); };
  FModel.SizeChanged = [this] { ApplySize(); };
  FollowModelFocus(FModel, [this] { FModel.FocusGained(); });  // the cell is edited all the same
  FontChanged();
}

// The callbacks capture this, so they are cleared before HideHint and the base destructors run.
CFlatValues::~CFlatValues() {
  FModel.Invalidate = nullptr;
  FModel.CaretChanged = nullptr;
  FModel.SizeChanged = nullptr;
  FModel.TakeFocus = nullptr;
  FModel.ReleaseFocus = nullptr;
  HideHint(this);
}

void CFlatValues::FontChanged() {
  CFlatSunken::FontChanged();
  FCellFont = CellFont(font(), CharWidth);
  FModel.CharWidth = std::max(1, CharWidth);
  FModel.CharHeight = std::max(1, CharHeight);
  if (FModel.CalcParams()) ApplySize();
}

void CFlatValues::ApplySize() { SetBounds(Left(), Top(), FModel.Width(), FModel.Height()); }

// The requested width only selects a column count; the height is ignored. SetCountCols resizes the
// widget through SizeChanged, so size() already holds the result.
void CFlatValues::DoSize(QSize& s) {
  if (!FModel.Updating()) {
    const int cols = FModel.ColsForWidth(s.width(), Width());
    if (cols > 0) FModel.SetCountCols(cols);
  }
  s = size();
}

void CFlatValues::PaintClient(QPainter& p) {
  const int cw = FModel.CharWidth, ch = FModel.CharHeight;
  p.fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), SysColor(CSysColor::clBtnFace));
  p.setFont(FCellFont);
  CCanvas canvas(p);
  const QColor window = SysColor(CSysColor::clWindow), text = SysColor(CSysColor::clBtnText);
  for (int c = 0; c < FModel.ColumnCount(); ++c) {
    const int x0 = FModel.ColumnValueX(c);
    for (int i = FModel.ColumnFirst(c); i <= FModel.ColumnLast(c); ++i) {
      const int y = 2 + (i - FModel.ColumnFirst(c)) * (ch + 4);
      const int lw = FModel.LabelWidth(i), vw = FModel.ValueWidth(i);
      if (lw > 0 && i < FModel.Labels().Count())
        canvas.TextOut(FModel.ColumnLabelX(c), y, QString::fromLatin1(FModel.Labels().At(i).substr(0, size_t(lw))),
                       text);
      p.fillRect(QRect(x0, y, vw * cw, ch), window);
      p.fillRect(QRect(x0 - 1, y, 1, ch), window);
      p.fillRect(QRect(x0 + vw * cw, y, 1, ch), window);
      const std::string value = FModel.Value(i).substr(0, size_t(vw));
      if (!value.empty()) canvas.TextOut(x0, y, QString::fromLatin1(value), QColor(FModel.ValueColor(i)));
      if (i == FModel.HotIndex || i == FModel.EditIndex()) {
        QRect r(QPoint(x0 - 3, y - 2), QPoint(x0 + vw * cw + 2, y + ch + 1));
        DrawSunkenFrame(canvas, r);
      }
      if (i == FModel.EditIndex() && FModel.Focused()) {
        // The caret inverts its character.
        const QRect caret(x0 + FModel.CaretX() * cw, y, cw, ch);
        p.fillRect(caret, SysColor(CSysColor::clWindowText));
        if (size_t(FModel.CaretX()) < value.size())
          canvas.TextOut(caret.x(), y, QString(QChar(uchar(value[size_t(FModel.CaretX())]))), window);
      }
    }
  }
  for (int x : FModel.SectionLines()) {
    QRect r(x, 0, 2, ClientHeight());
    canvas.DrawEdge(r, CEdgeKind::edSunkenOuter, false);
  }
}

// Callers change HotIndex afterwards, since the exit handler needs the cell being left. A handler
// replaces the default cursor change.
void CFlatValues::LeaveHot() {
  if (FModel.HotIndex < 0) return;
  update();
  if (OnValueMouseExit)
    OnValueMouseExit(this, FModel.HotIndex);
  else
    unsetCursor();
}

void CFlatValues::Hover(const QPoint& screenPoint) {
  const QPoint c = mapFromGlobal(screenPoint) - ClientRect().topLeft();
  QRect r;
  int ch = 0;
  const int cell = FModel.GetIdx(c, &r, &ch);
  // Updated even within the same cell, because MouseDown places the caret by it.
  if (cell >= 0) FModel.HotChar = ch;
  if (cell == FModel.HotIndex) return;
  LeaveHot();
  FModel.HotIndex = cell;
  if (cell < 0) {
    HideHint(this);
    return;
  }
  update();
  if (OnValueMouseEnter)
    OnValueMouseEnter(this, cell);
  else
    setCursor(Qt::IBeamCursor);
  if (!FModel.Focused() && OnShowHint) {
    QPoint at = c;
    ConnectPoint(r, HintPos, &at);
    ShowHintInPoint(this, at, r.adjusted(2, 2, -2, -2), OnShowHint(this, cell));
  } else {
    HideHint(this);
  }
}

// The leave test of the tracking doubles as a hover, so the hot cell and its hint are also
// refreshed without a mouse move.
bool CFlatValues::IsMouseInside(const QPoint& screenPoint) {
  if (!CFlatSunken::IsMouseInside(screenPoint)) {
    HideHint(this);
    LeaveHot();
    FModel.HotIndex = -1;
    return false;
  }
  Hover(screenPoint);
  return true;
}

void CFlatValues::SafeEnter() {
  CFlatSunken::SafeEnter();
  FModel.FocusGained();
}

void CFlatValues::SafeExit() {
  FModel.FocusLost();
  CFlatSunken::SafeExit();
}

void CFlatValues::mousePressEvent(QMouseEvent* event) {
  CFlatSunken::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // A press can arrive without a preceding move, so HotIndex and HotChar are brought up to date
  // first.
  Hover(event->globalPosition().toPoint());
  FModel.MouseDown();
}

void CFlatValues::mouseMoveEvent(QMouseEvent* event) {
  CFlatSunken::mouseMoveEvent(event);
  if (MouseInside) Hover(event->globalPosition().toPoint());
}

void CFlatValues::MouseReleased(QMouseEvent* event) {
  if (OnValueMouseUp)
    OnValueMouseUp(this, FModel.HotIndex, event->button(), event->modifiers(), int(event->position().x()),
                   int(event->position().y()));
}

void CFlatValues::keyPressEvent(QKeyEvent* event) {
  if (!FModel.Focused()) {
    CFlatSunken::keyPressEvent(event);
    return;
  }
  int key = 0;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = CValuesModel::kEnter; break;
    case Qt::Key_Escape: key = CValuesModel::kEscape; break;
    case Qt::Key_Left: key = CValuesModel::kLeft; break;
    case Qt::Key_Right: key = CValuesModel::kRight; break;
    default: break;
  }
  if (key) {
    FModel.KeyDown(key);
    event->accept();
    return;
  }
  const QString text = event->text();
  if (text.isEmpty()) {
    CFlatSunken::keyPressEvent(event);
    return;
  }
  for (QChar q : text) {
    // Values hold one Latin-1 byte per character, so anything above 0xFF cannot be stored.
    if (q.unicode() > 0xFF) continue;
    char c = char(uchar(q.unicode()));
    FModel.KeyPress(c);
  }
  event->accept();
}

}  // namespace controls
