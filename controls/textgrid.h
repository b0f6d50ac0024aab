// The fixed-pitch text grid: a model that knows cells, the template language, row colours,
// separators, the size arithmetic, the mapping between columns and data positions, the
// editing cursor and the commit of edited cells (CTextGrid, no display needed), and the
// widget that draws it and turns mouse, keys and focus into model calls (CFlatText).
// The grid keeps only the visible rows; its owner writes their texts and data offsets.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/flatsunken.h"
#include "controls/hintsupport.h"
#include "core/stringlist.h"

namespace controls {

// One column of one row.
struct CTextCell {
  int32_t PosInCell = -1;  // index inside its cell; -1 = a gap
  int32_t CellWidth = 0;   // width of the cell (in simple mode the line length, on column 0)
  uint8_t CellKind = 0;    // 0 free, 1 region ("r"), 2 closed ("c")
  bool Selectable = false;
  bool UseOwnColor = false;
  QRgb OwnColor = 0;
};

// The row texts. Typing writes into a stored line in place, without the change event.
class CGridLines : public core::CStringList {
 public:
  std::string& Line(int index) { return FItems[size_t(index)].Text; }
};

// The font a character grid draws with: the character advance made a whole number of
// pixels (charWidth), so that a run of characters keeps to the columns.
QFont CellFont(const QFont& font, int& charWidth);

enum class CGridKey { gkEnter, gkEscape, gkPageUp, gkPageDown, gkLeft, gkUp, gkRight, gkDown, gkOther };

class CTextGrid {
 public:
  CTextGrid();
  CTextGrid(const CTextGrid&) = delete;
  CTextGrid& operator=(const CTextGrid&) = delete;

  // ---- cells, template, separators, colours ----
  int CountCols() const { return FCols; }
  int CountRows() const { return FRows; }
  const CTextCell& Cell(int col, int row) const { return FCells[size_t(row) * size_t(FCols) + size_t(col)]; }
  CTextCell& Cell(int col, int row) { return FCells[size_t(row) * size_t(FCols) + size_t(col)]; }
  bool InGrid(int col, int row) const { return col >= 0 && row >= 0 && col < FCols && row < FRows; }

  const std::string& Template() const { return FTemplate; }
  // Stores the template and lays the cells out from it at once.
  void SetTemplate(const std::string& text);
  const std::string& Separators() const { return FSeparatorsText; }
  void SetSeparators(const std::string& text);
  int SeparatorCount() const { return int(FSepCols.size()); }
  int SeparatorX(int i) const { return FSepX[size_t(i)]; }
  // The region of a column: the number of separators left of it.
  int RegionOf(int col) const;

  CGridLines& Lines() { return FLines; }
  const CGridLines& Lines() const { return FLines; }
  void SetLines(const core::CStrings& lines) { FLines.Assign(lines); }
  int VisibleLineCount() const { return std::min(FLines.Count(), FRows); }

  void SetLineColor(int row, QRgb text, QRgb back);
  QRgb LineTextColor(int row) const { return FTextColors[size_t(row)]; }
  QRgb LineBackColor(int row) const { return FBackColors[size_t(row)]; }
  void SetCellColor(int col, int row, QRgb color) { SetCellsColor(col, row, 1, color); }
  void SetCellColorUse(int col, int row, bool use) { SetCellsColorUse(col, row, 1, use); }
  void SetCellsColor(int col, int row, int count, QRgb color);
  void SetCellsColorUse(int col, int row, int count, bool use);
  // The run of one colour that starts at column start of a line (before column end): its
  // colour and where it ends. A blank continues the run before it.
  int TextRun(int row, int start, int end, QRgb& color) const;

  bool SimpleMode() const { return FSimpleMode; }
  void SetSimpleMode(bool on) { FSimpleMode = on; }
  bool Editable = false;
  bool CellTextInHint = false;

  // ---- hot cell ----
  bool IsSelected() const { return FSelected; }
  int SelectX() const { return FSelX; }
  int SelectY() const { return FSelY; }
  int SelectW() const { return FSelW; }
  // Hit test of a client pixel: true with a new candidate cell (not the hot one);
  // onCell tells whether the pixel lies on a cell at all.
  bool CalcCurXYI(int x, int y, bool* onCell = nullptr);
  // The candidate of the last hit test becomes the hot cell.
  void TakeCandidate();
  void ClearSelect() { FSelected = false; }

  // ---- size ----
  int ClientDX() const { return FClientDX; }
  int ClientDY() const { return FClientDY; }
  int MaxArea = 0;
  int MinDX = 0, MinDY = 0;
  bool AutoSizeX() const { return FAutoSizeX; }
  bool AutoSizeY() const { return FAutoSizeY; }
  void SetAutoSizeX(bool on);
  void SetAutoSizeY(bool on);
  int CharWidth = 8, CharHeight = 16;
  // Pixels the frame adds to the client size (set by the widget).
  int FrameWidth = 0, FrameHeight = 0;

  void SetGridSize(int cols, int rows);
  void SetClientGridSize(int dx, int dy);
  void SetColsRows(int cols, int rows);
  void SetClientColsRows(int dx, int dy);
  void ApplyColsRows(int cols, int rows, int dx, int dy);
  void SetCountCols(int cols) { SetGridSize(cols, FRows); }
  void SetCountRows(int rows) { SetGridSize(FCols, rows); }
  void SetClientDX(int dx) { SetClientGridSize(dx, FClientDY); }
  void SetClientDY(int dy) { SetClientGridSize(FClientDX, dy); }
  void WindowSizeToClientGridSize(int& w, int& h) const;
  void ClientGridSizeToWindowSize(int& w, int& h) const;
  // The largest client area not above MaxArea for at most (w, h) grid cells.
  void GridToClient(int& w, int& h) const;
  // The window size that a resize to (w, h) produces, for the auto-sized directions.
  void AdjustWindowSize(int& w, int& h) const;
  // The window size that fits the grid (the auto-sized directions; the others keep the
  // given client size), frame included.
  void FittedWindowSize(int clientW, int clientH, int& w, int& h) const;

  // ---- data positions ----
  void CoordToPosition(int x, int y, int& rg, int& ps, int& sp) const;
  void PositionToCoord(int rg, int ps, int sp, int& x, int y) const;
  bool GetSelectPosition(int& rg, int& ps, int& sp) const;
  bool GetCursorPosition(int& rg, int& ps, int& sp) const;
  bool GetSelectCoord(int rg, int ps, int sp, int& x, int& y) const;
  bool GetCursorCoord(int rg, int ps, int sp, int& x, int& y) const;
  void SetOffsets(int row, int ofs);
  int GetOffsets(int row) const { return FOffsets[size_t(row)]; }
  bool HasOffsets() const { return !FOffsets.empty(); }

  // ---- cursor and editing ----
  bool Focused() const { return FFocused; }
  int CursorX() const { return FCursorX; }
  int CursorY() const { return FCursorY; }
  bool VisibleCursor() const { return FVisibleCursor; }
  void SetVisibleCursor(bool visible);
  void MoveCursor(int x, int y);
  void SetCursorX(int x);
  void SetCursorY(int y);
  // The cursor may stand at (col, row) placed by the mouse: the hot row, a selectable column.
  bool CheckCursorPos(int& col, int& row);
  bool IsNeedUpdate(int col, int row) const;
  bool HasBackup() const { return FHasBackup; }
  void DoGetBackUpText();
  // clang-format off
  void DropBackup() { FHasBackup = false; FBackup.clear(); }
  // clang-format on
  void DoApplyChanges();
  void DoLeft();
  void DoRight();
  void DoUp();
  void DoDown();
  void DoPageUp();
  void DoPageDown();

  // Focus gained with the mouse at (col, row): false when the cursor may not go there
  // (the focus is to be given back). Focus lost: commit, hide the cursor.
  bool FocusGained(int col, int row);
  void FocusLost();
  // A click with the mouse at (col, row): the cursor goes there (the grid takes the focus
  // when it has none), then OnMouseClick for the hot cell. A double click gives the focus back.
  void ClickAt(int col, int row);
  void DblClick();
  // A typed character: the owner sees it, control characters are not written.
  void KeyPress(char& c);
  // Returns true when the key was consumed.
  bool KeyDown(CGridKey key);
  void Wheel(int delta);
  // The characters of the hot cell; of width characters at (col, row).
  std::string SelectText() const;
  std::string CellText(int col, int row, int width) const;

  // ---- events (the grid passes itself first) ----
  std::function<void(CTextGrid&, int rg, int ps, int sp, int y)> OnMouseClick, OnMouseDblClick;
  std::function<void(CTextGrid&)> OnBeginUpdate, OnEndUpdate;
  std::function<void(CTextGrid&, int rg, int ps, int sp, int y, std::string& ct)> OnUpdateCell;
  std::function<void(CTextGrid&, int&x, int&y, int lx, int ly)> OnLeft, OnRight, OnUp, OnDown;
  std::function<bool(CTextGrid&, int& x, int& y)> OnSelectChar;
  std::function<void(CTextGrid&)> OnLineUp, OnLineDown, OnPageUp, OnPageDown;
  std::function<void(CTextGrid&, int ofs)> OnSetFirstOffset;
  std::function<int(CTextGrid&, int rg, int& ps, int& sp)> OnPositionToOffset;
  std::function<bool(CTextGrid&, int ofs, int rg, int& ps, int& sp)> OnOffsetToPosition;
  std::function<void(CTextGrid&, int rg, int ps, int sp, int y, char& c)> OnKeyPress;
  std::function<void(CTextGrid&, int w, int h)> OnChangeGridSize;
  std::function<void(CTextGrid&, int&w, int&h)> OnGridToClient, OnClientToGrid;
  std::function<QString(CTextGrid&, int rg, int ps, int sp, int y)> OnShowHint;

  // ---- what the widget does for the model (unset when headless) ----
  std::function<void()> Invalidate;                 // repaint everything
  std::function<void()> CursorChanged;              // the cursor moved or was shown or hidden
  std::function<void()> AdjustWindow;               // resize the window to the grid
  std::function<void()> ReleaseFocus;               // give the focus back (commits through FocusLost)
  std::function<void()> LinesChanged;               // the lines changed (simple mode: repaint now)
  std::function<void(int col, int row)> CellTyped;  // a typed character changed this cell
  std::function<void()> TakeFocus;                  // take the focus (FocusGained follows)

  // The mouse is over the view (kept by the widget).
  bool MouseOver = false;

  // The widget that shows the grid (null when headless).
  QWidget* View = nullptr;

 private:
  void NewSelectData(int cols, int rows);
  void ParseElement();
  int GetNumber();
  void DoChange();
  // clang-format off
  void CallInvalidate() { if (Invalidate) Invalidate(); }
  void CallCursorChanged() { if (CursorChanged) CursorChanged(); }
  // clang-format on
  void GiveFocusBack();
  void MoveTo(const std::function<void(CTextGrid&, int&, int&, int, int)>& handler, int x, int y);
  // First selectable column at or after col that lies before limit; limit when none.
  int FirstSelectable(int col, int row, int limit) const;
  void RegionBounds(int col, int& start, int& end) const;

  int FCols = 0, FRows = 0, FClientDX = 0, FClientDY = 0;
  CGridLines FLines;
  std::string FTemplate, FSeparatorsText;
  bool FAutoSizeX = false, FAutoSizeY = false;
  bool FSelected = false;
  int FSelX = 0, FSelY = 0, FSelW = 0;
  int FCandX = 0, FCandY = 0, FCandW = 0;
  std::vector<int> FOffsets;
  bool FSimpleMode = false;
  // template parse state
  size_t FParsePos = 0;
  int FParseCol = 0, FParseRow = 0;
  std::vector<CTextCell> FCells;
  std::vector<QRgb> FTextColors, FBackColors;
  std::vector<int> FSepCols, FSepX;
  std::vector<std::string> FBackup;
  bool FHasBackup = false;
  int FCursorOffset = 0, FCursorRegion = 0, FCursorSubPos = 0, FCursorItem = 0;
  bool FFocused = false;
  bool FVisibleCursor = false;
  int FCursorX = 0, FCursorY = 0;
};

// The widget of the grid. Owners reach the model through Grid().
// The text a run of a grid line's cells shows: whole UTF-8 text (a message in the user's
// language) as its characters, any other bytes one character a cell.
QString GridRunText(const char* text, int count);

class CFlatText : public CFlatSunken {
  Q_OBJECT
  // Every cell of the grid costs memory: a stored grid is at most a screen's worth of them.
  Q_CLASSINFO("Range CountCols", "0 2048")
  Q_CLASSINFO("Range CountRows", "0 2048")
  Q_CLASSINFO("Range ClientDX", "0 2048")
  Q_CLASSINFO("Range ClientDY", "0 2048")
  Q_PROPERTY(int CountCols READ GetCountCols WRITE SetCountCols)
  Q_PROPERTY(int CountRows READ GetCountRows WRITE SetCountRows)
  Q_PROPERTY(int ClientDX READ GetClientDX WRITE SetClientDX)
  Q_PROPERTY(int ClientDY READ GetClientDY WRITE SetClientDY)
  Q_PROPERTY(int MaxArea READ GetMaxArea WRITE SetMaxArea)
  Q_PROPERTY(core::CStrings* Lines READ GetLines WRITE SetLines)
  Q_PROPERTY(QString Template READ GetTemplate WRITE SetTemplate)
  Q_PROPERTY(QString Separators READ GetSeparators WRITE SetSeparators)
  Q_PROPERTY(bool AutoSizeX READ GetAutoSizeX WRITE SetAutoSizeX)
  Q_PROPERTY(bool AutoSizeY READ GetAutoSizeY WRITE SetAutoSizeY)
  Q_PROPERTY(QColor SelectForeGround MEMBER SelectForeGround)
  Q_PROPERTY(QColor SelectBackGround MEMBER SelectBackGround)
  Q_PROPERTY(bool Editable READ GetEditable WRITE SetEditable)
  Q_PROPERTY(bool SimpleMode READ GetSimpleMode WRITE SetSimpleMode)
  Q_PROPERTY(core::CMethodRef OnMouseUp MEMBER OnMouseUp)
  Q_PROPERTY(bool CellTextInHint READ GetCellTextInHint WRITE SetCellTextInHint)
  Q_PROPERTY(int MinDX READ GetMinDX WRITE SetMinDX)
  Q_PROPERTY(int MinDY READ GetMinDY WRITE SetMinDY)
  Q_PROPERTY(int HintPos READ GetHintPos WRITE SetHintPos)
 public:
  Q_INVOKABLE explicit CFlatText(QWidget* owner = nullptr);
  ~CFlatText() override;

  CTextGrid& Grid() { return FGrid; }
  const CTextGrid& Grid() const { return FGrid; }

  int GetCountCols() const { return FGrid.CountCols(); }
  void SetCountCols(int v) { FGrid.SetCountCols(v); }
  int GetCountRows() const { return FGrid.CountRows(); }
  void SetCountRows(int v) { FGrid.SetCountRows(v); }
  int GetClientDX() const { return FGrid.ClientDX(); }
  void SetClientDX(int v) { FGrid.SetClientDX(v); }
  int GetClientDY() const { return FGrid.ClientDY(); }
  void SetClientDY(int v) { FGrid.SetClientDY(v); }
  int GetMaxArea() const { return FGrid.MaxArea; }
  void SetMaxArea(int v) { FGrid.MaxArea = v; }
  core::CStrings* GetLines() { return &FGrid.Lines(); }
  void SetLines(core::CStrings* lines) {
    if (lines && lines != &FGrid.Lines()) FGrid.SetLines(*lines);
  }
  QString GetTemplate() const { return QString::fromStdString(FGrid.Template()); }
  void SetTemplate(const QString& t) { FGrid.SetTemplate(t.toStdString()); }
  QString GetSeparators() const { return QString::fromStdString(FGrid.Separators()); }
  // clang-format off
  void SetSeparators(const QString& t) { FGrid.SetSeparators(t.toStdString()); update(); }
  // clang-format on
  bool GetAutoSizeX() const { return FGrid.AutoSizeX(); }
  void SetAutoSizeX(bool v) { FGrid.SetAutoSizeX(v); }
  bool GetAutoSizeY() const { return FGrid.AutoSizeY(); }
  void SetAutoSizeY(bool v) { FGrid.SetAutoSizeY(v); }
  bool GetEditable() const { return FGrid.Editable; }
  void SetEditable(bool v) { FGrid.Editable = v; }
  bool GetSimpleMode() const { return FGrid.SimpleMode(); }
  void SetSimpleMode(bool v) { FGrid.SetSimpleMode(v); }
  bool GetCellTextInHint() const { return FGrid.CellTextInHint; }
  void SetCellTextInHint(bool v) { FGrid.CellTextInHint = v; }
  int GetMinDX() const { return FGrid.MinDX; }
  void SetMinDX(int v) { FGrid.MinDX = v; }
  int GetMinDY() const { return FGrid.MinDY; }
  void SetMinDY(int v) { FGrid.MinDY = v; }
  int GetHintPos() const { return int(HintPos); }
  void SetHintPos(int v) { HintPos = CConnectPos(v); }

  QColor SelectForeGround, SelectBackGround;
  CConnectPos HintPos = CConnectPos::cpNone;

  void SetBounds(int left, int top, int width, int height) override;
  void FontChanged() override;
  bool DoMouseEnter(int x, int y) override;
  bool IsMouseInside(const QPoint& screenPoint) override;
  void SafeEnter() override;
  void SafeExit() override;
  // Sizes the window to the grid in the auto-sized directions.
  void AdjustWindowSize();
  // Repaints one row at once.
  void DrawLine(int row);
  QRect GetCellRect() const;
  // Shows the hint of the hot cell at a client point; at the mouse without one.
  void ChangeSelect(int x, int y);
  void ChangeSelect();
  // Rows painted since the control was made (a measure for tests and benchmarks).
  int64_t PaintedRows() const { return FPaintedRows; }
  void BeginUpdate() { FGrid.Lines().BeginUpdate(); }
  void EndUpdate() { FGrid.Lines().EndUpdate(); }

 protected:
  void PaintClient(QPainter& p) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void MouseReleased(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintHotCell(QPainter& p, const QColor& fore, const QColor& back);
  void DrawRun(QPainter& p, int x, int y, const std::string& line, int from, int count, QRgb color);
  void LinesChanged();
  uint64_t RowLook(int row) const;
  void TakeShownRows();
  void UpdateCursorCaret();
  void UpdateHotCell();
  // Widget rectangle of width characters from (col, row).
  QRect CellRect(int col, int row, int width) const;
  QPoint ToClient(const QPoint& widgetPoint) const;
  void MouseCell(const QPoint& client, int& col, int& row) const;
  // Brings the hot cell up to date for a mouse point.
  void TrackMouse(const QPoint& widgetPoint, const QPoint& globalPoint);

  CTextGrid FGrid;
  bool FSyncSize = true;
  QString FRun;  // reused for every text run, so painting allocates no texts
  QFont FCellFont;
  // What the rows showed at the last change of the lines.
  std::vector<std::string> FShownText;
  std::vector<uint64_t> FShownLook;
  int FShownRows = -1, FShownCols = -1;
  int64_t FPaintedRows = 0;
  QRect FPaintRect;  // client rectangle of the paint in progress
  int FAscent = 0;
  QRect FCaretRect;
  QSize FBoundsSize{-1, -1};
  QPoint FLastMouse;
  int FClickCol = 0, FClickRow = 0;
  bool FClickPending = false;
  bool FAfterDoubleClick = false;
};

}  // namespace controls
