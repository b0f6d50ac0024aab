/*
 * Shows a model's cells in one value grid child and carries clicks, keys and committed texts back
 * to the model. InitView picks the resources, builds the model, creates the grid and then sets the
 * handlers on it; ReCreate rebuilds the model and refills that same grid, so the handlers stay. A
 * draw runs the model's Update and then PaintCells, which copies texts and mark colours. FCells is
 * null until InitView creates the grid and again after ResetView, so the sizing methods test it.
 * FRebuilding is set during a layout, because a layout resizes the view and would otherwise start
 * another one.
 */
#include "views/cellviews.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include "controls/forms.h"
#include "gui/canvas.h"
#include "debugger/processor.h"
#include "devicehost/device.h"
#include "views/viewdialogs.h"
#include "views/viewtexts.h"

using controls::CConnectPos;
using controls::CFlatValues;
using controls::CValuesModel;
using core::CStrings;

using namespace views;

namespace {

// The device's resources of one group (0 pins .. 4 bits): from the group's start up to the
// next group's; a group is empty when its start equals the next group's.
std::vector<dev::CResourceData*> Group(CDevice* d, int group) {
  dev::CDeviceData* data = d->GetData();
  dev::CResourceData* starts[] = {data->Pins, data->Memories, data->Registers, data->Flags, data->Bits};
  // Group 2, for example, runs from data->Registers up to data->Flags. Bits are the last group, so
  // group 4 has no next start and passes a null end.
  dev::CResourceData* first = starts[group];
  dev::CResourceData* end = group < 4 ? starts[group + 1] : nullptr;
  if (!first || first == end) return {};
  return GroupResources(first, end);
}

// Names of the group's resources with flag bit wanted and none of excluded.
void DefaultList(const std::vector<dev::CResourceData*>& group, CStrings& list) {
  for (dev::CResourceData* r : group)
    if ((r->Flags & 0x20000000u) && !(r->Flags & 0x10u)) list.Add(r->Name);
  // Without a resource marked 0x20000000 the list falls back to those lacking 0x10. The count
  // covers the whole list, so the fallback relies on the list being empty on entry, as it is when
  // ChooseCells is told that nothing is listed.
  if (list.Count() == 0)
    for (dev::CResourceData* r : group)
      if (!(r->Flags & 0x10u)) list.Add(r->Name);
}

}  // namespace

// ---- common

void CCellsView::CreateCells(CCellsModel& model, int columns) {
  FCells = new CFlatValues(this);
  FCells->SetLoaded(true);
  FCells->HintPos = CConnectPos::cpLeftBottom;
  ShowCells(model, columns);
  // The mouse-up event may have been assigned before the grid existed, when InstallValueMouseUp
  // had nothing to install on, so it is installed again here.
  InstallValueMouseUp();
  FCells->SetSafeVisible(true);
  FCells->show();
}

void CCellsView::SetOnValueMouseUp(const core::CMethodRef& event) {
  FOnValueMouseUp = event;
  InstallValueMouseUp();
}

void CCellsView::InstallValueMouseUp() {
  if (!FCells) return;
  if (!FOnValueMouseUp.IsAssigned()) {
    FCells->OnValueMouseUp = nullptr;
    return;
  }
  FCells->OnValueMouseUp = [this](CFlatValues*, int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                  int y) { ValueMouseUp(index, button, shift, x, y); };
}

void CCellsView::ValueMouseUp(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  dev::CResourceData* resource = index < 0 ? nullptr : CellResource(index);
  // The grid reports the point in its own coordinates. With the cells scrolled up by 30, a release
  // at y 50 in the grid is y 20 in the view.
  const QPoint at = GridPointInView(x, y);  // the view is the sender
  core::CallEvent(FOnValueMouseUp, static_cast<QObject*>(this), resource, button, int(shift.toInt()), at.x(), at.y());
}

QPoint CCellsView::GridPointInView(int x, int y) const { return FCells->mapTo(this, QPoint(x, y)); }

void CCellsView::ShowCells(CCellsModel& model, int columns) {
  FRebuilding = true;
  CValuesModel& m = FCells->Model();
  m.BeginUpdate();
  m.Labels().Clear();
  m.Values().Clear();
  for (const CCell& c : model.Cells) {
    m.Labels().Add(c.Label);
    m.Values().Add(c.Value);
  }
  m.SetLabelLengths(model.LabelLengths);
  m.SetValueLengths(model.ValueLengths);
  m.SetSeparators(model.Separators);
  // A stored column count of 0 or less is laid out as one column.
  m.SetCountCols(std::max(1, columns));
  m.EndUpdate();
  FCells->move(0, 0);
  FitCells();
  FRebuilding = false;
}

void CCellsView::PaintCells(const CCellsModel& model) {
  CValuesModel& m = FCells->Model();
  for (int i = 0; i < model.Count(); ++i) {
    const CCell& c = model.Cells[std::size_t(i)];
    // The colour is skipped along with the text, so a cell in edit also keeps its mark until a
    // draw after the edit ends.
    if (i == m.EditIndex() && m.Focused()) continue;  // the cell being typed into keeps its text
    m.SetValue(i, c.Value);
    m.SetValueColor(i, MarkColor(c.Mark));
  }
  FCells->update();
}

void CCellsView::FreeCells() {
  // The scroll bar is hidden but kept, and FitCells reuses it for the next grid. That is why its
  // valueChanged handler has to test FCells.
  delete FCells;
  FCells = nullptr;
  if (FBar) FBar->hide();
}

namespace {
// The view of a window (its host form) fills it.
bool FillsParent(const gui::CWidget& view) { return qobject_cast<controls::CForm*>(view.parentWidget()); }
}  // namespace

void CCellsView::FitCells() {
  if (!FCells) return;
  if (!FillsParent(*this)) {
    resize(FCells->size());
    if (FBar) FBar->hide();
    return;
  }
  setGeometry(parentWidget()->rect());
  // The room beside and below the cells has the cells' own face.
  if (Opaque()) {
    QPalette face = palette();
    face.setColor(QPalette::Window, gui::SysColor(gui::CSysColor::clBtnFace));
    setPalette(face);
    SetOpaque(false);
  }
  // The part of the cells that does not fit becomes the scroll range: cells 500 high in a window
  // of 300 give a range of 0 to 200 and a page step of 300.
  const int over = FCells->height() - height();
  if (over <= 0) {
    if (FBar) FBar->hide();
    FCells->move(0, 0);
    return;
  }
  if (!FBar) {
    FBar = new QScrollBar(Qt::Vertical, this);
    connect(FBar, &QScrollBar::valueChanged, this, [this](int top) {
      if (FCells) FCells->move(0, -top);
    });
  }
  const int w = FBar->sizeHint().width();
  FBar->setGeometry(width() - w, 0, w, height());
  FBar->setRange(0, over);
  FBar->setPageStep(height());
  FBar->setSingleStep(FCells->Model().CharHeight + 4);
  FBar->show();
  FBar->raise();
  // setRange has already clamped the value: if the range shrinks from 200 to 50, a position of 180
  // becomes 50. The move is made here as well because valueChanged stays silent when the value is
  // unchanged, for instance after ShowCells has put the grid back at 0.
  FCells->move(0, -FBar->value());
}

void CCellsView::resizeEvent(QResizeEvent* event) {
  CDeviceView::resizeEvent(event);
  // FitCells sets the view's geometry, which can raise this event again; the flag stops that
  // recursion. The number of columns stays as it is here, since DoSize is what chooses it.
  if (!FRebuilding && FCells && FillsParent(*this)) {
    FRebuilding = true;
    FitCells();
    FRebuilding = false;
  }
}

void CCellsView::wheelEvent(QWheelEvent* event) {
  if (FBar && FBar->isVisible())
    QCoreApplication::sendEvent(FBar, event);
  else
    CDeviceView::wheelEvent(event);
}

void CCellsView::DoSize(QSize& size) {
  if (!GetReady() || FRebuilding || !FCells) return;
  FRebuilding = true;
  // The grid may overwrite size with its own, so the offer is kept for the comparisons below.
  const QSize offered = size;
  FCells->DoSize(size);
  if (FillsParent(*this)) {
    // The grid's estimate of the columns that fit is taken back a column at a time while the
    // cells are wider than the window; cells taller than it leave room for the scroll bar.
    const auto fitColumns = [this](int width) {
      CValuesModel& m = FCells->Model();
      while (m.CountCols() > 1 && FCells->width() > width) m.SetCountCols(m.CountCols() - 1);
    };
    // Offered 300 by 200, a grid that settles on 3 columns 330 wide drops to 2. If those are then
    // 260 high, the grid is asked again with the width less the scroll bar, and the columns are
    // fitted once more. One column is kept even when it is too wide.
    fitColumns(offered.width());
    if (FCells->height() > offered.height()) {
      QSize narrower(offered.width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this),
                     offered.height());
      FCells->DoSize(narrower);
      fitColumns(narrower.width());
    }
  }
  FitCells();
  size = FCells->size();
  FRebuilding = false;
  // Registers and bits store the new count in their published property; pins and statistics leave
  // theirs as chosen.
  ColumnsChanged(FCells->Model().CountCols());
}

bool CCellsView::Properties() {
  if (!GetReady() || !Select()) return false;
  UpdateCaptionIfNeed();
  // Change checking is turned off before the rebuild because a draw passes CheckChanges() to the
  // model's Update, and the former cells are no basis for comparison.
  DisableCheckChanges();
  ReCreate();
  return true;
}

void CCellsView::ResetView() {
  // The grid goes first and FCells becomes null, so a resize during the base reset finds no cells
  // to lay out.
  FreeCells();
  CDeviceView::ResetView();
}

bool CCellsView::SelectResources(CSelectKind kind, int& columns, CStrings& first, CStrings* second) {
  QString caption = GetWindowCaptionQ();
  if (!App() || !SelectResourcesExecute(*App(), kind, Device(), caption, columns, first, second)) return false;
  // The caption edited in the dialog is taken over after OK; a cancelled dialog leaves the
  // window's caption alone.
  SetWindowCaption(caption);
  return true;
}

bool CCellsView::ChooseCells(bool listed, const QString& caption, const std::function<void()>& takeDefaults) {
  if (!listed) {
    if (InJobMode())
      takeDefaults();
    else if (!Select())
      return false;
  }
  // A view without a caption of its own shows the one its dialog proposes.
  if (GetWindowCaptionQ().isEmpty()) SetWindowCaption(caption);
  return true;
}

// ---- registers

CRegView::CRegView(QWidget* owner) : CModelCellsView(owner) {}

// DoDone runs here while FModel and this class's overrides still exist; virtual calls from a base
// destructor would no longer reach them.
CRegView::~CRegView() { DoDone(); }

bool CRegView::InitView() {
  CDevice* d = Device();
  auto regs = Group(d, 2), flags = Group(d, 3);
  // One empty group is fine: a device with registers but no flags still gets a view.
  if (regs.empty() && flags.empty()) return false;
  // A new view asks which registers and flags to show; in job mode it takes those the
  // model offers by default.
  if (!ChooseCells(FListRegs.Count() > 0 || FListFlgs.Count() > 0, CViewTexts::Get().RegsName, [&] {
        DefaultList(regs, FListRegs);
        DefaultList(flags, FListFlgs);
      }))
    return false;
  FModel.Build(regs, flags, FListRegs, FListFlgs);
  CreateCells(FModel, CountRegCols);
  CValuesModel& m = FCells->Model();
  // The result tells the grid whether to open the cell for editing: true for a register, false for
  // a flag, which the model has already toggled.
  m.OnValueClick = [this](int idx) { return FModel.Click(idx, this); };
  m.OnKeyPress = [this](int idx, int, char& c) {
    if (FModel.IsRegister(idx) && !FilterHexKey(c)) {
      Beep();
      c = 0;
    }
  };
  // The view passes itself as the update target, so the write happens inside the device's update
  // bracket. v is changed in place to the value read back.
  m.OnValueUpdate = [this](int idx, std::string& v) { FModel.Commit(idx, v, this); };
  FCells->OnShowHint = [this](CFlatValues*, int idx) { return QString::fromStdString(FModel.Hint(idx)); };
  FCells->OnValueMouseEnter = [this](CFlatValues*, int idx) {
    if (FModel.IsRegister(idx)) FCells->setCursor(Qt::IBeamCursor);
  };
  FCells->OnValueMouseExit = [this](CFlatValues*, int) { FCells->unsetCursor(); };
  return CModelCellsView::InitView();
}

void CRegView::ReCreate() {
  if (!GetReady()) return;
  CDevice* d = Device();
  auto regs = Group(d, 2), flags = Group(d, 3);
  FModel.Build(regs, flags, FListRegs, FListFlgs);
  // The grid must be refilled before Draw, since PaintCells addresses its cells by the index they
  // have in the rebuilt model.
  ShowCells(FModel, CountRegCols);
  DisableCheckChanges();
  Draw();
}

bool CRegView::Select() { return SelectResources(CSelectKind::Regs, CountRegCols, FListRegs, &FListFlgs); }

// ---- bits

CBitView::CBitView(QWidget* owner) : CModelCellsView(owner) {}

CBitView::~CBitView() { DoDone(); }

bool CBitView::InitView() {
  CDevice* d = Device();
  auto bits = Group(d, 4);
  if (bits.empty()) return false;
  if (!ChooseCells(FListBits.Count() > 0, CViewTexts::Get().BitsName, [&] { DefaultList(bits, FListBits); }))
    return false;
  FModel.Build(bits, FListBits);
  CreateCells(FModel, CountBitCols);
  FCells->Model().OnValueClick = [this](int idx) {
    FModel.Click(idx, this);
    // False keeps the grid from opening an editor; the click has already toggled the bit.
    return false;
  };
  return CModelCellsView::InitView();
}

void CBitView::ReCreate() {
  if (!GetReady()) return;
  FModel.Build(Group(Device(), 4), FListBits);
  ShowCells(FModel, CountBitCols);
  DisableCheckChanges();
  Draw();
}

bool CBitView::Select() { return SelectResources(CSelectKind::Bits, CountBitCols, FListBits, nullptr); }

// ---- pins

CPinView::CPinView(QWidget* owner) : CModelCellsView(owner) {}

CPinView::~CPinView() { DoDone(); }

bool CPinView::InitView() {
  CDevice* d = Device();
  auto pins = Group(d, 0);
  if (pins.empty()) return false;
  if (!ChooseCells(FPins.Count() > 0, CViewTexts::Get().PinsName, [&] { DefaultList(pins, FPins); })) return false;
  FModel.Build(pins, FPins);
  // The model holds two cells for a pin group, one read and one driven, hence the doubling: 8
  // groups with CountCols 1 give 16 cells in 2 columns.
  CreateCells(FModel, 2 * CountCols);
  CValuesModel& m = FCells->Model();
  // With 8 groups shown, cells 8 to 15 open for editing and cells 0 to 7 refuse the click.
  m.OnValueClick = [this](int idx) { return FModel.IsDriven(idx); };
  m.OnKeyPress = [](int, int, char& c) {
    if (!CPinModel::FilterKey(c)) {
      Beep();
      c = 0;
    }
  };
  m.OnValueUpdate = [this](int idx, std::string& v) { FModel.Commit(idx, v, this); };
  FCells->OnValueMouseEnter = [this](CFlatValues*, int idx) {
    if (FModel.IsDriven(idx)) FCells->setCursor(Qt::IBeamCursor);
  };
  FCells->OnValueMouseExit = [this](CFlatValues*, int) { FCells->unsetCursor(); };
  return CModelCellsView::InitView();
}

void CPinView::ReCreate() {
  if (!GetReady()) return;
  CDevice* d = Device();
  FModel.Build(Group(d, 0), FPins);
  ShowCells(FModel, 2 * CountCols);
  DisableCheckChanges();
  Draw();
}

bool CPinView::Select() { return SelectResources(CSelectKind::Pins, CountCols, FPins, nullptr); }

// ---- statistics

CStatsView::CStatsView(QWidget* owner) : CModelCellsView(owner) {}

CStatsView::~CStatsView() { DoDone(); }

bool CStatsView::InitView() {
  CProcessor* p = Processor();
  if (!p) return false;
  // A new view asks for its caption and columns; in job mode it takes one column.
  if (CountCols == 0) {
    QString caption = GetWindowCaptionQ();
    int columns = 1;
    if (!InJobMode()) {
      if (!StatsPropertiesExecute(caption, columns)) return false;
      SetWindowCaption(caption);
    }
    // Stored after the dialog is confirmed, so cancelling leaves 0 and the next InitView asks
    // again.
    CountCols = columns;
  }
  // These functions and the commit handler below hold the plain pointer p, so the processor must
  // outlive their use.
  FModel.GetTicks = [p] { return p->GetTackts(); };
  FModel.SetTicks = [p](std::uint64_t v) { p->SetTackts(v); };
  FModel.GetInstructions = [p] { return p->GetInstructions(); };
  FModel.SetInstructions = [p](std::uint64_t v) { p->SetInstructions(v); };
  const CViewTexts& texts = CViewTexts::Get();
  FModel.Build(texts.TicksLabel.toStdString(), texts.InstructionsLabel.toStdString());
  // There are just two cells, so a stored count of 5, say, is laid out as 2 columns.
  CreateCells(FModel, std::clamp(CountCols, 1, 2));
  CValuesModel& m = FCells->Model();
  m.OnKeyPress = [](int, int, char& c) {
    if (!FilterDecKey(c)) {
      Beep();
      c = 0;
    }
  };
  m.OnValueUpdate = [this, p](int idx, std::string& v) {
    FModel.Commit(idx, v);
    // This Commit takes no update target and so opens no update bracket; the processor's views are
    // refreshed explicitly instead.
    p->FullUpdateViews();
  };
  return CModelCellsView::InitView();
}

bool CStatsView::Properties() {
  if (!GetReady()) return false;
  QString caption = GetWindowCaptionQ();
  int columns = std::clamp(CountCols, 1, 2);
  if (!StatsPropertiesExecute(caption, columns)) return false;
  SetWindowCaption(caption);
  UpdateCaptionIfNeed();
  CountCols = columns;
  // The resources shown are fixed, so the model is not rebuilt: its present cells are laid out
  // again with the new column count.
  ShowCells(FModel, CountCols);
  return true;
}

void CStatsView::AfterLanguageChanged() {
  if (!FCells) return;
  const CViewTexts& texts = CViewTexts::Get();
  const std::string ticks = texts.TicksLabel.toStdString(), instructions = texts.InstructionsLabel.toStdString();
  // Fewer than two cells means the model has not been built yet. Labels that already match need no
  // new layout.
  if (FModel.Cells.size() < 2 || (FModel.Cells[0].Label == ticks && FModel.Cells[1].Label == instructions)) return;
  FModel.Relabel(ticks, instructions);
  // PaintCells copies values and colours but no labels, so new labels need the full ShowCells.
  ShowCells(FModel, std::clamp(CountCols, 1, 2));
}
