// The virtual list: a text grid with a flat scroll bar to its right. The list holds no data:
// whenever its offset changes it asks the owner to write the rows of the new page into the
// grid and to give every row its data offset. Edits are committed before every scroll and
// the grid takes a new backup after it.
#pragma once

#include <functional>

#include "controls/flatscrollbar.h"
#include "controls/textgrid.h"

namespace controls {

class CFlatListBox : public CTransparentControl {
  Q_OBJECT
  // The sizes of its grid (see CFlatText).
  Q_CLASSINFO("Range CountCols", "0 2048")
  Q_CLASSINFO("Range CountRows", "0 2048")
  Q_CLASSINFO("Range ClientDX", "0 2048")
  Q_CLASSINFO("Range ClientDY", "0 2048")
  Q_PROPERTY(int CountCols READ GetCountCols WRITE SetCountCols)
  Q_PROPERTY(int CountRows READ GetCountRows WRITE SetCountRows)
  Q_PROPERTY(int ClientDX READ GetClientDX WRITE SetClientDX)
  Q_PROPERTY(int ClientDY READ GetClientDY WRITE SetClientDY)
  Q_PROPERTY(QString Template READ GetTemplate WRITE SetTemplate)
  Q_PROPERTY(QString Separators READ GetSeparators WRITE SetSeparators)
  Q_PROPERTY(bool Editable READ GetEditable WRITE SetEditable)
  Q_PROPERTY(bool AutoSizeX READ GetAutoSizeX WRITE SetAutoSizeX)
  Q_PROPERTY(bool AutoSizeY READ GetAutoSizeY WRITE SetAutoSizeY)
  Q_PROPERTY(int LineSize READ GetLineSize WRITE SetLineSize)
  Q_PROPERTY(int PageSize READ GetPageSize WRITE SetPageSize)
  Q_PROPERTY(int MinOfs READ GetMinOfs WRITE SetMinOfs)
  Q_PROPERTY(int MaxOfs READ GetMaxOfs WRITE SetMaxOfs)
  Q_PROPERTY(int Offset READ GetOffset WRITE SetOffset)
  Q_PROPERTY(core::CMethodRef OnMouseUp READ GetOnMouseUp WRITE SetOnMouseUp)
 public:
  Q_INVOKABLE explicit CFlatListBox(QWidget* owner = nullptr);
  ~CFlatListBox() override;

  CFlatText* Text() const { return FText; }
  CTextGrid& Grid() const { return FText->Grid(); }
  // The mouse-up event is the grid text's (its sender is the text).
  core::CMethodRef GetOnMouseUp() const { return FText->OnMouseUp; }
  void SetOnMouseUp(const core::CMethodRef& event) { FText->OnMouseUp = event; }
  CFlatScrollBar* Bar() const { return FBar; }

  int GetCountCols() const { return Grid().CountCols(); }
  void SetCountCols(int v) {
    if (v != Grid().CountCols()) SetGridSize(v, Grid().CountRows());
  }
  int GetCountRows() const { return Grid().CountRows(); }
  void SetCountRows(int v) {
    if (v != Grid().CountRows()) SetGridSize(Grid().CountCols(), v);
  }
  // Reading gives the grid's column and row counts, whatever the owner's units are.
  int GetClientDX() const { return Grid().CountCols(); }
  void SetClientDX(int v) {
    if (v != Grid().ClientDX()) SetClientGridSize(v, Grid().ClientDY());
  }
  int GetClientDY() const { return Grid().CountRows(); }
  void SetClientDY(int v) {
    if (v != Grid().ClientDY()) SetClientGridSize(Grid().ClientDX(), v);
  }
  QString GetTemplate() const { return FText->GetTemplate(); }
  void SetTemplate(const QString& t) { FText->SetTemplate(t); }
  QString GetSeparators() const { return FText->GetSeparators(); }
  void SetSeparators(const QString& t) { FText->SetSeparators(t); }
  bool GetEditable() const { return Grid().Editable; }
  void SetEditable(bool v) { Grid().Editable = v; }
  bool GetAutoSizeX() const { return Grid().AutoSizeX(); }
  void SetAutoSizeX(bool v) { Grid().SetAutoSizeX(v); }
  bool GetAutoSizeY() const { return Grid().AutoSizeY(); }
  void SetAutoSizeY(bool v) { Grid().SetAutoSizeY(v); }
  int GetLineSize() const { return FBar->GetLineSize(); }
  void SetLineSize(int v) { FBar->SetLineSize(v); }
  int GetPageSize() const { return FBar->GetPageSize(); }
  void SetPageSize(int v) { FBar->SetPageSize(v); }
  int GetMinOfs() const { return FBar->GetMinOfs(); }
  void SetMinOfs(int v) { FBar->SetMinOfs(v); }
  int GetMaxOfs() const { return FBar->GetMaxOfs(); }
  void SetMaxOfs(int v) { FBar->SetMaxOfs(v); }
  int GetOffset() const { return FBar->GetOffset(); }
  void SetOffset(int v) { FBar->SetOffset(v); }
  int GetMaxTop() const { return FBar->GetMaxTop(); }
  CGridLines& Lines() const { return Grid().Lines(); }

  // Lays grid and bar out for a grid size (a client grid size).
  void SetGridSize(int cols, int rows);
  void SetClientGridSize(int dx, int dy);
  // Steps of the bar for a client grid size: sy becomes the line size, dy the page size.
  void GetPageSize(int w, int h, int& sx, int& sy, int& dx, int& dy);
  // Fits grid and bar into a window size; the bar's width depends on the page and the page
  // on the grid's width, so a second pass accepts what the first found.
  void AdjustSize(int width, int height, int barWidth, bool accept);
  void SetOffsets(int row, int ofs) { Grid().SetOffsets(row, ofs); }
  void SetWindowSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  void KillFocus() { FText->KillFocus(); }
  void InvalidateText() { FText->update(); }
  void DrawLine(int row) { FText->DrawLine(row); }
  void SetLineColor(int row, QRgb text, QRgb back) { Grid().SetLineColor(row, text, back); }
  void SetCellColor(int col, int row, QRgb c) { Grid().SetCellColor(col, row, c); }
  void SetCellsColor(int col, int row, int count, QRgb c) { Grid().SetCellsColor(col, row, count, c); }
  virtual void BeginUpdate();
  virtual void EndUpdate();

  void SetBounds(int left, int top, int width, int height) override;

  std::function<void(CFlatListBox*, int ofs)> OnChangeOffset;
  std::function<void(CFlatListBox*, int w, int h, int& sx, int& sy, int& dx, int& dy)> OnGetPageSize;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutFor(bool client, int a, int b);
  void DoVisibleChanged();

  CFlatText* FText = nullptr;
  CFlatScrollBar* FBar = nullptr;
  bool FSyncSize = true, FInLayout = false, FUpdating = false;
  QSize FBoundsSize{-1, -1};
};

}  // namespace controls
