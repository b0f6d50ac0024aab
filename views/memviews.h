// The grid views of one memory over the virtual list: the memory dump, the disassembly
// listing and the stack lines.
#pragma once

#include "controls/flatlistbox.h"
#include "views/deviceview.h"
#include "views/memmodels.h"

// Common part: one virtual-list child whose offsets are the memory's word addresses.
class CGridMemoryView : public CDeviceMemoryView {
  Q_OBJECT
  Q_PROPERTY(int CurrentOffset READ GetCurrentOffset WRITE SetCurrentOffset)
  Q_PROPERTY(core::CMethodRef OnMouseUp READ GetOnMouseUp WRITE SetOnMouseUp)
 public:
  explicit CGridMemoryView(QWidget* owner = nullptr) : CDeviceMemoryView(owner) {}
  controls::CFlatListBox* Box() const { return FBox; }
  // The grid text's mouse-up event (sender, button, modifiers, x, y); kept while no grid exists.
  core::CMethodRef GetOnMouseUp() const { return FBox ? FBox->GetOnMouseUp() : FOnMouseUp; }
  void SetOnMouseUp(const core::CMethodRef& event) {
    FOnMouseUp = event;
    if (FBox) FBox->SetOnMouseUp(event);
  }
  int GetCurrentOffset() const { return FBox ? FBox->GetOffset() : FCurrentOffset; }
  void SetCurrentOffset(int v) { FCurrentOffset = v; }
  // Scrolls so that the first row starts at that address.
  void ScrollTo(std::uint32_t offset);
  void DoSize(QSize& size) override;
  // What the memory properties dialog applies on OK: the same memory keeps its scroll
  // position and only re-lays the grid; another memory is shown from its start.
  void ApplyProperties(const QString& caption, const QString& memoryName, int lineSize, int countLines);

 protected:
  // A view whose memory does not exist asks for one (memories with a flag of wanted), with
  // captions proposed as prefix ": " name; in job mode the default memory is taken.
  bool ChooseMemory(const QString& prefix, int step, std::uint32_t wanted, int& lineSize, int& countLines);
  bool AskMemory(const QString& prefix, int step, std::uint32_t wanted, int& lineSize, int& countLines);
  // The memory properties dialog over the shown memory, applied on OK.
  bool RunProperties(const QString& prefix, int step, std::uint32_t wanted, int lineSize, int countLines,
                     bool withSizes = true);
  virtual void SetLines(int lineSize, int countLines) = 0;
  // The grid laid out again for the stored line size and count.
  virtual void Relayout() = 0;
  void CreateBox();
  void FreeBox();
  void ResetView() override;  // frees the list
  // The grid's edits: an address typed into the first region scrolls there once the edit
  // ends (a wrong one beeps); the other regions go to editCell, and an edit that scrolls
  // nowhere ends with ended.
  using CAddressEdit = std::function<bool(int row, std::string& text, std::uint32_t maxTop, std::uint32_t& top)>;
  using CCellEdit = std::function<void(int region, int pos, int row, std::string& text)>;
  void HookEdits(CAddressEdit address, CCellEdit editCell, std::function<void()> ended);
  // The highest first row the list scrolls to.
  int MaxTop() const;
  // Scrolls back to the offset kept while the view was closed.
  void RestoreOffset();
  // Inside the box's update: the grid takes that size, template and separators, with blank
  // lines; a lineStep above 0 also steps the bar by that many words and pages by rows.
  void LayGrid(int columns, int rows, int lineStep, const std::string& pattern, const QString& separators);
  // Grid columns and rows for a pixel size.
  void GridForSize(const QSize& size, int& columns, int& rows) const;
  // The grid changed its size: rebuild the model's page and draw.
  virtual void GridSizeChanged(int columns, int rows) = 0;
  controls::CFlatListBox* FBox = nullptr;
  core::CMethodRef FOnMouseUp;
  int FCurrentOffset = 0;
  bool FInGridChange = false;
  std::int64_t FPendingTop = -1;  // the address an edit scrolls to, or -1
};

// Common part of the views in lines of words (the dump and the stack): the words a line and
// the lines the desktop keeps, shown by the model while the view is ready.
class CLinesMemoryView : public CGridMemoryView {
  Q_OBJECT
  // The lines become rows of the view's grid.
  Q_CLASSINFO("Range CountLines", "0 2048")
  Q_PROPERTY(int LineSize READ GetLineSize WRITE SetLineSize)
  Q_PROPERTY(int CountLines READ GetCountLines WRITE SetCountLines)
 public:
  int GetLineSize() const { return FBox ? ShownLineSize() : FLineSize; }
  void SetLineSize(int v) { FLineSize = std::clamp(v, 1, FMaxLineSize); }
  int GetCountLines() const { return FBox ? ShownCountLines() : FCountLines; }
  void SetCountLines(int v) { FCountLines = std::clamp(v, 1, 99); }

 protected:
  CLinesMemoryView(QWidget* owner, int lineSize, int maxLineSize)
      : CGridMemoryView(owner), FLineSize(lineSize), FMaxLineSize(maxLineSize) {}
  void SetLines(int lineSize, int countLines) override {
    SetLineSize(lineSize);
    SetCountLines(countLines);
  }
  virtual int ShownLineSize() const = 0;
  virtual int ShownCountLines() const = 0;
  int FLineSize, FCountLines = 8;

 private:
  int FMaxLineSize;
};

class CMemView : public CLinesMemoryView {
  Q_OBJECT
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Dump + ": " + GetMemoryName(); }
  Q_INVOKABLE explicit CMemView(QWidget* owner = nullptr);
  ~CMemView() override;
  views::CDumpModel& Model() { return FDump; }
  bool Properties() override;

 protected:
  int ShownLineSize() const override { return FDump.LineSize; }
  int ShownCountLines() const override { return FDump.CountLines; }
  void Relayout() override;
  bool InitView() override;
  void UpdateView() override;
  void GridSizeChanged(int columns, int rows) override;

 private:
  void Read(std::uint32_t offset, std::uint8_t* buffer, unsigned words);
  void Write(std::uint32_t offset, const std::uint8_t* word);
  views::CDumpModel FDump;
  views::CDumpModel::CReader FReader;
  views::CDumpModel::CWriter FWriter;
};

class CDisAsmView : public CGridMemoryView {
  Q_OBJECT
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.DisAsm + ": " + GetMemoryName(); }
  Q_INVOKABLE explicit CDisAsmView(QWidget* owner = nullptr);
  ~CDisAsmView() override;
  views::CDisAsmModel& Model() { return FModel; }
  std::uint32_t IP() const { return FIP; }
  // The row the user selected (the cursor's row), or -1.
  int SelectedRow() const;
  // A double click on the code words of a row: sets or removes a breakpoint there.
  void ToggleBreakpoint(int row);
  // The listing's caption and memory (through the memory view's dialog, without sizes).
  bool Properties() override;
  // The host window was activated: this listing answers the processor's question for the
  // selected line again (the command that sets the IP to it).
  void DoNCActivate(bool active);

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;
  void GridSizeChanged(int columns, int rows) override;
  // The rows follow the window.
  void SetLines(int, int) override {}
  void Relayout() override {}

 private:
  void ReadIP();
  bool WindowCaptionEmpty() const;
  bool IPChanged(dev::CResourceData* resource, std::uint32_t ip);
  void ColourRow(int row);
  views::CDisAsmModel FModel;
  std::function<bool(std::uint32_t)> FIsBreak;
  std::uint32_t FIP = 0;
  int FRows = 16;
};

class CStackView : public CLinesMemoryView {
  Q_OBJECT
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Stack + ": " + GetMemoryName(); }
  Q_INVOKABLE explicit CStackView(QWidget* owner = nullptr);
  ~CStackView() override;
  views::CStackModel& Model() { return FModel; }
  bool Properties() override;

 protected:
  int ShownLineSize() const override { return FModel.LineSize; }
  int ShownCountLines() const override { return FModel.CountLines; }
  void Relayout() override;
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;
  void GridSizeChanged(int columns, int rows) override;

 private:
  std::uint32_t SP() const;
  views::CStackModel FModel;
};
