// The label/value views over the value grid: registers and flags, bits, pin groups and the
// processor's counters. Each keeps its lists in published properties (streamed with the
// desktop) and shows its model's cells.
#pragma once

#include "controls/flatvalues.h"
#include "core/components/componentmodel.h"
#include "core/stringlist.h"
#include "views/cellmodels.h"
#include "views/deviceview.h"
#include "views/selectmodels.h"

// Common part: one value grid child that shows a CCellsModel.
class QScrollBar;

class CCellsView : public CDeviceView {
  Q_OBJECT
 public:
  explicit CCellsView(QWidget* owner = nullptr) : CDeviceView(owner) {}
  controls::CFlatValues* Cells() const { return FCells; }
  void DoSize(QSize& size) override;
  // Rebuilds the cells after the lists changed.
  virtual void ReCreate() {}
  // The event of a mouse button released over the cells: (view, the resource of the cell
  // under the mouse or null, button, modifiers, x, y). The grid reports releases only while
  // it is assigned.
  core::CMethodRef GetOnValueMouseUp() const { return FOnValueMouseUp; }
  void SetOnValueMouseUp(const core::CMethodRef& event);
  // The view's selection dialog; on OK the cells are rebuilt.
  bool Properties() override;

 protected:
  void ResetView() override;
  // The selection dialog of the view's lists, caption and columns; false when cancelled.
  virtual bool Select() { return false; }
  // The resources selection dialog over the device, for views that list resources.
  bool SelectResources(views::CSelectKind kind, int& columns, core::CStrings& first, core::CStrings* second);
  // A view that lists nothing yet asks which cells to show (in job mode it takes those
  // takeDefaults lists); a view without a caption of its own takes that one.
  bool ChooseCells(bool listed, const QString& caption, const std::function<void()>& takeDefaults);
  // Creates the grid and shows the cells of the model with that many columns.
  void CreateCells(views::CCellsModel& model, int columns);
  // Rebuilds the grid's labels and value lengths from the model.
  void ShowCells(views::CCellsModel& model, int columns);
  // Copies the model's values and marks into the grid and repaints it.
  void PaintCells(const views::CCellsModel& model);
  void FreeCells();
  virtual void ColumnsChanged(int) {}
  // A view that fills its window keeps the window's size, and the cells scroll in it when
  // they are taller; a view on its own takes the cells' size.
  void FitCells();
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The resource a cell shows, for the mouse-up event (null: none).
  virtual dev::CResourceData* CellResource(int) { return nullptr; }
  // Calls the mouse-up event for a release over cell index (below 0: over no cell).
  virtual void ValueMouseUp(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void InstallValueMouseUp();
  // A point of the grid in the view's own coordinates, wherever the scroll bar has moved the grid.
  QPoint GridPointInView(int x, int y) const;
  controls::CFlatValues* FCells = nullptr;
  QScrollBar* FBar = nullptr;
  core::CMethodRef FOnValueMouseUp;
  bool FRebuilding = false;
};

// A cells view over a model of its own: each draw updates the model and paints its cells.
template <class TModel>
class CModelCellsView : public CCellsView {
 public:
  using CCellsView::CCellsView;
  TModel& Model() { return FModel; }

 protected:
  void UpdateView() override {
    FModel.Update(CheckChanges());
    PaintCells(FModel);
  }
  TModel FModel;
};

class CRegView : public CModelCellsView<views::CRegModel> {
  Q_OBJECT
  Q_PROPERTY(int CountRegCols MEMBER CountRegCols)
  Q_PROPERTY(core::CStrings* ListRegs READ GetListRegs WRITE SetListRegs)
  Q_PROPERTY(core::CStrings* ListFlgs READ GetListFlgs WRITE SetListFlgs)
  Q_PROPERTY(core::CMethodRef OnValueMouseUp READ GetOnValueMouseUp WRITE SetOnValueMouseUp)
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Regs; }
  Q_INVOKABLE explicit CRegView(QWidget* owner = nullptr);
  ~CRegView() override;
  int CountRegCols = 1;
  core::CStrings* GetListRegs() { return &FListRegs; }
  void SetListRegs(core::CStrings* list) { AssignList(FListRegs, list); }
  core::CStrings* GetListFlgs() { return &FListFlgs; }
  void SetListFlgs(core::CStrings* list) { AssignList(FListFlgs, list); }
  void ReCreate() override;

 protected:
  bool InitView() override;
  bool Select() override;
  void ColumnsChanged(int columns) override { CountRegCols = columns; }
  dev::CResourceData* CellResource(int index) override { return FModel.Resource(index); }

 private:
  core::CStringList FListRegs, FListFlgs;
};

class CBitView : public CModelCellsView<views::CBitModel> {
  Q_OBJECT
  Q_PROPERTY(int CountBitCols MEMBER CountBitCols)
  Q_PROPERTY(core::CStrings* ListBits READ GetListBits WRITE SetListBits)
  Q_PROPERTY(core::CMethodRef OnValueMouseUp READ GetOnValueMouseUp WRITE SetOnValueMouseUp)
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Bits; }
  Q_INVOKABLE explicit CBitView(QWidget* owner = nullptr);
  ~CBitView() override;
  int CountBitCols = 1;
  core::CStrings* GetListBits() { return &FListBits; }
  void SetListBits(core::CStrings* list) { AssignList(FListBits, list); }
  void ReCreate() override;

 protected:
  bool InitView() override;
  bool Select() override;
  void ColumnsChanged(int columns) override { CountBitCols = columns; }
  dev::CResourceData* CellResource(int index) override { return FModel.Resource(index); }

 private:
  core::CStringList FListBits;
};

class CPinView : public CModelCellsView<views::CPinModel> {
  Q_OBJECT
  Q_PROPERTY(int CountCols MEMBER CountCols)
  Q_PROPERTY(core::CStrings* Pins READ GetPins WRITE SetPins)
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Pins; }
  Q_INVOKABLE explicit CPinView(QWidget* owner = nullptr);
  ~CPinView() override;
  int CountCols = 1;
  core::CStrings* GetPins() { return &FPins; }
  void SetPins(core::CStrings* list) { AssignList(FPins, list); }
  void ReCreate() override;

 protected:
  bool InitView() override;
  bool Select() override;

 private:
  core::CStringList FPins;
};

class CStatsView : public CModelCellsView<views::CStatsModel> {
  Q_OBJECT
  Q_PROPERTY(int CountCols MEMBER CountCols)
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Stats; }
  Q_INVOKABLE explicit CStatsView(QWidget* owner = nullptr);
  ~CStatsView() override;
  int CountCols = 0;  // 0 until chosen: a new view asks
  // Caption and columns; on OK the cells are laid out again.
  bool Properties() override;
  // After a language switch the labels follow the language's texts.
  Q_INVOKABLE Q_SCRIPTABLE void AfterLanguageChanged();

 protected:
  bool InitView() override;
};
