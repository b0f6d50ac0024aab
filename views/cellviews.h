// The label/value views over the value grid: registers and flags, bits, pin groups and the
// processor's counters. Each keeps its lists in published properties (streamed with the
// desktop) and shows its model's cells.
#pragma once

#include "controls/flatvalues.h"
#include "core/stringlist.h"
#include "views/cellmodels.h"
#include "views/deviceview.h"

// Common part: one value grid child that shows a CCellsModel.
class CCellsView : public CDeviceView {
  Q_OBJECT
 public:
  explicit CCellsView(QWidget* owner = nullptr) : CDeviceView(owner) {}
  controls::CFlatValues* Cells() const { return FCells; }
  void DoSize(QSize& size) override;

 protected:
  // Creates the grid and shows the cells of the model with that many columns.
  void CreateCells(views::CCellsModel& model, int columns);
  // Rebuilds the grid's labels and value lengths from the model.
  void ShowCells(views::CCellsModel& model, int columns);
  // Copies the model's values and marks into the grid and repaints it.
  void PaintCells(const views::CCellsModel& model);
  void FreeCells();
  virtual void ColumnsChanged(int) {}
  controls::CFlatValues* FCells = nullptr;
  bool FRebuilding = false;
};

class CRegView : public CCellsView {
  Q_OBJECT
  Q_PROPERTY(int CountRegCols MEMBER CountRegCols)
  Q_PROPERTY(core::CStrings* ListRegs READ GetListRegs WRITE SetListRegs)
  Q_PROPERTY(core::CStrings* ListFlgs READ GetListFlgs WRITE SetListFlgs)
 public:
  Q_INVOKABLE explicit CRegView(QWidget* owner = nullptr);
  ~CRegView() override;
  int CountRegCols = 1;
  core::CStrings* GetListRegs() { return &FListRegs; }
  void SetListRegs(core::CStrings* list) {
    if (list && list != &FListRegs) FListRegs.Assign(*list);
  }
  core::CStrings* GetListFlgs() { return &FListFlgs; }
  void SetListFlgs(core::CStrings* list) {
    if (list && list != &FListFlgs) FListFlgs.Assign(*list);
  }
  views::CRegModel& Model() { return FModel; }
  // Rebuilds the cells after the lists changed; the next draw marks nothing.
  void ReCreate();
  // The registers selection dialog; on OK the cells are rebuilt.
  bool Properties() override;

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;
  void ColumnsChanged(int columns) override { CountRegCols = columns; }

 private:
  bool Select();
  core::CStringList FListRegs, FListFlgs;
  views::CRegModel FModel;
};

class CBitView : public CCellsView {
  Q_OBJECT
  Q_PROPERTY(int CountBitCols MEMBER CountBitCols)
  Q_PROPERTY(core::CStrings* ListBits READ GetListBits WRITE SetListBits)
 public:
  Q_INVOKABLE explicit CBitView(QWidget* owner = nullptr);
  ~CBitView() override;
  int CountBitCols = 1;
  core::CStrings* GetListBits() { return &FListBits; }
  void SetListBits(core::CStrings* list) {
    if (list && list != &FListBits) FListBits.Assign(*list);
  }
  views::CBitModel& Model() { return FModel; }
  void ReCreate();
  bool Properties() override;

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;
  void ColumnsChanged(int columns) override { CountBitCols = columns; }

 private:
  bool Select();
  core::CStringList FListBits;
  views::CBitModel FModel;
};

class CPinView : public CCellsView {
  Q_OBJECT
  Q_PROPERTY(int CountCols MEMBER CountCols)
  Q_PROPERTY(core::CStrings* Pins READ GetPins WRITE SetPins)
 public:
  Q_INVOKABLE explicit CPinView(QWidget* owner = nullptr);
  ~CPinView() override;
  int CountCols = 1;
  core::CStrings* GetPins() { return &FPins; }
  void SetPins(core::CStrings* list) {
    if (list && list != &FPins) FPins.Assign(*list);
  }
  views::CPinModel& Model() { return FModel; }
  void ReCreate();
  bool Properties() override;

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;

 private:
  bool Select();
  core::CStringList FPins;
  views::CPinModel FModel;
};

class CStatsView : public CCellsView {
  Q_OBJECT
  Q_PROPERTY(int CountCols MEMBER CountCols)
 public:
  Q_INVOKABLE explicit CStatsView(QWidget* owner = nullptr);
  ~CStatsView() override;
  int CountCols = 0;  // 0 until chosen: a new view asks
  views::CStatsModel& Model() { return FModel; }
  // Caption and columns; on OK the cells are laid out again.
  bool Properties() override;
  // After a language switch the labels follow the language's texts.
  Q_INVOKABLE Q_SCRIPTABLE void AfterLanguageChanged();

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;

 private:
  views::CStatsModel FModel;
};
