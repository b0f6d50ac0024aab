/*
 * Models a text page as a grid of character cells and shows it in a widget that highlights the
 * cell under the mouse and edits characters in place. A template string lays out the cells, and
 * separators split the columns into regions. The model turns columns into region, item and
 * character numbers and back, keeps the cursor on its data item while rows scroll, and reports
 * edited cells through handlers. The widget feeds it sizes, mouse and keys, and paints when the
 * model calls back. Resizing clears the cells, so a layout has to be set again after a size
 * change.
 */
#include "controls/textgrid.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "controls/flatinit.h"
#include "core/formats.h"
#include "gui/canvas.h"

using core::CStrings;
using core::GetDecNumbers;

namespace controls {

using gui::CSysColor;
using gui::SysColor;

namespace {
// Numbers in templates are sizes of a grid; a longer digit run is a mistake, not a size.
constexpr int MaxTemplateNumber = 100000000;
}  // namespace

// ---- CTextGrid: cells, template, separators, colours ----

CTextGrid::CTextGrid() {
  FLines.OnChange = [this](CStrings&) { DoChange(); };
}

// Drops every cell's layout and own colour and puts all rows back to the system colours. The
// arrays take the new size before FCols and FRows do, so cells must not be addressed until
// ApplyColsRows has stored both.
void CTextGrid::NewSelectData(int cols, int rows) {
  FCells.assign(size_t(cols) * size_t(rows), CTextCell());
  FTextColors.assign(size_t(rows), SysColor(CSysColor::clBtnText).rgb());
  FBackColors.assign(size_t(rows), SysColor(CSysColor::clWindow).rgb());
}

// Reads the decimal digits at FParsePos and leaves the position on the first other character. No
// digits give 0, which callers take as no cells, no gap or no repeat.
int CTextGrid::GetNumber() {
  int n = 0;
  while (FParsePos < FTemplate.size() && FTemplate[FParsePos] >= '0' && FTemplate[FParsePos] <= '9') {
    // The cap also keeps the sum inside an int: at most 100000000 * 10 + 9 is computed before min
    // cuts it back.
    n = std::min(MaxTemplateNumber, n * 10 + (FTemplate[FParsePos] - '0'));
    ++FParsePos;
  }
  return n;
}

// Parses exactly one element from the top left cell, so a layout of several elements has to be
// wrapped in a group. For example, "{{2c 1}16n}10" gives ten rows of sixteen two-character cells,
// each followed by a one-column gap.
void CTextGrid::SetTemplate(const std::string& text) {
  FTemplate = text;
  FParsePos = 0;
  FParseCol = 0;
  FParseRow = 0;
  ParseElement();
}

// Handles one element at FParsePos: a group in braces, 'n' for a new line, or a cell written as
// width, optional kind letter, optional mask in brackets, one separator character and a gap width.
// Columns outside the grid are counted but not stored, so one template serves any grid size.
void CTextGrid::ParseElement() {
  const std::string& t = FTemplate;
  if (FParsePos >= t.size()) return;
  const char c = t[FParsePos];
  if (c == '{') {
    // The group's content is laid out once by recursion, and the number after the closing brace
    // says how often it appears in total. Count 0 or 1 therefore adds no copies.
    ++FParsePos;
    const int startCol = FParseCol, startRow = FParseRow;
    while (FParsePos < t.size() && t[FParsePos] != '}') ParseElement();
    if (FParsePos < t.size()) ++FParsePos;
    const int count = GetNumber();
    if (FParseCol == startCol) {
      // The group ended with a new line: its row is repeated below.
      for (int i = 0; i < count - 1 && FParseRow < FRows; ++i, ++FParseRow) {
        // Copies row startRow + i, so for a one-row group every copy is made from the copy before
        // it. With count 10 the loop adds nine rows.
        const int from = startRow + i;
        if (from < 0 || from >= FRows) continue;
        std::copy_n(&Cell(0, from), FCols, &Cell(0, FParseRow));
      }
    } else {
      // The group stayed on its line, so its columns are repeated to the right. For "{2c 1}16" the
      // width is 3 and fifteen copies fill columns 3 to 47.
      const int width = FParseCol - startCol;
      for (int i = 0; i < count - 1 && FParseCol < FCols; ++i)
        for (int k = 0; k < width; ++k, ++FParseCol)
          if (InGrid(FParseCol, FParseRow) && InGrid(startCol + k, FParseRow))
            Cell(FParseCol, FParseRow) = Cell(startCol + k, FParseRow);
    }
    return;
  }
  if (c == 'n') {
    ++FParsePos;
    FParseCol = 0;
    ++FParseRow;
    return;
  }
  const int width = GetNumber();
  // Kind 2 ('c') confines the cursor to its cell, kind 1 ('r') lets it run through its region and
  // wrap to the next row, and kind 0 lets it walk along the whole row.
  uint8_t kind = 0;
  if (FParsePos < t.size() && t[FParsePos] == 'c') {
    kind = 2;
    ++FParsePos;
  } else if (FParsePos < t.size() && t[FParsePos] == 'r') {
    kind = 1;
    ++FParsePos;
  }
  const bool masked = FParsePos < t.size() && t[FParsePos] == '[';
  if (masked) ++FParsePos;
  for (int i = 0; i < width; ++i, ++FParseCol) {
    bool selectable = true;
    // A blank in the mask makes that column unselectable. "5[XX XX] 1" gives a five-column cell
    // whose middle column the cursor skips, and such a cell counts as two items in
    // CoordToPosition.
    if (masked && FParsePos < t.size()) selectable = t[FParsePos++] != ' ';
    if (!InGrid(FParseCol, FParseRow)) {
      if (!masked) {  // nothing more to read for this cell: skip the rest at once
        FParseCol += width - i;
        break;
      }
      // Even outside the grid a masked cell runs through its whole width, because each pass also
      // consumes a mask character.
      continue;
    }
    CTextCell& cell = Cell(FParseCol, FParseRow);
    cell.PosInCell = i;
    cell.CellWidth = width;
    cell.CellKind = kind;
    cell.Selectable = selectable;
    cell.UseOwnColor = false;
  }
  if (masked && FParsePos < t.size()) ++FParsePos;  // "]"
  // One character is used up here whatever it is, so a cell that ends a group needs a separator
  // before the closing brace, as in "{5 }3".
  if (FParsePos < t.size()) ++FParsePos;            // the separator
  const int gap = GetNumber();
  for (int i = 0; i < gap; ++i, ++FParseCol) {
    if (!InGrid(FParseCol, FParseRow)) {
      FParseCol += gap - i;
      break;
    }
    CTextCell& cell = Cell(FParseCol, FParseRow);
    // PosInCell -1 marks a gap: CalcCurXYI finds no cell there and the cursor passes over it.
    cell.PosInCell = -1;
    cell.Selectable = false;
  }
}

void CTextGrid::SetSeparators(const std::string& text) {
  FSeparatorsText = text;
  GetDecNumbers(text.c_str(), FSepCols);
  FSepX.resize(FSepCols.size());
  // The line goes through the middle of its column, after the one-pixel left margin. With
  // CharWidth 10, column 8 starts at pixel 81 and the line is at (17 * 10) / 2 + 1 = 86.
  for (size_t i = 0; i < FSepCols.size(); ++i) FSepX[i] = ((2 * FSepCols[i] + 1) * CharWidth) / 2 + 1;
}

// Counts the separators strictly left of the column, so a separator's own column still belongs to
// the region before it. With separators 8 and 20, column 8 is in region 0, 9 in region 1 and 21 in
// region 2.
int CTextGrid::RegionOf(int col) const {
  int rg = 0;
  for (int s : FSepCols)
    if (s < col) ++rg;
  return rg;
}

void CTextGrid::SetLineColor(int row, QRgb text, QRgb back) {
  if (row < 0 || row >= FRows) return;
  FTextColors[size_t(row)] = text;
  FBackColors[size_t(row)] = back;
}

// Only stores the colour; TextRun ignores it until SetCellsColorUse switches it on. Columns
// outside the grid are skipped.
void CTextGrid::SetCellsColor(int col, int row, int count, QRgb color) {
  for (int c = col; c < col + count; ++c)
    if (InGrid(c, row)) Cell(c, row).OwnColor = color;
}

void CTextGrid::SetCellsColorUse(int col, int row, int count, bool use) {
  for (int c = col; c < col + count; ++c)
    if (InGrid(c, row)) Cell(c, row).UseOwnColor = use;
}

// Runs after each announced change of the lines. In simple mode the cell in column 0 stands for
// its whole row, so its width is set from the line's length here; in the other mode the template
// owns the cells and only the view is told.
void CTextGrid::DoChange() {
  if (!FSimpleMode || FCols == 0) {
    if (LinesChanged)
      LinesChanged();
    else
      CallInvalidate();
    return;
  }
  const int n = VisibleLineCount();
  for (int r = 0; r < FRows; ++r) {
    CTextCell& cell = Cell(0, r);
    if (r < n) {
      cell.PosInCell = 0;
      cell.CellKind = 2;
      cell.Selectable = true;
      cell.CellWidth = int(FLines.At(r).size());
    } else {
      cell.PosInCell = -1;
      cell.CellKind = 0;
      cell.Selectable = false;
      cell.CellWidth = 0;
    }
  }
  // The row under the mouse may have gone or changed its length, so the hot row is checked and
  // measured again before the view paints it.
  FSelected = MouseOver && FSelY < n;
  if (FSelected) FSelW = Cell(0, FSelY).CellWidth;
  if (LinesChanged)
    LinesChanged();
  else
    CallInvalidate();
}

// ---- hot cell ----

bool CTextGrid::CalcCurXYI(int x, int y, bool* onCell) {
  // Returns true only when the point is on a cell other than the hot one, and then stores that
  // cell as a candidate without selecting it. This lets the caller repaint the old highlight
  // before TakeCandidate replaces it. The onCell result is separate: it is also true on the cell
  // that is already hot.
  if (onCell) *onCell = false;
  if (y < 0 || CharHeight <= 0 || CharWidth <= 0) return false;
  const int row = y / CharHeight;
  if (FSimpleMode) {
    if (row >= VisibleLineCount() || FCols == 0) return false;
    if (onCell) *onCell = true;
    if (FSelected && row == FSelY) return false;
    FCandX = 0;
    FCandY = row;
    FCandW = Cell(0, row).CellWidth;
    return true;
  }
  if (x <= 0) return false;
  // Pixel column 0 is a margin. With CharWidth 10, x from 1 to 10 is column 0 and x = 35 is column
  // 3.
  const int col = (x - 1) / CharWidth;
  if (!InGrid(col, row) || Cell(col, row).PosInCell < 0) return false;
  if (onCell) *onCell = true;
  // Goes back to the cell's first column, so every character of a cell leads to the same
  // candidate.
  const int first = col - Cell(col, row).PosInCell;
  if (FSelected && first == FSelX && row == FSelY) return false;
  FCandX = first;
  FCandY = row;
  FCandW = Cell(col, row).CellWidth;
  return true;
}

void CTextGrid::TakeCandidate() {
  FSelected = true;
  FSelX = FCandX;
  FSelY = FCandY;
  FSelW = FCandW;
}

// A row or column outside the text gives an empty string, and a cell that reaches past the end of
// the line gives just the part that exists.
std::string CTextGrid::CellText(int col, int row, int width) const {
  if (row < 0 || row >= FLines.Count() || col < 0) return std::string();
  const std::string& line = FLines.At(row);
  if (size_t(col) >= line.size()) return std::string();
  return line.substr(size_t(col), size_t(std::max(0, width)));
}

// Finds the end, exclusive, of the characters from start that can be drawn in one colour. The
// start must be a column inside the grid; the result is at least start + 1, so a loop over runs
// always moves on.
int CTextGrid::TextRun(int row, int start, int end, QRgb& color) const {
  const std::string& line = FLines.At(row);
  end = std::min({end, FCols, int(line.size())});
  const QRgb text = FTextColors[size_t(row)];
  auto own = [&](int c) {
    const CTextCell& cell = Cell(c, row);
    return cell.UseOwnColor ? cell.OwnColor : text;
  };
  color = own(start);
  int c = start + 1;
  // A blank continues the run before it, whatever its own colour.
  while (c < end && (line[size_t(c)] == ' ' || own(c) == color)) ++c;
  return c;
}

std::string CTextGrid::SelectText() const { return FSelected ? CellText(FSelX, FSelY, FSelW) : std::string(); }

// ---- size ----

void CTextGrid::SetAutoSizeX(bool on) {
  // The window is fitted again when either direction is still automatic, since switching one off
  // leaves the other in force.
  if (FAutoSizeX == on) return;
  FAutoSizeX = on;
  if ((FAutoSizeX || FAutoSizeY) && AdjustWindow) AdjustWindow();
}

void CTextGrid::SetAutoSizeY(bool on) {
  if (FAutoSizeY == on) return;
  FAutoSizeY = on;
  if ((FAutoSizeX || FAutoSizeY) && AdjustWindow) AdjustWindow();
}

// Finds the largest client area not above MaxArea among grids no larger than w by h, and returns
// it as a client size. It assumes a smaller grid never gives a larger area, which is why each loop
// stops once the area is no better than the best. Without a handler, 10 by 5 with MaxArea 32 first
// finds 6 by 5 = 30, then 8 by 4 = 32. If nothing better fits, the answer is 1 by 1.
void CTextGrid::GridToClient(int& w, int& h) const {
  int64_t best = 1;
  int bestW = 1, bestH = 1;
  auto convert = [this](int c, int r, int& cw, int& ch) {
    cw = c;
    ch = r;
    if (OnGridToClient) OnGridToClient(const_cast<CTextGrid&>(*this), cw, ch);
  };
  for (int r = h; r >= 1; --r) {
    int cw, ch;
    convert(w, r, cw, ch);
    // Products are taken in 64 bits because two large int sizes can overflow.
    int64_t area = int64_t(cw) * ch;
    if (area <= best) break;
    if (area <= MaxArea) {
      best = area;
      bestW = cw;
      bestH = ch;
    }
    for (int c = w - 1; c >= 1; --c) {
      convert(c, r, cw, ch);
      area = int64_t(cw) * ch;
      if (area <= best) break;
      if (area <= MaxArea) {
        best = area;
        bestW = cw;
        bestH = ch;
      }
    }
  }
  w = bestW;
  h = bestH;
}

void CTextGrid::WindowSizeToClientGridSize(int& w, int& h) const {
  const int cw = std::max(1, CharWidth), ch = std::max(1, CharHeight);
  // An automatic direction counts whole cells only, while a fixed one rounds up so that a partly
  // visible column or row gets text too. For w = 105 and a cell width of 10 that is 103 / 10 = 10
  // against 112 / 10 = 11. The 2 is one margin pixel on each side.
  int cols = FAutoSizeX ? (w - 2) / cw : (w - 2 + cw - 1) / cw;
  int rows = FAutoSizeY ? h / ch : (h + ch - 1) / ch;
  cols = std::max(0, cols);
  rows = std::max(0, rows);
  // The minimum is given in client units, so it is converted before it is compared with grid
  // columns and rows.
  int mx = MinDX, my = MinDY;
  if (OnClientToGrid) OnClientToGrid(const_cast<CTextGrid&>(*this), mx, my);
  cols = std::max(cols, mx);
  rows = std::max(rows, my);
  if (MaxArea != 0)
    GridToClient(cols, rows);
  else if (OnGridToClient)
    OnGridToClient(const_cast<CTextGrid&>(*this), cols, rows);
  w = cols;
  h = rows;
}

// Goes back through the grid size, since pixels depend on columns and rows and not on client
// units, then adds the margin pixels and the frame.
void CTextGrid::ClientGridSizeToWindowSize(int& w, int& h) const {
  if (OnClientToGrid) OnClientToGrid(const_cast<CTextGrid&>(*this), w, h);
  w = w * CharWidth + 2 + FrameWidth;
  h = h * CharHeight + FrameHeight;
}

// Snaps a proposed window size to whole cells in the automatic directions and leaves the other
// direction untouched.
void CTextGrid::AdjustWindowSize(int& w, int& h) const {
  int dx = w, dy = h;
  WindowSizeToClientGridSize(dx, dy);
  ClientGridSizeToWindowSize(dx, dy);
  if (FAutoSizeX) w = dx;
  if (FAutoSizeY) h = dy;
}

// Starts from the present grid and asks how large the window must be, the reverse of
// WindowSizeToClientGridSize. A direction that is not automatic keeps its client size.
void CTextGrid::FittedWindowSize(int clientW, int clientH, int& w, int& h) const {
  w = (FAutoSizeX ? FCols * CharWidth + 2 : clientW) + FrameWidth;
  h = (FAutoSizeY ? FRows * CharHeight : clientH) + FrameHeight;
}

// Both resizing routes end here with the grid size and the matching client size. Cells and row
// colours are reset on each call, and offsets whenever the row count changes. OnChangeGridSize
// comes last, when all sizes are stored, so a handler can set the template there.
void CTextGrid::ApplyColsRows(int cols, int rows, int dx, int dy) {
  cols = std::max(0, cols);
  rows = std::max(0, rows);
  // A larger page could reach past the end of the data, so the first offset is pulled back to make
  // the page end at MaxArea. With MaxArea 256, a page of 16 by 10 and first offset 128, the end
  // would be 288, so offset 96 is asked for.
  if (MaxArea != 0 && OnSetFirstOffset && !FOffsets.empty() && int64_t(MaxArea) < int64_t(dx) * dy + FOffsets[0])
    OnSetFirstOffset(*this, MaxArea - dx * dy);
  NewSelectData(cols, rows);
  FCols = cols;
  // A hot cell that no longer lies in the new grid is dropped, because its coordinates are used to
  // index cells and lines.
  if (!(FSelX < cols && FSelY < rows)) FSelected = false;
  if (rows != FRows) {
    FRows = rows;
    FOffsets.assign(size_t(rows), 0);
    if (FSimpleMode) DoChange();
  }
  FClientDX = dx;
  FClientDY = dy;
  if (OnChangeGridSize) OnChangeGridSize(*this, dx, dy);
}

void CTextGrid::SetColsRows(int cols, int rows) {
  int dx = cols, dy = rows;
  if (OnGridToClient) OnGridToClient(*this, dx, dy);
  ApplyColsRows(cols, rows, dx, dy);
}

void CTextGrid::SetClientColsRows(int dx, int dy) {
  int cols = dx, rows = dy;
  if (OnClientToGrid) OnClientToGrid(*this, cols, rows);
  ApplyColsRows(cols, rows, dx, dy);
}

void CTextGrid::SetGridSize(int cols, int rows) {
  if (cols == FCols && rows == FRows) return;
  // The old size is kept because SetColsRows overwrites it, and the window only needs fitting when
  // an automatic direction really changed.
  const int oldCols = FCols, oldRows = FRows;
  SetColsRows(cols, rows);
  if (AdjustWindow && ((FAutoSizeX && cols != oldCols) || (FAutoSizeY && rows != oldRows))) AdjustWindow();
  CallInvalidate();
}

void CTextGrid::SetClientGridSize(int dx, int dy) {
  if (dx == FClientDX && dy == FClientDY) return;
  // The requested size is remembered before the MaxArea search changes dx and dy, so the window is
  // fitted even when the limit brings the request back to the old size.
  const int reqDX = dx, reqDY = dy, oldDX = FClientDX, oldDY = FClientDY;
  if (MaxArea != 0) {
    if (OnClientToGrid) OnClientToGrid(*this, dx, dy);
    GridToClient(dx, dy);
  }
  SetClientColsRows(dx, dy);
  if (AdjustWindow && ((FAutoSizeX && reqDX != oldDX) || (FAutoSizeY && reqDY != oldDY))) AdjustWindow();
  CallInvalidate();
}

// ---- positions ----

int CTextGrid::FirstSelectable(int col, int row, int limit) const {
  while (col < limit && !Cell(col, row).Selectable) ++col;
  // Equals limit when no selectable column is left, and callers take that as the end of the row.
  return col;
}

// Turns a column into region rg, item ps within the region and character sp within the item. With
// two-character cells and one-column gaps, column 7 passes the cells at 0 and 3, then steps over
// column 6, giving item 2, character 1. Outside the grid, ps and sp stay 0.
void CTextGrid::CoordToPosition(int x, int y, int& rg, int& ps, int& sp) const {
  rg = RegionOf(x);
  ps = 0;
  sp = 0;
  if (!InGrid(x, y)) return;
  int i = rg == 0 ? 0 : FSepCols[size_t(rg - 1)] + 1;
  i = FirstSelectable(std::max(0, i), y, FCols);
  const int s = Cell(x, y).PosInCell >= 0 ? x - Cell(x, y).PosInCell : x;
  while (i < s) {
    const int end = std::min(FCols, i + std::max(1, Cell(i, y).CellWidth));
    // A masked cell counts one item for each break between selectable characters, on top of the
    // one counted for the cell itself.
    for (int k = i + 1; k < end; ++k)
      if (!Cell(k, y).Selectable && Cell(k - 1, y).Selectable) ++ps;
    i = FirstSelectable(end, y, FCols);
    ++ps;
  }
  bool prev = false;
  for (int k = std::max(0, s); k < x; ++k) {
    const bool sel = Cell(k, y).Selectable;
    if (sel)
      ++sp;
    else if (prev) {
      // The column lies behind a blank inside its own cell, so the break starts a new item and the
      // character count begins again.
      ++ps;
      sp = 0;
    }
    prev = sel;
  }
}

// Reverses CoordToPosition by walking the same cells and breaks while counting ps down: region 0,
// item 2, character 1 goes from column 0 to 3 to 6 and ends at 7. A region past the last separator
// is taken as the last one. Too large an item or character number can give a column beyond the
// grid, so x needs an InGrid check before use.
void CTextGrid::PositionToCoord(int rg, int ps, int sp, int& x, int y) const {
  x = 0;
  if (y < 0 || y >= FRows) return;
  int i = rg <= 0 || FSepCols.empty() ? 0 : FSepCols[size_t(std::min(rg, SeparatorCount()) - 1)] + 1;
  i = FirstSelectable(std::max(0, i), y, FCols);
  while (ps > 0 && i < FCols) {
    const int end = std::min(FCols, i + std::max(1, Cell(i, y).CellWidth));
    int j = i + 1;
    for (; j < end && ps > 0; ++j)
      if (!Cell(j, y).Selectable && Cell(j - 1, y).Selectable) --ps;
    j = FirstSelectable(j, y, FCols);
    // The end of the cell counts as an item only if a break inside it has not already used up ps.
    if (ps > 0) --ps;
    i = j;
  }
  x = i + sp;
}

// Returns false and leaves the results untouched when there is no hot cell; GetCursorPosition does
// the same without focus.
bool CTextGrid::GetSelectPosition(int& rg, int& ps, int& sp) const {
  if (!FSelected) return false;
  CoordToPosition(FSelX, FSelY, rg, ps, sp);
  return true;
}

bool CTextGrid::GetCursorPosition(int& rg, int& ps, int& sp) const {
  if (!FFocused) return false;
  CoordToPosition(FCursorX, FCursorY, rg, ps, sp);
  return true;
}

// Uses the row of the hot cell, and GetCursorCoord the row of the cursor; the position passed in
// only decides the column.
bool CTextGrid::GetSelectCoord(int rg, int ps, int sp, int& x, int& y) const {
  if (!FSelected) return false;
  y = FSelY;
  PositionToCoord(rg, ps, sp, x, y);
  return true;
}

bool CTextGrid::GetCursorCoord(int rg, int ps, int sp, int& x, int& y) const {
  if (!FFocused) return false;
  y = FCursorY;
  PositionToCoord(rg, ps, sp, x, y);
  return true;
}

// Stores the data offset a row starts with and, during editing, moves the cursor along with its
// data. It expects a page to be set from the top row down, because the search for a new row reads
// the offsets already stored above.
void CTextGrid::SetOffsets(int row, int ofs) {
  if (row < 0 || row >= FRows) return;
  if (FFocused) {
    if (FVisibleCursor && row == FCursorY) {
      int rg, ps, sp;
      CoordToPosition(FCursorX, FCursorY, rg, ps, sp);
      // The cursor's absolute offset must be worked out from the row's old offset, before the last
      // line of this method replaces it. It is kept while the cursor is hidden, so the cursor can
      // reappear when its data scrolls back.
      FCursorOffset = (OnPositionToOffset ? OnPositionToOffset(*this, rg, ps, sp) : 0) + FOffsets[size_t(row)];
      FCursorRegion = rg;
      FCursorSubPos = sp;
      FCursorItem = ps;
    }
    // Two cases count: the cursor's own row gets a new offset, or a row starts at or before the
    // cursor's data while the cursor is hidden or further up. In the second case a lower row takes
    // the cursor over from the one above.
    if ((ofs <= FCursorOffset && (!FVisibleCursor || row > FCursorY)) || (FVisibleCursor && row == FCursorY)) {
      int baseRow = -1, base = 0;
      if (ofs > FCursorOffset) {
        // This row now starts after the cursor's data, so the data moved up. With 16 items a row,
        // a cursor at 35 in row 2 and new starts 16, 32, 48, row 1 is the nearest that starts at
        // or before 35, and the cursor goes there as item 3.
        for (int r = row - 1; r >= 0; --r)
          if (FOffsets[size_t(r)] <= FCursorOffset) {
            baseRow = r;
            base = FOffsets[size_t(r)];
            break;
          }
      } else {
        baseRow = row;
        base = ofs;
      }
      if (baseRow < 0) {
        // No row above starts early enough: the data has scrolled off the top.
        SetVisibleCursor(false);
      } else {
        // Without a converter the cursor keeps its item in the row.
        int ps = FCursorItem, sp = FCursorSubPos;
        bool found = true;
        if (OnOffsetToPosition) found = OnOffsetToPosition(*this, FCursorOffset - base, FCursorRegion, ps, sp);
        if (found) {
          int x = 0;
          PositionToCoord(FCursorRegion, ps, sp, x, baseRow);
          MoveCursor(x, baseRow);
          SetVisibleCursor(true);
        } else {
          SetVisibleCursor(false);
        }
      }
    }
  }
  FOffsets[size_t(row)] = ofs;
}

// ---- cursor and editing ----

void CTextGrid::SetVisibleCursor(bool visible) {
  if (FVisibleCursor == visible) return;
  FVisibleCursor = visible;
  CallCursorChanged();
}

void CTextGrid::MoveCursor(int x, int y) {
  FCursorX = x;
  FCursorY = y;
  CallCursorChanged();
}

// A column outside the grid is still stored, but the cursor is hidden. The extra notification is
// needed because SetVisibleCursor is silent when the cursor was hidden already. Coming back inside
// does not show the cursor; callers do that themselves.
void CTextGrid::SetCursorX(int x) {
  if (x == FCursorX) return;
  if (x < 0 || x >= FCols) {
    FCursorX = x;
    SetVisibleCursor(false);
    CallCursorChanged();
    return;
  }
  MoveCursor(x, FCursorY);
}

void CTextGrid::SetCursorY(int y) {
  if (y == FCursorY) return;
  if (y < 0 || y >= FRows) {
    FCursorY = y;
    SetVisibleCursor(false);
    CallCursorChanged();
    return;
  }
  MoveCursor(FCursorX, y);
}

// Decides whether the cursor may be put at a place: there must be a hot cell, editing must be
// allowed, the handler must agree, and the character must be selectable and in the hot row. The
// position is tested after the handler has run.
bool CTextGrid::CheckCursorPos(int& col, int& row) {
  if (!FSelected || !Editable) return false;
  if (OnSelectChar && !OnSelectChar(*this, col, row)) return false;
  return row == FSelY && InGrid(col, row) && Cell(col, row).Selectable;
}

// Tells whether a move leaves the unit being edited, in which case ClickAt reports the changes
// first. The unit is the cell for kind 2 and the region for kind 1; kind 0 has no such limit among
// its own kind.
bool CTextGrid::IsNeedUpdate(int col, int row) const {
  if (!InGrid(FCursorX, FCursorY) || !InGrid(col, row)) return true;
  const CTextCell& cur = Cell(FCursorX, FCursorY);
  const CTextCell& target = Cell(col, row);
  if (target.CellKind != cur.CellKind) return true;
  if (cur.CellKind == 1) {
    const int lo = std::min(FCursorX, col), hi = std::max(FCursorX, col);
    for (int s : FSepCols)
      if (s >= lo) return s < hi;
    return false;
  }
  if (cur.CellKind == 2) return row != FCursorY || col - target.PosInCell != FCursorX - cur.PosInCell;
  return false;
}

// The copy serves two purposes: DoApplyChanges compares against it to find edits, and Escape
// restores the lines from it.
void CTextGrid::DoGetBackUpText() {
  FBackup.resize(size_t(FLines.Count()));
  for (int i = 0; i < FLines.Count(); ++i) FBackup[size_t(i)] = FLines.At(i);
  FHasBackup = true;
}

// Compares the lines with the backup and reports each changed cell once, as a whole. If "41 42"
// became "41 43", the difference at column 4 leads back to column 3, the handler gets "43", and
// the scan goes on at column 5. Without a backup it does nothing.
void CTextGrid::DoApplyChanges() {
  if (!FHasBackup) return;
  bool any = false;
  for (int row = 0; row < FLines.Count() && size_t(row) < FBackup.size(); ++row) {
    size_t col = 0;
    // The row is tested again on each pass because the handlers called below may remove lines.
    while (row < FLines.Count() && col < FLines.At(row).size()) {
      const std::string& old = FBackup[size_t(row)];
      if (col < old.size() && FLines.At(row)[col] == old[col]) {
        ++col;
        continue;
      }
      int first = int(col), width = 1;
      if (InGrid(int(col), row) && Cell(int(col), row).PosInCell >= 0) {
        first = int(col) - Cell(int(col), row).PosInCell;
        width = std::max(1, Cell(int(col), row).CellWidth);
      }
      // OnBeginUpdate is held back until the first difference, so an editing session without
      // changes causes neither it nor OnEndUpdate.
      if (!any) {
        any = true;
        if (OnBeginUpdate) OnBeginUpdate(*this);
      }
      if (OnUpdateCell && row < FLines.Count()) {
        std::string ct = CellText(first, row, width);
        int rg, ps, sp;
        CoordToPosition(first, row, rg, ps, sp);
        OnUpdateCell(*this, rg, ps, sp, row, ct);
        if (row < FLines.Count()) {
          // The handler's text is written back over the cell, so a corrected value shows at once.
          // Neither the cell's width nor the line's length is exceeded.
          std::string& line = FLines.Line(row);
          for (int k = 0; k < width && size_t(k) < ct.size() && size_t(first + k) < line.size(); ++k)
            line[size_t(first + k)] = ct[size_t(k)];
        }
      }
      col = size_t(first + width);
    }
  }
  // The lines were changed in place: the change is announced once.
  DoChange();
  if (any) {
    if (OnEndUpdate)
      OnEndUpdate(*this);
    else
      CallInvalidate();
  }
  // The reported state becomes the new basis, so the next call does not report the same cells
  // again.
  DoGetBackUpText();
}

// With a view attached, the focus is given up through it; otherwise the model ends editing by
// itself.
void CTextGrid::GiveFocusBack() {
  if (ReleaseFocus)
    ReleaseFocus();
  else if (FFocused)
    FocusLost();
}

// The model counts as focused even when false is returned for an unsuitable place, so the caller
// has to give the focus back, as CFlatText::SafeEnter does.
bool CTextGrid::FocusGained(int col, int row) {
  FFocused = true;
  DoGetBackUpText();
  if (!CheckCursorPos(col, row)) return false;
  MoveCursor(col, row);
  SetVisibleCursor(true);
  return true;
}

void CTextGrid::FocusLost() {
  SetVisibleCursor(false);
  // Changes are reported before the backup is dropped, since they are found by comparing with it.
  DoApplyChanges();
  DropBackup();
  FFocused = false;
  CallCursorChanged();
}

// A click on an editable character starts editing or moves the cursor; OnMouseClick is called for
// any click while there is a hot cell, editable or not.
void CTextGrid::ClickAt(int col, int row) {
  if (CheckCursorPos(col, row)) {
    if (FFocused) {
      // Must come before MoveCursor, because the test compares the clicked place with the cursor's
      // present one.
      if (IsNeedUpdate(col, row)) DoApplyChanges();
      MoveCursor(col, row);
      SetVisibleCursor(true);
    } else if (TakeFocus) {
      TakeFocus();
    } else {
      FocusGained(col, row);
    }
  }
  int rg, ps, sp;
  if (OnMouseClick && GetSelectPosition(rg, ps, sp)) OnMouseClick(*this, rg, ps, sp, FSelY);
}

void CTextGrid::DblClick() {
  // Editing ends first, so pending changes are reported before the double-click handler runs.
  if (FFocused) GiveFocusBack();
  int rg, ps, sp;
  if (OnMouseDblClick && GetSelectPosition(rg, ps, sp)) OnMouseDblClick(*this, rg, ps, sp, FSelY);
}

// Types one character over the one at the cursor, then steps right. The handler sees the key
// first, and control codes below 32 go no further than that.
void CTextGrid::KeyPress(char& c) {
  int rg = 0, ps = 0, sp = 0;
  CoordToPosition(FCursorX, FCursorY, rg, ps, sp);
  if (OnKeyPress) OnKeyPress(*this, rg, ps, sp, FCursorY, c);
  // The cast matters where char is signed: bytes from 0x80 up would be negative and would be taken
  // for control codes.
  if (static_cast<unsigned char>(c) < 32) return;
  // The cursor was scrolled out of view, so the page is asked to scroll to the cursor's data,
  // which can make it visible again through SetOffsets.
  if (!FVisibleCursor && OnSetFirstOffset) OnSetFirstOffset(*this, FCursorOffset);
  // A cursor still scrolled away writes nowhere.
  if (!FVisibleCursor || !InGrid(FCursorX, FCursorY) || FCursorY >= FLines.Count()) return;
  std::string& line = FLines.Line(FCursorY);
  if (size_t(FCursorX) >= line.size()) return;
  line[size_t(FCursorX)] = c;
  if (CellTyped) CellTyped(FCursorX, FCursorY);
  KeyDown(CGridKey::gkRight);
}

bool CTextGrid::KeyDown(CGridKey key) {
  switch (key) {
    case CGridKey::gkEnter: GiveFocusBack(); return true;
    case CGridKey::gkEscape:
      // The old lines are put back and the backup dropped before the focus goes. DoApplyChanges
      // then finds no backup and reports nothing, which is what makes this a cancel.
      if (FHasBackup) {
        FLines.BeginUpdate();
        FLines.Clear();
        for (const std::string& line : FBackup) FLines.Add(line);
        DropBackup();
        FLines.EndUpdate();
      }
      GiveFocusBack();
      CallInvalidate();
      return true;
    case CGridKey::gkPageUp: DoPageUp(); return true;
    case CGridKey::gkPageDown: DoPageDown(); return true;
    case CGridKey::gkLeft: DoLeft(); return true;
    case CGridKey::gkUp: DoUp(); return true;
    case CGridKey::gkRight: DoRight(); return true;
    case CGridKey::gkDown: DoDown(); return true;
    default: return false;
  }
}

// A wheel notch is 120 units, and n notches scroll n + 1 lines: 120 gives two lines up, -240 three
// lines down. Less than a full notch rounds to 0 and does nothing.
void CTextGrid::Wheel(int delta) {
  const int n = delta / 120;
  if (n < 0) {
    for (int i = 0; i < -n + 1; ++i)
      if (OnLineDown) OnLineDown(*this);
  } else if (n > 0) {
    for (int i = 0; i < n + 1; ++i)
      if (OnLineUp) OnLineUp(*this);
  }
}

// The handler runs before the move, with the target and the cursor's present place; it takes the
// target by reference and may change it.
void CTextGrid::MoveTo(const std::function<void(CTextGrid&, int&, int&, int, int)>& handler, int x, int y) {
  if (handler) handler(*this, x, y, FCursorX, FCursorY);
  MoveCursor(x, y);
}

// Both bounds are exclusive. With separators 8 and 20, column 9 gives 8 and 20, so columns 9 to 19
// are free to move in. Without separators the bounds are -1 and FCols.
void CTextGrid::RegionBounds(int col, int& start, int& end) const {
  start = -1;
  end = FCols;
  for (int s : FSepCols) {
    if (s < col) start = std::max(start, s);
    if (s >= col) end = std::min(end, s);
  }
}

// How far the cursor may go depends on the cell's kind: inside the cell for 2, along the row for
// 0, and for 1 through the region with a wrap to the region's last column one row up.
void CTextGrid::DoLeft() {
  if (!InGrid(FCursorX, FCursorY)) return;
  const CTextCell& cur = Cell(FCursorX, FCursorY);
  int x = FCursorX - 1;
  if (cur.CellKind == 2) {
    const int first = FCursorX - cur.PosInCell;
    while (x >= first && !Cell(x, FCursorY).Selectable) --x;
    if (x >= first) MoveTo(OnLeft, x, FCursorY);
  } else if (cur.CellKind == 0) {
    while (x >= 0 && !Cell(x, FCursorY).Selectable) --x;
    if (x >= 0) MoveTo(OnLeft, x, FCursorY);
  } else {
    int start, end;
    RegionBounds(FCursorX, start, end);
    while (x > start && !Cell(x, FCursorY).Selectable) --x;
    if (x > start) {
      MoveTo(OnLeft, x, FCursorY);
    } else if (FCursorY > 0) {
      MoveTo(OnLeft, end - 1, FCursorY - 1);
    } else if (OnLineUp) {
      OnLineUp(*this);
      // After the scroll the cursor has followed its data to row 1 or has been hidden; then it
      // goes to the end of the new top row. If nothing scrolled it is still in row 0 and stays
      // put.
      if (FCursorY == 1 || !FVisibleCursor) {
        MoveCursor(end - 1, 0);
        SetVisibleCursor(true);
      }
    }
  }
}

// Mirrors DoLeft: kind 1 wraps to the region's first column one row down and scrolls at the last
// row.
void CTextGrid::DoRight() {
  if (!InGrid(FCursorX, FCursorY)) return;
  const CTextCell& cur = Cell(FCursorX, FCursorY);
  int x = FCursorX + 1;
  if (cur.CellKind == 2) {
    const int end = std::min(FCols, FCursorX - cur.PosInCell + cur.CellWidth);
    while (x < end && !Cell(x, FCursorY).Selectable) ++x;
    if (x < end) MoveTo(OnRight, x, FCursorY);
  } else if (cur.CellKind == 0) {
    while (x < FCols && !Cell(x, FCursorY).Selectable) ++x;
    if (x < FCols) MoveTo(OnRight, x, FCursorY);
  } else {
    int start, end;
    RegionBounds(FCursorX, start, end);
    while (x < end && !Cell(x, FCursorY).Selectable) ++x;
    if (x < end) {
      MoveTo(OnRight, x, FCursorY);
    } else if (FCursorY < FRows - 1) {
      MoveTo(OnRight, start + 1, FCursorY + 1);
    } else if (OnLineDown) {
      OnLineDown(*this);
      // A cursor now one row above the last has followed its data, so a new row did come in at the
      // bottom.
      if (FCursorY == FRows - 2 || !FVisibleCursor) {
        MoveCursor(start + 1, FRows - 1);
        SetVisibleCursor(true);
      }
    }
  }
}

// Looks upwards for the nearest row where this column is selectable, passing over gaps. Cells of
// kind 2 are left only by the mouse, or by ending the edit.
void CTextGrid::DoUp() {
  if (!InGrid(FCursorX, FCursorY) || Cell(FCursorX, FCursorY).CellKind == 2) return;
  for (int y = FCursorY - 1; y >= 0; --y)
    if (Cell(FCursorX, y).Selectable) {
      MoveTo(OnUp, FCursorX, y);
      return;
    }
  if (OnLineUp) {
    OnLineUp(*this);
    // Scrolling may have carried the cursor down with its data, so it is put back into the top
    // row.
    SetCursorY(0);
    SetVisibleCursor(true);
  }
}

void CTextGrid::DoDown() {
  if (!InGrid(FCursorX, FCursorY) || Cell(FCursorX, FCursorY).CellKind == 2) return;
  for (int y = FCursorY + 1; y < FRows; ++y)
    if (Cell(FCursorX, y).Selectable) {
      MoveTo(OnDown, FCursorX, y);
      return;
    }
  if (OnLineDown) {
    OnLineDown(*this);
    SetCursorY(FRows - 1);
    SetVisibleCursor(true);
  }
}

void CTextGrid::DoPageUp() {
  if (!InGrid(FCursorX, FCursorY) || Cell(FCursorX, FCursorY).CellKind == 2 || !OnPageUp) return;
  // The cursor follows its data while the page moves, so its row is remembered and restored. It
  // ends up on the same screen row over new data.
  const int old = FCursorY;
  OnPageUp(*this);
  SetCursorY(old);
  SetVisibleCursor(true);
}

void CTextGrid::DoPageDown() {
  if (!InGrid(FCursorX, FCursorY) || Cell(FCursorX, FCursorY).CellKind == 2 || !OnPageDown) return;
  const int old = FCursorY;
  OnPageDown(*this);
  SetCursorY(old);
  SetVisibleCursor(true);
}

// ---- CFlatText ----

QFont CellFont(const QFont& font, int& charWidth) {
  // Makes each character advance a whole number of pixels, so that column c starts exactly at c
  // times charWidth even within a long run. An advance of 7.2 becomes 7 with -0.2 letter spacing,
  // and 7.6 becomes 8 with +0.4.
  const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('W'));
  charWidth = std::max(1, int(std::lround(advance)));
  QFont f = font;
  if (std::abs(charWidth - advance) > 0.001) f.setLetterSpacing(QFont::AbsoluteSpacing, charWidth - advance);
  return f;
}

// Wires the model to the widget: each callback turns a model event into a repaint, a resize or a
// focus change. FontChanged comes last to give the grid its cell size before anything is measured
// or painted.
CFlatText::CFlatText(QWidget* owner) : CFlatSunken(owner) {
  AssignNameIfNeed(this);
  // The grid lays text out column by column: it needs a font of one pitch.
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  SelectForeGround = SysColor(CSysColor::clHighlightText);
  SelectBackGround = SysColor(CSysColor::clHighlight);
  Focusable = true;
  ArrowKeys = true;
  SetOpaque(true);
  const QMargins m = NonClient();
  FGrid.FrameWidth = m.left() + m.right();
  FGrid.FrameHeight = m.top() + m.bottom();
  FGrid.View = this;
  FGrid.Invalidate = [this] { update(); };
  FGrid.LinesChanged = [this] { LinesChanged(); };
  FGrid.CursorChanged = [this] { UpdateCursorCaret(); };
  FGrid.AdjustWindow = [this] { AdjustWindowSize(); };
  FollowModelFocus(FGrid, [this] { FGrid.FocusGained(FClickCol, FClickRow); });  // the grid still edits
  FGrid.CellTyped = [this](int col, int row) { update(CellRect(col, row, 1)); };
  FontChanged();
}

// The callbacks capture this widget, so they are cut before the rest of the object is taken down
// and the grid can no longer call into it.
CFlatText::~CFlatText() {
  FGrid.Invalidate = nullptr;
  FGrid.LinesChanged = nullptr;
  FGrid.CursorChanged = nullptr;
  FGrid.AdjustWindow = nullptr;
  FGrid.ReleaseFocus = nullptr;
  FGrid.TakeFocus = nullptr;
  FGrid.CellTyped = nullptr;
  HideHint(this);
}

// Gives widget coordinates, while GetCellRect gives client ones. The extra pixel is the left
// margin that MouseCell takes off again.
QRect CFlatText::CellRect(int col, int row, int width) const {
  const QPoint o = ClientRect().topLeft();
  return QRect(o.x() + col * FGrid.CharWidth + 1, o.y() + row * FGrid.CharHeight, width * FGrid.CharWidth,
               FGrid.CharHeight);
}

void CFlatText::FontChanged() {
  CFlatSunken::FontChanged();
  // CellFont also sets CharWidth, the rounded column step that the grid, the painting and the
  // mouse all share.
  FCellFont = CellFont(font(), CharWidth);
  FGrid.CharWidth = std::max(1, CharWidth);
  FGrid.CharHeight = std::max(1, CharHeight);
  FAscent = QFontMetrics(font()).ascent();
  if (FGrid.AutoSizeX() || FGrid.AutoSizeY()) AdjustWindowSize();
  update();
}

void CFlatText::SetBounds(int left, int top, int width, int height) {
  // The grid follows the window only when the size changes; a plain move leaves it alone. While
  // AdjustWindowSize runs, FSyncSize is off and the window follows the grid instead.
  if (FSyncSize && (width != Width() || height != Height())) {
    int dx = width, dy = height;
    FGrid.WindowSizeToClientGridSize(dx, dy);
    int ww = dx, wh = dy;
    FGrid.ClientGridSizeToWindowSize(ww, wh);
    if (dx != FGrid.ClientDX() || dy != FGrid.ClientDY()) FGrid.SetClientColsRows(dx, dy);
    if (FGrid.AutoSizeX()) width = ww;
    if (FGrid.AutoSizeY()) height = wh;
  }
  FBoundsSize = QSize(std::max(0, width), std::max(0, height));  // the resize that follows is this one
  CFlatSunken::SetBounds(left, top, width, height);
}

void CFlatText::resizeEvent(QResizeEvent* event) {
  CFlatSunken::resizeEvent(event);
  if (!FSyncSize || event->size() == FBoundsSize) return;
  // Resized by a layout rather than through SetBounds: the grid follows the window.
  int dx = width(), dy = height();
  FGrid.WindowSizeToClientGridSize(dx, dy);
  if (dx != FGrid.ClientDX() || dy != FGrid.ClientDY()) FGrid.SetClientColsRows(dx, dy);
}

// Fits the window to the grid. FSyncSize is off and the base SetBounds is called directly, since
// otherwise the new size would be turned into a grid size again and the two could keep changing
// each other.
void CFlatText::AdjustWindowSize() {
  FSyncSize = false;
  int w, h;
  FGrid.FittedWindowSize(ClientWidth(), ClientHeight(), w, h);
  FBoundsSize = QSize(std::max(0, w), std::max(0, h));
  CFlatSunken::SetBounds(Left(), Top(), w, h);
  FSyncSize = true;
}

uint64_t CFlatText::RowLook(int row) const {
  // The row's colours and own colours in one number: a change of any shows as a change.
  uint64_t h = (uint64_t(FGrid.LineTextColor(row)) << 32) ^ FGrid.LineBackColor(row);
  for (int c = 0; c < FGrid.CountCols(); ++c) {
    const CTextCell& cell = FGrid.Cell(c, row);
    // The rotation makes the column matter, so the same colours in another order give another
    // number. Bit 40 lies above any colour value and tells an own colour of 0 from no own colour.
    h = (h << 7 | h >> 57) ^ (cell.UseOwnColor ? uint64_t(cell.OwnColor) | (uint64_t(1) << 40) : 0);
  }
  return h;
}

void CFlatText::LinesChanged() {
  if (FGrid.SimpleMode()) {
    // Marks the remembered rows as out of date, so leaving simple mode starts with a full repaint.
    FShownRows = -1;
    repaint();
    return;
  }
  // Only the rows that look different are repainted; when the page moved by whole rows the
  // pixels on screen move with it and only the rows that came in are painted.
  const int n = FGrid.VisibleLineCount(), ch = FGrid.CharHeight;
  const CGridLines& lines = FGrid.Lines();
  // Nothing useful can be compared when the row or column count differs or the widget is hidden,
  // so everything is taken anew and painted.
  if (FShownRows != n || FShownCols != FGrid.CountCols() || !isVisible()) {
    TakeShownRows();
    update();
    return;
  }
  auto same = [&](int row, int shown) {
    return lines.At(row) == FShownText[size_t(shown)] && RowLook(row) == FShownLook[size_t(shown)];
  };
  // Looks for the smallest move by whole rows that explains every overlapping row. When ten rows
  // go down by one, rows 0 to 8 equal the old rows 1 to 9, shift becomes 1, the pixels move up one
  // row and only row 9 is painted.
  int shift = 0;
  for (int k = 1; k < n && shift == 0; ++k) {
    bool down = true, up = true;
    for (int r = 0; r + k < n && (down || up); ++r) {
      if (down && !same(r, r + k)) down = false;  // page moved down: row r shows old row r + k
      if (up && !same(r + k, r)) up = false;
    }
    if (down)
      shift = k;
    else if (up)
      shift = -k;
  }
  const QPoint o = ClientRect().topLeft();
  const QRect rows(o.x(), o.y(), ClientWidth(), n * ch);
  if (shift != 0 && n > 1 && std::abs(shift) < n) {
    // The hot cell and the caret are painted over the rows: they stay where they are.
    UpdateHotCell();
    if (!FCaretRect.isEmpty()) update(FCaretRect);
    scroll(0, -shift * ch, rows);
    // Marked a second time because the scroll carried the highlight's pixels to another row and
    // brought other pixels under its place.
    UpdateHotCell();
    if (!FCaretRect.isEmpty()) update(FCaretRect);
  }
  for (int r = 0; r < n; ++r) {
    const int shown = r + shift;
    // After the scroll, screen row r holds the pixels of old row r + shift, so that is the row to
    // compare with.
    if (shown >= 0 && shown < n && same(r, shown)) continue;
    update(QRect(o.x(), o.y() + r * ch, ClientWidth(), ch));
  }
  TakeShownRows();
}

// Remembers the text and look of each row as now shown, for LinesChanged to compare with. It must
// run after every comparison, or the next one would be made against an older page.
void CFlatText::TakeShownRows() {
  const int n = FGrid.VisibleLineCount();
  FShownRows = n;
  FShownCols = FGrid.CountCols();
  FShownText.resize(size_t(n));
  FShownLook.resize(size_t(n));
  for (int r = 0; r < n; ++r) {
    FShownText[size_t(r)] = FGrid.Lines().At(r);  // reuses the string's room
    FShownLook[size_t(r)] = RowLook(r);
  }
}

// Called on every cursor change. An empty rectangle stands for no caret, so hiding, showing and
// moving all come down to marking the old and the new place.
void CFlatText::UpdateCursorCaret() {
  const QRect now = FGrid.Focused() && FGrid.VisibleCursor() ? CellRect(FGrid.CursorX(), FGrid.CursorY(), 1) : QRect();
  if (now == FCaretRect) return;
  if (!FCaretRect.isEmpty()) update(FCaretRect);
  if (!now.isEmpty()) update(now);
  FCaretRect = now;
}

// Client coordinates of the hot cell; in simple mode the highlight covers the whole row, whatever
// the length of its text.
QRect CFlatText::GetCellRect() const {
  if (FGrid.SimpleMode()) return QRect(1, FGrid.SelectY() * FGrid.CharHeight, ClientWidth() - 1, FGrid.CharHeight);
  return QRect(FGrid.SelectX() * FGrid.CharWidth + 1, FGrid.SelectY() * FGrid.CharHeight,
               FGrid.SelectW() * FGrid.CharWidth, FGrid.CharHeight);
}

void CFlatText::UpdateHotCell() {
  if (FGrid.IsSelected()) update(GetCellRect().translated(ClientRect().topLeft()));
}

void CFlatText::DrawLine(int row) {
  if (row < 0 || row >= FGrid.CountRows()) return;
  const QPoint o = ClientRect().topLeft();
  repaint(QRect(o.x(), o.y() + row * FGrid.CharHeight, ClientWidth(), FGrid.CharHeight));
}

namespace {
// True when the bytes hold a non-ASCII character and are whole, valid UTF-8 sequences.
bool IsUtf8Run(const char* text, int count) {
  bool wide = false;
  for (int i = 0; i < count;) {
    const auto c = static_cast<unsigned char>(text[i]);
    int more = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes C0 and C1 could only encode ASCII a second time, and F5 and up lie beyond the
    // Unicode range, so neither starts a sequence.
    if ((c & 0xE0) == 0xC0 && c >= 0xC2)
      more = 1;
    else if ((c & 0xF0) == 0xE0)
      more = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
      more = 3;
    else
      return false;
    // A sequence cut off by the end of the run makes the whole run count as single bytes.
    for (int k = 1; k <= more; ++k)
      if (i + k >= count || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    wide = true;
    i += more + 1;
  }
  // Plain ASCII gives false, which sends it down the cheaper byte path in DrawRun.
  return wide;
}
}  // namespace

QString GridRunText(const char* text, int count) {
  if (count <= 0) return {};
  // Texts are UTF-8 (a message in the user's language); other bytes are cells of their own.
  if (IsUtf8Run(text, count)) return QString::fromUtf8(text, count);
  QString run(count, QChar());
  // The byte value becomes the code point, so 0xE9 is U+00E9; the cast through uchar keeps high
  // bytes from turning negative.
  for (int i = 0; i < count; ++i) run[i] = QChar(uchar(text[i]));
  return run;
}

// The caller must keep from and count within the line, since the bytes are read without a check.
// Text is placed on the baseline, FAscent below the top of the row.
void CFlatText::DrawRun(QPainter& p, int x, int y, const std::string& line, int from, int count, QRgb color) {
  if (count <= 0) return;
  p.setPen(QColor(color));
  const char* text = line.data() + from;
  if (IsUtf8Run(text, count)) {
    // A UTF-8 run starts at its column but has fewer characters than bytes, so within it
    // characters do not match byte columns.
    p.drawText(x, y + FAscent, QString::fromUtf8(text, count));
    return;
  }
  // One cell a byte, through the reused run: painting plain bytes allocates no texts.
  FRun.resize(count);
  QChar* out = FRun.data();
  for (int i = 0; i < count; ++i) out[i] = QChar(uchar(text[i]));
  p.drawText(x, y + FAscent, FRun);
}

void CFlatText::paintEvent(QPaintEvent* event) {
  // Handed to PaintClient in client coordinates and cleared afterwards; with an empty rectangle
  // PaintClient draws all rows.
  FPaintRect = event->rect().translated(-ClientRect().topLeft());
  CFlatSunken::paintEvent(event);
  FPaintRect = QRect();
}

// Paints in layers: the rows with their text and separators, the empty area below, then the hot
// cell or the caret on top. The hot cell is left out while the grid is being edited.
void CFlatText::PaintClient(QPainter& p) {
  const int cw = FGrid.CharWidth, ch = FGrid.CharHeight;
  const int width = ClientWidth(), height = ClientHeight();
  const int n = FGrid.VisibleLineCount();
  p.setFont(FCellFont);
  // Only the rows the paint asks for are drawn.
  const QRect clip = FPaintRect;
  // The last row is exclusive. With rows 16 pixels high, a request for pixels 20 to 50 draws rows
  // 1 to 3.
  const int firstRow = clip.isValid() ? std::max(0, clip.top() / ch) : 0;
  const int lastRow = clip.isValid() ? std::min(n, clip.bottom() / ch + 1) : n;
  FPaintedRows += std::max(0, lastRow - firstRow);
  for (int r = firstRow; r < lastRow; ++r) {
    const int y = r * ch;
    const QRgb text = FGrid.LineTextColor(r), back = FGrid.LineBackColor(r);
    p.fillRect(QRect(0, y, width, ch), QColor(back));
    const std::string& line = FGrid.Lines().At(r);
    if (FGrid.SimpleMode()) {
      const int len = std::min<int>(int(line.size()), FGrid.CountCols() > 0 ? FGrid.Cell(0, r).CellWidth : 0);
      DrawRun(p, 1, y, line, 0, len, text);
    } else {
      // One text output per run of one colour.
      const int len = std::min<int>(int(line.size()), FGrid.CountCols());
      for (int start = 0; start < len;) {
        QRgb color;
        const int end = FGrid.TextRun(r, start, len, color);
        DrawRun(p, 1 + start * cw, y, line, start, end - start, color);
        start = end;
      }
      for (int i = 0; i < FGrid.SeparatorCount(); ++i) {
        const int x = FGrid.SeparatorX(i);
        if (x < width - 1) p.fillRect(QRect(x, y, 1, ch), QColor(text));
      }
    }
  }
  if (n * ch < height) p.fillRect(QRect(0, n * ch, width, height - n * ch), SysColor(CSysColor::clWindow));
  if (FGrid.IsSelected() && !FGrid.Focused() && FGrid.SelectY() < n)
    PaintHotCell(p, SelectForeGround, SelectBackGround);
  if (FGrid.Focused() && FGrid.VisibleCursor() && FGrid.InGrid(FGrid.CursorX(), FGrid.CursorY()) &&
      FGrid.CursorY() < n) {
    // The caret inverts its character cell.
    const int r = FGrid.CursorY(), c = FGrid.CursorX();
    const QRect cell(c * cw + 1, r * ch, cw, ch);
    p.fillRect(cell, QColor(FGrid.LineTextColor(r)));
    const std::string& line = FGrid.Lines().At(r);
    if (size_t(c) < line.size()) DrawRun(p, cell.x(), cell.y(), line, c, 1, FGrid.LineBackColor(r));
  }
}

void CFlatText::PaintHotCell(QPainter& p, const QColor& fore, const QColor& back) {
  const int ch = FGrid.CharHeight, y = FGrid.SelectY() * ch;
  const std::string& line = FGrid.Lines().At(FGrid.SelectY());
  if (FGrid.SimpleMode()) {
    p.fillRect(QRect(0, y, ClientWidth(), ch), back);
    DrawRun(p, 1, y, line, 0, std::min<int>(int(line.size()), FGrid.SelectW()), fore.rgb());
    return;
  }
  const int x = FGrid.SelectX() * FGrid.CharWidth + 1;
  // The line may end before or inside the hot cell; the count then shrinks, down to 0, while the
  // background still covers the full cell.
  const int count = std::max(0, std::min<int>(int(line.size()) - FGrid.SelectX(), FGrid.SelectW()));
  p.fillRect(QRect(x, y, FGrid.SelectW() * FGrid.CharWidth, ch), back);
  DrawRun(p, x, y, line, FGrid.SelectX(), count, fore.rgb());
}

QPoint CFlatText::ToClient(const QPoint& widgetPoint) const { return widgetPoint - ClientRect().topLeft(); }

void CFlatText::MouseCell(const QPoint& client, int& col, int& row) const {
  // Points left of the margin or above the text give -1, which InGrid turns down later. Without
  // this test the division would round small negative values to 0.
  col = client.x() > 0 ? (client.x() - 1) / FGrid.CharWidth : -1;
  row = client.y() >= 0 ? client.y() / FGrid.CharHeight : -1;
}

bool CFlatText::DoMouseEnter(int x, int y) {
  if (!CFlatSunken::DoMouseEnter(x, y)) return false;
  FGrid.MouseOver = true;
  const QPoint c = ToClient(QPoint(x, y));
  FLastMouse = c;
  bool onCell = false;
  // While the grid is being edited, entering with the mouse does not change the hot cell.
  if (FGrid.CalcCurXYI(c.x(), c.y(), &onCell) && !FGrid.Focused()) {
    FGrid.TakeCandidate();
    UpdateHotCell();
    ChangeSelect(c.x(), c.y());
  }
  setCursor(onCell ? Qt::IBeamCursor : Qt::ArrowCursor);
  return true;
}

// Besides answering, it keeps the hot cell, the hint and the mouse pointer up to date, so it does
// work on every mouse move.
bool CFlatText::IsMouseInside(const QPoint& screenPoint) {
  if (!CFlatSunken::IsMouseInside(screenPoint)) {
    FGrid.MouseOver = false;
    if (FGrid.IsSelected()) {
      HideHint(this);
      // The highlight is marked for painting before ClearSelect, because afterwards its rectangle
      // is no longer known.
      UpdateHotCell();
      unsetCursor();
      FGrid.ClearSelect();
    }
    return false;
  }
  if (!MouseInside) return true;
  const QPoint c = ToClient(mapFromGlobal(screenPoint));
  FLastMouse = c;
  bool onCell = false;
  if (FGrid.CalcCurXYI(c.x(), c.y(), &onCell)) {
    // Called on both sides of TakeCandidate, to clear the old highlight and draw the new one.
    UpdateHotCell();
    FGrid.TakeCandidate();
    UpdateHotCell();
    ChangeSelect(c.x(), c.y());
  } else if (!FGrid.IsSelected()) {
    HideHint(this);
  }
  setCursor(onCell ? Qt::IBeamCursor : Qt::ArrowCursor);
  return true;
}

// Shows the hint for the hot cell, either the cell's own text or what OnShowHint returns. It is
// hidden while editing, without a hot cell, or when neither source is set.
void CFlatText::ChangeSelect(int x, int y) {
  if (FGrid.Focused() || !FGrid.IsSelected() || (!FGrid.OnShowHint && !FGrid.CellTextInHint)) {
    HideHint(this);
    return;
  }
  const QRect cell = GetCellRect();
  QPoint at(x, y);
  ConnectPoint(cell, HintPos, &at);
  QString text;
  if (FGrid.CellTextInHint) {
    text = QString::fromStdString(FGrid.SelectText());
  } else {
    int rg, ps, sp;
    FGrid.GetSelectPosition(rg, ps, sp);
    text = FGrid.OnShowHint(FGrid, rg, ps, sp, FGrid.SelectY());
  }
  const QPoint o = ClientRect().topLeft();
  ShowHintInPoint(this, at + o, cell.translated(o), text);
}

void CFlatText::ChangeSelect() {
  const QPoint c = ToClient(mapFromGlobal(QCursor::pos()));
  ChangeSelect(c.x(), c.y());
}

// Starts editing where the click was if one is being handled, otherwise at the last mouse
// position. If that place cannot take the cursor, the focus is given up again.
void CFlatText::SafeEnter() {
  CFlatSunken::SafeEnter();
  int col, row;
  MouseCell(FLastMouse, col, row);
  if (FClickPending) {
    col = FClickCol;
    row = FClickRow;
  }
  if (FGrid.FocusGained(col, row)) {
    HideHint(this);
    UpdateHotCell();
  } else {
    KillFocus();
  }
}

void CFlatText::SafeExit() {
  // Ends the edit before the highlight is marked, since the hot cell is painted only while the
  // grid is not focused.
  FGrid.FocusLost();
  if (FGrid.IsSelected()) {
    UpdateHotCell();
    ChangeSelect(FLastMouse.x(), FLastMouse.y());
  }
  CFlatSunken::SafeExit();
}

// Makes sure there is a hot cell before a click is handled, even when the mouse was pressed
// without a move into the widget first.
void CFlatText::TrackMouse(const QPoint& widgetPoint, const QPoint& globalPoint) {
  if (!MouseInside && IsMouseInside(globalPoint)) DoMouseEnter(widgetPoint.x(), widgetPoint.y());
  IsMouseInside(globalPoint);
}

void CFlatText::mouseMoveEvent(QMouseEvent* event) {
  // Taken before the base call, which may itself handle the entry; the hot cell is then already
  // set and need not be looked up again.
  const bool wasInside = MouseInside;
  CFlatSunken::mouseMoveEvent(event);
  if (wasInside) IsMouseInside(event->globalPosition().toPoint());
}

void CFlatText::mousePressEvent(QMouseEvent* event) {
  CFlatSunken::mousePressEvent(event);
  TrackMouse(event->position().toPoint(), event->globalPosition().toPoint());
}

// Clicks act on release. FClickPending is set only while ClickAt runs, so that SafeEnter can take
// the clicked cell if the click brings the focus.
void CFlatText::MouseReleased(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends one more release after a double click; it is swallowed here so the double click does
  // not also start editing.
  if (FAfterDoubleClick) {
    FAfterDoubleClick = false;
    return;
  }
  TrackMouse(event->position().toPoint(), event->globalPosition().toPoint());
  MouseCell(ToClient(event->position().toPoint()), FClickCol, FClickRow);
  FClickPending = true;
  FGrid.ClickAt(FClickCol, FClickRow);
  FClickPending = false;
}

void CFlatText::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FAfterDoubleClick = true;
  TrackMouse(event->position().toPoint(), event->globalPosition().toPoint());
  FGrid.DblClick();
}

// Keys belong to the grid only while it is being edited. Navigation keys become CGridKey values
// and other keys are typed character by character; a key without text goes to the base class.
void CFlatText::keyPressEvent(QKeyEvent* event) {
  if (!FGrid.Focused()) {
    CFlatSunken::keyPressEvent(event);
    return;
  }
  CGridKey key = CGridKey::gkOther;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = CGridKey::gkEnter; break;
    case Qt::Key_Escape: key = CGridKey::gkEscape; break;
    case Qt::Key_PageUp: key = CGridKey::gkPageUp; break;
    case Qt::Key_PageDown: key = CGridKey::gkPageDown; break;
    case Qt::Key_Left: key = CGridKey::gkLeft; break;
    case Qt::Key_Up: key = CGridKey::gkUp; break;
    case Qt::Key_Right: key = CGridKey::gkRight; break;
    case Qt::Key_Down: key = CGridKey::gkDown; break;
    default: break;
  }
  if (key != CGridKey::gkOther) {
    FGrid.KeyDown(key);
    event->accept();
    return;
  }
  const QString text = event->text();
  if (text.isEmpty()) {
    CFlatSunken::keyPressEvent(event);
    return;
  }
  for (QChar q : text) {
    if (q.unicode() > 0xFF) continue;  // one byte a column
    char c = char(uchar(q.unicode()));
    FGrid.KeyPress(c);
  }
  event->accept();
}

void CFlatText::wheelEvent(QWheelEvent* event) {
  FGrid.Wheel(event->angleDelta().y());
  event->accept();
}

}  // namespace controls
