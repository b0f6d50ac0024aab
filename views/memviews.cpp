/*
 * Shows a device memory as three kinds of text grid (dump, instruction listing, stack lines) and
 * turns typed cells into device writes or scrolls. CGridMemoryView owns the list box and the
 * shared layout, scrolling and edit hooks, while each derived view pairs it with a model that
 * composes the rows. InitView picks the memory, initialises the model, creates the box, lays the
 * grid and only then registers processor or device handlers. A scroll, resize or pointer change
 * ends in Draw, and UpdateView copies the model's rows, addresses and colours into the box. FBox
 * is null outside that lifetime, so entry points that may run then test it first.
 */
#include "views/memviews.h"

#include <cstring>

#include "debugger/processor.h"
#include "devicehost/device.h"
#include "gui/canvas.h"
#include "views/viewdialogs.h"
#include "views/viewsupport.h"
#include "views/viewtexts.h"

using controls::CFlatListBox;
using controls::CGridLines;
using controls::CTextGrid;
using core::CStringList;

using gui::CSysColor;
using gui::SysColor;

using namespace views;

namespace {

const QRgb kGreen = qRgb(0, 128, 0), kRed = qRgb(255, 0, 0), kWhite = qRgb(255, 255, 255);

// The memory of that name, else the default one (code for the listing, data otherwise).
dev::CResourceData* FindMemory(CDevice* d, const QString& name, const char* fallback) {
  // Three steps: the named memory, the fallback name, then the device's memory list unless that
  // list is its registers. The last line also rejects a memory without a read buffer or with Count
  // 0, which the views rely on when they compute the last offset as BaseIndex + Count - 1.
  int index = -1;
  dev::CResourceData* m = name.isEmpty() ? nullptr : d->GetMemory(name.toStdString(), &index);
  if (!m) m = d->GetMemory(fallback, &index);
  if (!m) m = d->GetMemories() != d->GetRegisters() ? d->GetMemories() : nullptr;
  return m && m->ReadValue && m->Count > 0 ? m : nullptr;
}

// The segment is fetched but dropped: the views work with segment 0 only. The listing uses the
// result as its instruction pointer, the stack view as its stack pointer.
std::uint32_t PointerOf(CDevice* d, dev::CResourceData* memory) {
  std::uint32_t segment = 0, value = 0;
  d->GetPointer(static_cast<const cpu::CMemoryData*>(memory), segment, value);
  return value;
}

// Names of the device's memories with a flag of wanted and none of 0x10.
CNames MemoryNames(CDevice* d, std::uint32_t wanted) {
  CStringList list;
  d->GetMemoriesList(wanted, 0x10u, list);
  return list.ToVector();
}

bool HasMemory(CDevice* d, const QString& name) {
  int index = -1;
  return !name.isEmpty() && d->GetMemory(name.toStdString(), &index);
}

// Gives -1 for a name that is not in the list, which the properties dialog receives as "nothing
// selected".
int IndexOf(const CNames& names, const QString& name) {
  auto it = std::find(names.begin(), names.end(), name.toStdString());
  return it == names.end() ? -1 : int(it - names.begin());
}

}  // namespace

// ---- common

void CGridMemoryView::CreateBox() {
  // The handlers set here are common to the three views; each InitView then adds its page size,
  // key and edit handlers to the new box.
  FBox = new CFlatListBox(this);
  FBox->SetLoaded(true);
  FBox->SetEditable(true);
  FBox->SetOnMouseUp(FOnMouseUp);
  // The list takes the size of its grid: the views choose words and lines.
  FBox->SetAutoSizeX(true);
  FBox->SetAutoSizeY(true);
  // GridSizeChanged may itself set the grid size through LayGrid, which would come back here.
  // FInGridChange stops that recursion.
  FBox->Grid().OnChangeGridSize = [this](CTextGrid& g, int, int) {
    if (FInGridChange) return;
    FInGridChange = true;
    GridSizeChanged(g.CountCols(), g.CountRows());
    FInGridChange = false;
  };
  // After a scroll each row holds another address, so a comparison with the previous page would
  // mark words that never changed. The check is switched off before the draw.
  FBox->OnChangeOffset = [this](CFlatListBox*, int) {
    DisableCheckChanges();
    Draw();
  };
  FBox->move(0, 0);
  FBox->show();
}

void CGridMemoryView::FreeBox() {
  // The offset outlives the box: RestoreOffset applies it once a later InitView has made a new
  // one.
  if (FBox) FCurrentOffset = FBox->GetOffset();
  delete FBox;
  FBox = nullptr;
}

void CGridMemoryView::ResetView() {
  FreeBox();
  CDeviceMemoryView::ResetView();
}

// The maximum top is raised to the minimum offset if needed, because std::clamp requires its lower
// bound not to exceed its upper one.
int CGridMemoryView::MaxTop() const { return std::max(FBox->GetMinOfs(), FBox->GetMaxTop()); }

void CGridMemoryView::RestoreOffset() { FBox->SetOffset(std::clamp(FCurrentOffset, FBox->GetMinOfs(), MaxTop())); }

// Region 0 of the grid is the address column in all three views; other regions go to editCell. A
// valid new address is only remembered in FPendingTop, with -1 meaning none, and the scroll waits
// for the end of the update, so rows do not move while cells are still being processed. That
// scroll takes the place of the ended callback.
void CGridMemoryView::HookEdits(CAddressEdit address, CCellEdit editCell, std::function<void()> ended) {
  CTextGrid& g = FBox->Grid();
  g.OnBeginUpdate = [this](CTextGrid&) { FPendingTop = -1; };
  g.OnUpdateCell = [this, address = std::move(address), editCell = std::move(editCell)](CTextGrid&, int rg, int ps, int,
                                                                                        int y, std::string& ct) {
    if (rg != 0) return editCell(rg, ps, y, ct);
    std::uint32_t top = 0;
    // The address function also rewrites ct to the row's address, so a rejected number does not
    // stay in the cell.
    if (address(y, ct, std::uint32_t(MaxTop()), top))
      FPendingTop = top;
    else
      Beep();
  };
  g.OnEndUpdate = [this, ended = std::move(ended)](CTextGrid&) {
    if (FPendingTop >= 0) {
      ScrollTo(std::uint32_t(FPendingTop));
      FPendingTop = -1;
    } else {
      ended();
    }
  };
}

// A lineStep of 0 leaves the bar's line and page sizes alone; the listing passes it because its
// rows cover varying numbers of words. The lines are refilled with blanks of full width so that
// the box has one string per row for UpdateView to overwrite.
void CGridMemoryView::LayGrid(int columns, int rows, int lineStep, const std::string& pattern,
                              const QString& separators) {
  if (FBox->Grid().CountCols() != columns || FBox->Grid().CountRows() != rows) FBox->SetGridSize(columns, rows);
  if (lineStep > 0) {
    // The bar steps by lines of the new width even when the grid kept its size: a bar that
    // was laid out before the words per line were known cannot scroll at all.
    FBox->SetLineSize(lineStep);
    FBox->SetPageSize(rows);
  }
  FBox->SetTemplate(QString::fromStdString(pattern));
  FBox->SetSeparators(separators);
  CGridLines& l = FBox->Lines();
  l.BeginUpdate();
  l.Clear();
  for (int r = 0; r < rows; ++r) l.Add(std::string(std::size_t(columns), ' '));
  l.EndUpdate();
}

// Out-of-range offsets are clamped, not refused. When the top does not move, Draw is called
// directly; otherwise the box's OnChangeOffset handler draws.
void CGridMemoryView::ScrollTo(std::uint32_t offset) {
  if (!FBox) return;
  const int top = std::clamp(int(offset), FBox->GetMinOfs(), MaxTop());
  if (top == FBox->GetOffset())
    Draw();
  else
    FBox->SetOffset(top);
}

void CGridMemoryView::GridForSize(const QSize& size, int& columns, int& rows) const {
  const CTextGrid& g = FBox->Grid();
  // The scroll bar takes part of the width, so it is subtracted before pixels are converted to
  // cells. Both results are at least 1, even for a tiny window.
  int w = size.width() - FBox->Bar()->Width(), h = size.height();
  g.WindowSizeToClientGridSize(w, h);
  columns = std::max(1, w);
  rows = std::max(1, h);
}

// The size is an in-out value: the grid takes whole cells and may be limited by its memory, so the
// box's resulting size is handed back to the caller. Focus is dropped before the grid is laid out
// anew.
void CGridMemoryView::DoSize(QSize& size) {
  if (!GetReady() || !FBox) return;
  FBox->KillFocus();
  int columns, rows;
  GridForSize(size, columns, rows);
  GridSizeChanged(columns, rows);
  resize(FBox->size());
  size = FBox->size();
}

bool CGridMemoryView::AskMemory(const QString& prefix, int step, std::uint32_t wanted, int& lineSize, int& countLines) {
  const CNames memories = MemoryNames(Device(), wanted);
  if (memories.empty()) return true;  // nothing to choose from: the default memory, if any
  QString caption = GetWindowCaptionQ();
  int index = -1;
  // The caption and the memory name are stored only after the dialog is accepted with a memory
  // chosen; cancelling makes InitView fail.
  if (!App() || !MemoryPropertiesExecute(*App(), prefix, step, caption, lineSize, countLines, index, memories) ||
      index < 0)
    return false;
  SetWindowCaption(caption);
  FMemoryName = QString::fromStdString(memories[std::size_t(index)]);
  return true;
}

bool CGridMemoryView::ChooseMemory(const QString& prefix, int step, std::uint32_t wanted, int& lineSize,
                                   int& countLines) {
  // A name that still exists on the device is kept without asking, so the dialog appears only for
  // a new view or when the device lacks that memory.
  if (HasMemory(Device(), FMemoryName)) return true;
  if (!InJobMode()) return AskMemory(prefix, step, wanted, lineSize, countLines);
  return true;  // job mode: the default memory
}

// The sizes are passed by value and the caption is a local copy, so a cancelled dialog leaves the
// view as it was.
bool CGridMemoryView::RunProperties(const QString& prefix, int step, std::uint32_t wanted, int lineSize, int countLines,
                                    bool withSizes) {
  if (!GetReady()) return false;
  const CNames memories = MemoryNames(Device(), wanted);
  QString caption = GetWindowCaptionQ();
  int index = IndexOf(memories, FMemoryName);
  if (!App() ||
      !MemoryPropertiesExecute(*App(), prefix, step, caption, lineSize, countLines, index, memories, withSizes) ||
      index < 0)
    return false;
  ApplyProperties(caption, QString::fromStdString(memories[std::size_t(index)]), lineSize, countLines);
  return true;
}

void CGridMemoryView::ApplyProperties(const QString& caption, const QString& memoryName, int lineSize, int countLines) {
  SetWindowCaption(caption);
  UpdateCaptionIfNeed();
  SetLines(lineSize, countLines);
  // A view that is not ready has no box, so the name is just stored for the next InitView.
  if (!GetReady()) {
    FMemoryName = memoryName;
    return;
  }
  if (memoryName == FMemoryName) {
    // The offset is read before the new layout, because that changes the page size and with it
    // MaxTop; ScrollTo then clamps it to the new range.
    const int offset = FBox->GetOffset();
    Relayout();
    ScrollTo(std::uint32_t(offset));
    return;
  }
  // Another memory needs a full teardown and start. FreeBox saves the old box's offset in
  // FCurrentOffset, so the zero is set after DoDone; set earlier, it could be overwritten with an
  // offset of the former memory.
  DoDone();
  FMemoryName = memoryName;
  FCurrentOffset = 0;
  if (Device()) DoInit(Device(), Processor());
}

// ---- memory dump

CMemView::CMemView(QWidget* owner) : CLinesMemoryView(owner, 8, 99) {
  FReader = [this](std::uint32_t o, std::uint8_t* b, unsigned n) { Read(o, b, n); };
  FWriter = [this](std::uint32_t o, const std::uint8_t* w) { Write(o, w); };
}

// Each view calls DoDone in its own destructor, because a virtual call made from a base class
// destructor no longer reaches the overrides of the derived class.
CMemView::~CMemView() { DoDone(); }

bool CMemView::InitView() {
  const QString& prefix = CViewTexts::Get().DumpName;
  if (!ChooseMemory(prefix, 1, 0xFFFFFFFFu, FLineSize, FCountLines)) return false;
  SetLineSize(FLineSize);
  SetCountLines(FCountLines);
  FMemory = FindMemory(Device(), FMemoryName, "%DefaultDataMemory");
  if (!FMemory) return false;
  FMemoryName = FMemory->Name;
  if (GetWindowCaptionQ().isEmpty()) SetWindowCaption(prefix + ": " + FMemoryName);
  // The offsets include the base index: BaseIndex 0x100 with Count 256 gives 0x100 to 0x1FF. The
  // box gets the same limits below.
  FDump.Init(int(FMemory->Width), FMemory->BaseIndex, FMemory->BaseIndex + FMemory->Count - 1);
  CreateBox();
  FBox->SetMinOfs(int(FMemory->BaseIndex));
  FBox->SetMaxOfs(int(FMemory->BaseIndex + FMemory->Count - 1));
  // One vertical step is one line of words, so a scroll by a line moves the offset by LineSize; it
  // is read at call time because a resize changes it.
  FBox->OnGetPageSize = [this](CFlatListBox*, int w, int h, int& sx, int& sy, int& dx, int& dy) {
    sx = 1;
    sy = FDump.LineSize;
    dx = w;
    dy = h;
  };
  CTextGrid& g = FBox->Grid();
  g.OnKeyPress = [](CTextGrid&, int rg, int, int, int, char& c) {
    if (!CDumpModel::FilterKey(rg, c)) {
      Beep();
      c = 0;
    }
  };
  HookEdits(
      std::bind_front(&CDumpModel::EditAddress, &FDump),
      [this](int rg, int ps, int y, std::string& ct) {
        if (rg == 1)
          FDump.EditWord(y, ps, ct, FWriter);
        else
          FDump.EditChar(y, ps, ct, FWriter);
      },
      [this] { EndUpdate(); });  // the device refreshes all its views
  g.OnShowHint = [this](CTextGrid&, int rg, int ps, int, int y) {
    return QString::fromStdString(FDump.Hint(rg, y, ps, CViewTexts::Get().AddressName.toStdString()));
  };
  // The flag keeps the size handler quiet here, so that the layout is done once, by the explicit
  // call below.
  FInGridChange = true;
  FBox->SetGridSize(FDump.WidthForWords(FLineSize), FCountLines);
  FInGridChange = false;
  GridSizeChanged(FDump.WidthForWords(FLineSize), FCountLines);
  // Comes after the layout, since MaxTop depends on the page size.
  RestoreOffset();
  return CLinesMemoryView::InitView();
}

bool CMemView::Properties() {
  return RunProperties(CViewTexts::Get().DumpName, 1, 0xFFFFFFFFu, GetLineSize(), FCountLines);
}

void CMemView::Relayout() { GridSizeChanged(FDump.WidthForWords(FLineSize), FCountLines); }

// Turns a grid size into whole words and lines, at most 99 of each. With A = 4 and W = 2, 70
// columns give (70 - 5) / 4 = 16 words, and the grid is then laid out with 69 columns. If 20 lines
// were asked for and the memory has 256 words, 16 * 20 = 320 is too many, so the page gets 256 /
// 16 = 16 lines.
void CMemView::GridSizeChanged(int columns, int rows) {
  const int words = std::min(FDump.WordsForWidth(columns), 99);
  rows = std::min(rows, 99);
  // Never more words on a page than the memory has.
  const std::uint64_t count = FMemory->Count;
  int lines = rows;
  if (std::uint64_t(words) * std::uint64_t(lines) > count)
    lines = int(std::max<std::uint64_t>(1, count / unsigned(words)));
  FDump.SetGrid(words, lines);
  // The old value is saved, not just cleared at the end, because the call may come from the size
  // handler, which has already set the flag.
  const bool inChange = FInGridChange;
  FInGridChange = true;
  FBox->BeginUpdate();
  LayGrid(FDump.Columns(), lines, FDump.LineSize, FDump.Template(), QString::fromStdString(FDump.SeparatorsText()));
  // Turns on separate colours for each word's digits and its character; UpdateView sets those
  // colours on every draw.
  for (int r = 0; r < lines; ++r)
    for (int k = 0; k < words; ++k) {
      FBox->Grid().SetCellsColorUse(FDump.WordColumn(k), r, FDump.W, true);
      FBox->Grid().SetCellsColorUse(FDump.CharColumn(k), r, 1, true);
    }
  FBox->EndUpdate();
  FInGridChange = inChange;
  // The fitted sizes replace the requested ones, so Relayout and a later InitView start from what
  // is really shown.
  FLineSize = words;
  FCountLines = lines;
  resize(FBox->size());
  DisableCheckChanges();
  Draw();
}

// The notification precedes the copy, so whatever it updates in the memory is included. Offsets
// count from BaseIndex: with base 0x100 and 2-byte elements, offset 0x104 starts at byte 8. The
// requested range must lie inside the memory.
void CMemView::Read(std::uint32_t offset, std::uint8_t* buffer, unsigned words) {
  NotifyBeforeRead(FMemory, offset, words);
  const std::size_t b = ElementBytes(FMemory);
  std::memcpy(buffer, static_cast<const std::uint8_t*>(FMemory->ReadValue) + (offset - FMemory->BaseIndex) * b,
              words * b);
}

void CMemView::Write(std::uint32_t offset, const std::uint8_t* word) {
  // A memory without a write buffer and an offset outside it are ignored silently. Testing the
  // lower bound first keeps the unsigned subtraction from wrapping, and subtracting avoids an
  // overflow of BaseIndex + Count.
  if (!FMemory->WriteValue || offset < FMemory->BaseIndex || offset - FMemory->BaseIndex >= FMemory->Count) return;
  BeginUpdate();
  const std::size_t b = ElementBytes(FMemory);
  std::memcpy(static_cast<std::uint8_t*>(FMemory->WriteValue) + (offset - FMemory->BaseIndex) * b, word, b);
  NotifyAfterWrite(FMemory, offset, 1);
}

void CMemView::UpdateView() {
  if (!FBox) return;
  // With checking off, the model forgets the previous page and marks nothing in this draw.
  if (!CheckChanges()) FDump.ForgetPrevious();
  FDump.Draw(std::uint32_t(FBox->GetOffset()), FReader);
  CTextGrid& g = FBox->Grid();
  CGridLines& l = FBox->Lines();
  l.BeginUpdate();
  for (int r = 0; r < FDump.CountLines && r < l.Count(); ++r) {
    l.Line(r) = FDump.Lines[std::size_t(r)];
    FBox->SetOffsets(r, int(FDump.RowOffsets[std::size_t(r)]));
    for (int k = 0; k < FDump.LineSize; ++k) {
      // Marks are stored line by line: with 16 words per line, word 3 of row 2 is entry 35. Digits
      // and character share one colour.
      const QRgb c = MarkColor(FDump.Marks[std::size_t(r * FDump.LineSize + k)]);
      g.SetCellsColor(FDump.WordColumn(k), r, FDump.W, c);
      g.SetCellColor(FDump.CharColumn(k), r, c);
    }
  }
  l.EndUpdate();
  FBox->InvalidateText();
}

// ---- disassembly

CDisAsmView::CDisAsmView(QWidget* owner) : CGridMemoryView(owner) {}

CDisAsmView::~CDisAsmView() { DoDone(); }

bool CDisAsmView::InitView() {
  CProcessor* p = Processor();
  if (!p) return false;
  FMemory = FindMemory(p, FMemoryName, "%DefaultCodeMemory");
  if (!FMemory) return false;
  FMemoryName = FMemory->Name;
  if (WindowCaptionEmpty()) SetWindowCaption(CViewTexts::Get().DisAsmName + ": " + FMemoryName);
  CDisAsmSource source;
  // Without a disassembler, or for a memory other than the processor's code memory, a row reads
  // one element and Disassemble stays empty.
  source.InstrMaxBytes = int(ElementBytes(FMemory));
  if (dis::CDisAssemblerData* d = p->GetDisAssembler(); d && FMemory == p->GetCodeMemory()) {
    source.InstrMaxBytes = d->InstrMaxBytes;
    dis::IDisAssembler* engine = d->DisAssembler;
    source.Disassemble = [engine](unsigned* address, const std::uint8_t* code) {
      return engine->Disassemble(0, address, code);
    };
  }
  FModel.Init(FMemory, source);
  dev::CResourceData* code = p->GetCodeMemory();
  // Only the code memory is asked about breakpoints; in any other memory no row is drawn as one.
  FIsBreak = [p, this, code](std::uint32_t a) { return FMemory == code && p->IsBreakpoint(FMemory, 0, a); };
  CreateBox();
  FBox->SetMinOfs(int(FModel.First));
  FBox->SetMaxOfs(int(FModel.Last));
  FBox->OnGetPageSize = [](CFlatListBox*, int w, int h, int& sx, int& sy, int& dx, int& dy) {
    sx = 1;
    sy = 1;
    dx = w;
    dy = h;
  };
  CTextGrid& g = FBox->Grid();
  // Rows may span several words, so these steps use row addresses instead of the bar's step of 1.
  // If the first rows start at 0x100 and 0x103, a line down goes to 0x103, not into the middle of
  // the instruction. A page down makes the last row the first.
  g.OnLineDown = [this](CTextGrid&) { ScrollTo(FModel.LineDownTop()); };
  g.OnPageDown = [this](CTextGrid&) { ScrollTo(FModel.PageDownTop()); };
  g.OnKeyPress = [](CTextGrid&, int rg, int, int, int, char& c) {
    if (!CDisAsmModel::FilterKey(rg, c)) {
      Beep();
      c = 0;
    }
  };
  HookEdits(
      std::bind_front(&CDisAsmModel::EditAddress, &FModel),
      [this](int rg, int, int y, std::string& ct) {
        if (rg == 1) FModel.EditCode(y, ct);
      },
      [this] {
        Processor()->FullUpdateViews();
        Draw();
      });
  g.OnMouseDblClick = [this](CTextGrid&, int rg, int, int, int y) {
    if (rg == 1) ToggleBreakpoint(y);
  };
  g.OnShowHint = [this](CTextGrid&, int rg, int, int, int y) { return QString::fromStdString(FModel.Hint(rg, y)); };
  GridSizeChanged(FModel.T + 24, FRows);
  // FIP must be current before ScrollTo uses it; the view opens at the instruction pointer, as far
  // as MaxTop allows.
  ReadIP();
  RestoreOffset();
  ScrollTo(FIP);
  // Both handlers skip pointers of other memories. The first recolours the row of the FIP known so
  // far, the second takes over the new value.
  p->AddIPHandler(
      this,
      [this](dev::CResourceData* r, unsigned, unsigned) {
        if (r == FMemory) ColourRow(FModel.RowOf(FIP));
      },
      [this](dev::CResourceData* r, unsigned, unsigned ip) { return IPChanged(r, ip); });
  DoNCActivate(true);
  p->AddToBreakList(this, [this](dev::CResourceData* r, unsigned, unsigned address) {
    // The instruction pointer's colour wins over a breakpoint's, so a change at FIP would not
    // alter the row.
    if (r != FMemory || address == FIP) return;
    ColourRow(FModel.RowOf(address));
  });
  return CGridMemoryView::InitView();
}

bool CDisAsmView::Properties() { return RunProperties(CViewTexts::Get().DisAsmName, 1, 0xFFFFFFFFu, 1, FRows, false); }

bool CDisAsmView::WindowCaptionEmpty() const { return GetWindowCaptionQ().isEmpty(); }

// Unlike the dump, the row count is not limited by the memory size, since the listing wraps to the
// start.
void CDisAsmView::GridSizeChanged(int columns, int rows) {
  rows = std::clamp(rows, 1, 999);
  FModel.SetGrid(std::min(columns, 999), rows);
  const bool inChange = FInGridChange;
  FInGridChange = true;
  FBox->BeginUpdate();
  LayGrid(FModel.Columns, rows, 0, FModel.Template(), QString::fromStdString(FModel.SeparatorsText()));
  FBox->EndUpdate();
  FInGridChange = inChange;
  FRows = rows;
  resize(FBox->size());
  Draw();
}

// The callbacks capture this view and use its box, so they are removed before the base class
// deletes the box.
void CDisAsmView::ResetView() {
  if (CProcessor* p = Processor()) {
    p->RemoveFromBreakList(this);
    p->RemoveActiveControl(this);
    p->RemoveIPHandler(this);
  }
  CGridMemoryView::ResetView();
}

void CDisAsmView::ReadIP() { FIP = PointerOf(Processor(), FMemory); }

// Returns false only if it scrolled, which has already redrawn the view. FIP is stored even
// without a box.
bool CDisAsmView::IPChanged(dev::CResourceData* resource, std::uint32_t ip) {
  if (resource != FMemory) return true;
  FIP = ip;
  if (!FBox || FModel.IPShown(ip)) return true;
  ScrollTo(ip);  // the scroll redraws the view
  return false;
}

void CDisAsmView::DoNCActivate(bool active) {
  CProcessor* p = Processor();
  if (!active || !p || !FBox) return;
  p->SetActiveControl(
      this,
      [this](dev::CResourceData** memory, unsigned* segment, unsigned* offset) {
        const int row = SelectedRow();
        // Without a selected row, a caller that wants both segment and offset is refused; one that
        // wants only the offset gets FIP.
        if (row < 0 && segment && offset) return false;
        if (memory) *memory = FMemory;
        if (segment) *segment = 0;
        if (offset) *offset = row < 0 ? FIP : FModel.RowAddress[std::size_t(row)];
        return true;
      },
      false);
}

// The cursor row counts while the grid has focus, otherwise the selected row. -1 means no usable
// row, including one beyond the model's rows.
int CDisAsmView::SelectedRow() const {
  if (!FBox) return -1;
  const CTextGrid& g = FBox->Grid();
  if (!g.Focused() && !g.IsSelected()) return -1;
  const int row = g.Focused() ? g.CursorY() : g.SelectY();
  return row >= 0 && row < FModel.Rows ? row : -1;
}

void CDisAsmView::ToggleBreakpoint(int row) {
  CProcessor* p = Processor();
  if (!p || row < 0 || row >= FModel.Rows) return;
  const std::uint32_t address = FModel.RowAddress[std::size_t(row)];
  if (p->IsBreakpoint(FMemory, 0, address))
    p->ReSetBreakpoints(FMemory, 0, address);
  else
    p->SetBreakpoint(FMemory, 0, address);
  // On the instruction pointer's row the breakpoint is toggled, but the colour stays green.
  ColourRow(row);
}

// Recolours a single row without reading the memory again. Rows outside the page are ignored, so
// callers can pass the result of RowOf directly. The mark is chosen in the order instruction
// pointer, breakpoint, normal.
void CDisAsmView::ColourRow(int row) {
  if (!FBox || row < 0 || row >= FModel.Rows) return;
  const std::uint32_t address = FModel.RowAddress[std::size_t(row)];
  CLineMark mark = address == FIP ? CLineMark::IP : FIsBreak(address) ? CLineMark::Break : CLineMark::Normal;
  FModel.Marks[std::size_t(row)] = mark;
  // clang-format off
  if (mark == CLineMark::IP) FBox->SetLineColor(row, kWhite, kGreen);
  else if (mark == CLineMark::Break) FBox->SetLineColor(row, kWhite, kRed);
  else FBox->SetLineColor(row, SysColor(CSysColor::clBtnText).rgb(), SysColor(CSysColor::clWindow).rgb());
  // clang-format on
  FBox->DrawLine(row);
}

void CDisAsmView::UpdateView() {
  if (!FBox) return;
  // The pointer is read again on each update, so the marked row is right even if no handler
  // reported a change.
  ReadIP();
  FModel.Draw(std::uint32_t(FBox->GetOffset()), FIP, FIsBreak);
  CGridLines& l = FBox->Lines();
  l.BeginUpdate();
  const QRgb text = SysColor(CSysColor::clBtnText).rgb(), back = SysColor(CSysColor::clWindow).rgb();
  for (int r = 0; r < FModel.Rows && r < l.Count(); ++r) {
    l.Line(r) = FModel.Lines[std::size_t(r)];
    FBox->SetOffsets(r, int(FModel.RowAddress[std::size_t(r)]));
    switch (FModel.Marks[std::size_t(r)]) {
      case CLineMark::IP: FBox->SetLineColor(r, kWhite, kGreen); break;
      case CLineMark::Break: FBox->SetLineColor(r, kWhite, kRed); break;
      case CLineMark::Normal: FBox->SetLineColor(r, text, back); break;
    }
  }
  l.EndUpdate();
  FBox->InvalidateText();
}

// ---- stack

CStackView::CStackView(QWidget* owner) : CLinesMemoryView(owner, 1, 16) {}

CStackView::~CStackView() { DoDone(); }

std::uint32_t CStackView::SP() const { return PointerOf(Device(), FMemory); }

bool CStackView::InitView() {
  CDevice* d = Device();
  const QString& prefix = CViewTexts::Get().StackName;
  // Only memories carrying this flag are offered, whereas the dump offers memories with any flag.
  if (!ChooseMemory(prefix, 2, 0x40000000u, FLineSize, FCountLines)) return false;
  SetLineSize(FLineSize);
  SetCountLines(FCountLines);
  FMemory = FindMemory(d, FMemoryName, "%DefaultStackMemory");
  if (!FMemory) return false;
  FMemoryName = FMemory->Name;
  if (GetWindowCaptionQ().isEmpty()) SetWindowCaption(prefix + ": " + FMemoryName);
  FModel.Init(FMemory);
  CreateBox();
  FBox->SetMinOfs(int(FModel.First));
  FBox->SetMaxOfs(int(FModel.Last));
  FBox->OnGetPageSize = [this](CFlatListBox*, int w, int h, int& sx, int& sy, int& dx, int& dy) {
    sx = 1;
    sy = FModel.LineSize;
    dx = w;
    dy = h;
  };
  CTextGrid& g = FBox->Grid();
  g.OnKeyPress = [](CTextGrid&, int, int, int, int, char& c) {
    if (!FilterHexKey(c)) {
      Beep();
      c = 0;
    }
  };
  HookEdits(
      std::bind_front(&CStackModel::EditAddress, &FModel),
      [this](int, int, int y, std::string& ct) {
        // Opened before the line is written and closed by the ended callback. An address edit
        // reaches neither, as it writes nothing.
        BeginUpdate();
        FModel.EditLine(y, ct);
      },
      [this] { EndUpdate(); });
  // The bits of a line are rounded up to whole hexadecimal digits: two 8-bit words give (16 + 3) /
  // 4 = 4 digits, one 9-bit word gives 3.
  GridSizeChanged(FModel.A + 1 + (FLineSize * int(FMemory->Width) + 3) / 4, FCountLines);
  RestoreOffset();
  ScrollTo(SP());
  // Returns true when the row of the stack pointer is already on the page or the change is not for
  // this view, and false after a scroll, which has redrawn the rows.
  d->AddSPHandler(this, [this](dev::CResourceData* memory, std::uint32_t, std::uint32_t sp) {
    if (memory != FMemory || !FBox) return true;
    std::uint32_t top = 0;
    if (FModel.SPShown(sp, top)) return true;
    ScrollTo(top);
    return false;
  });
  return CLinesMemoryView::InitView();
}

void CStackView::GridSizeChanged(int columns, int rows) {
  const int width = std::max(1, int(FMemory->Width));
  // The reverse of the width calculation: 4 digit columns at 8 bits give 16 / 8 = 2 words. A grid
  // too narrow for any digit gives zero or less, which the clamp raises to 1.
  int words = std::clamp(((columns - FModel.A - 1) * 4) / width, 1, 16);
  rows = std::clamp(rows, 1, 99);
  if (std::uint64_t(words) * std::uint64_t(rows) > FMemory->Count)
    rows = int(std::max<std::uint64_t>(1, FMemory->Count / unsigned(words)));
  FModel.SetGrid(words, rows);
  const bool inChange = FInGridChange;
  FInGridChange = true;
  FBox->BeginUpdate();
  LayGrid(FModel.Columns(), rows, FModel.LineSize, FModel.Template(), QString::number(FModel.A));
  for (int r = 0; r < rows; ++r) FBox->Grid().SetCellsColorUse(FModel.A + 1, r, FModel.D, true);
  FBox->EndUpdate();
  FInGridChange = inChange;
  FLineSize = words;
  FCountLines = rows;
  resize(FBox->size());
  DisableCheckChanges();
  Draw();
}

bool CStackView::Properties() {
  return RunProperties(CViewTexts::Get().StackName, 2, 0x40000000u, GetLineSize(), FCountLines);
}

void CStackView::Relayout() { GridSizeChanged(FModel.A + 1 + (FLineSize * int(FMemory->Width) + 3) / 4, FCountLines); }

// The stack-pointer handler captures this view, so it is removed before the base class frees the
// box.
void CStackView::ResetView() {
  if (Device()) Device()->RemoveSPHandler(this);
  CLinesMemoryView::ResetView();
}

void CStackView::UpdateView() {
  if (!FBox) return;
  const std::uint32_t sp = SP();
  FModel.Draw(std::uint32_t(FBox->GetOffset()), sp, CheckChanges());
  CGridLines& l = FBox->Lines();
  CTextGrid& g = FBox->Grid();
  l.BeginUpdate();
  const QRgb text = SysColor(CSysColor::clBtnText).rgb(), back = SysColor(CSysColor::clWindow).rgb();
  for (int r = 0; r < FModel.CountLines && r < l.Count(); ++r) {
    l.Line(r) = FModel.Lines[std::size_t(r)];
    FBox->SetOffsets(r, int(FModel.RowOffsets[std::size_t(r)]));
    const bool isSP = r == FModel.SPRow;
    FBox->SetLineColor(r, isSP ? kWhite : text, isSP ? kGreen : back);
    const bool changed = FModel.Marks[std::size_t(r)] == CMark::Changed;
    // A change is marked for the line as a whole, and its red wins over the stack pointer's white:
    // a changed line at the stack pointer shows red digits on green.
    g.SetCellsColor(FModel.A + 1, r, FModel.D, changed ? kRed : isSP ? kWhite : text);
  }
  l.EndUpdate();
  FBox->InvalidateText();
}
