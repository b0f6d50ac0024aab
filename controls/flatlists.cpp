/*
 * Implements two kinds of text list and an etched separator. The simple list box keeps all its
 * texts itself and copies one page of them into the grid whenever the texts, the offset or the
 * grid size change, then colours the row of the current item. The platform list hides its own
 * scroll bars but still uses the vertical one as its position; the view around it passes row
 * counts and the top row on to the scrolling base class. The separator can copy its height from a
 * neighbouring control.
 */
#include "controls/flatlists.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/drawsupport.h"
#include "controls/flatinit.h"
#include "gui/canvas.h"

using core::CStrings;

namespace controls {

using gui::CCanvas;
using gui::CEdgeKind;
using gui::CSysColor;
using gui::CWidget;
using gui::SysColor;

// ---- CFlatSimpleListBox ----

CFlatSimpleListBox::CFlatSimpleListBox(QWidget* owner) : CFlatListBox(owner) {
  Grid().SetSimpleMode(true);
  if (Grid().CountCols() != 1) SetGridSize(1, Grid().CountRows());
  Bar()->SetLineSize(1);
  Grid().MinDX = 1;
  Grid().MinDY = 1;
  Grid().CellTextInHint = true;
  Text()->HintPos = CConnectPos::cpLeftTop;
  FItems.OnChange = [this](CStrings&) { DoChange(); };
  Grid().OnMouseClick = [this](CTextGrid&, int, int, int, int y) {
    SetItemIndex(y + GetOffset());
    if (OnClick) OnClick(this);
  };
  OnChangeOffset = [this](CFlatListBox*, int) { UpdateLines(); };
  Grid().OnChangeGridSize = [this](CTextGrid&, int, int) { UpdateLines(); };
}

CFlatSimpleListBox::~CFlatSimpleListBox() {
  // The base destructor deletes the grid after FItems is gone, so a late size notice must not
  // reach UpdateLines.
  FItems.OnChange = nullptr;
  Grid().OnChangeGridSize = nullptr;
}

// The row counts from the top of the page, while CurrentBackOf is asked by item: row 2 at offset
// 10 asks for item 12.
void CFlatSimpleListBox::SetRowColors(int row, bool current) {
  if (current)
    Grid().SetLineColor(row, CurrentText(), CurrentBackOf ? CurrentBackOf(GetOffset() + row) : CurrentBack());
  else
    Grid().SetLineColor(row, SysColor(CSysColor::clBtnText).rgb(), SysColor(CSysColor::clWindow).rgb());
}

void CFlatSimpleListBox::UpdateLines() {
  CGridLines& lines = Grid().Lines();
  const int rows = Grid().CountRows(), offset = GetOffset();
  lines.BeginUpdate();
  lines.Clear();
  // Only the page is copied: the cost does not grow with the item count.
  const int end = std::min(offset + rows, FItems.Count());
  // With 100 items, offset 95 and 10 rows, end is 100 and only items 95 to 99 are added.
  for (int i = std::max(0, offset); i < end; ++i) lines.Add(FItems.At(i));
  // The old row loses its colours before the new one is worked out, because a scroll moves the
  // item to another row: item 12 is row 2 at offset 10 but row 1 at offset 11. The check against
  // rows covers a grid that has shrunk since.
  if (FHighlighted >= 0 && FHighlighted < rows) SetRowColors(FHighlighted, false);
  FHighlighted = -1;
  if (FItemIndex >= 0) {
    const int row = FItemIndex - offset;
    if (row >= 0 && row < rows) {
      FHighlighted = row;
      SetRowColors(row, true);
    }
  }
  lines.EndUpdate();
}

void CFlatSimpleListBox::SetItemIndex(int i) {
  if (i == FItemIndex) return;
  const int rows = Grid().CountRows();
  if (FHighlighted >= 0 && FHighlighted < rows) {
    SetRowColors(FHighlighted, false);
    DrawLine(FHighlighted);
  }
  FHighlighted = -1;
  // Must be set before the bar moves below: the offset change runs UpdateLines, which reads
  // FItemIndex to highlight the item on its new page. An item already on the page needs no scroll,
  // and only the old and new rows are redrawn.
  FItemIndex = i;
  if (i < 0 || i >= FItems.Count()) return;
  const int offset = GetOffset();
  if (i >= offset && i < offset + rows) {
    FHighlighted = i - offset;
    SetRowColors(FHighlighted, true);
    DrawLine(FHighlighted);
  } else {
    Bar()->SetOffset(i);
  }
}

void CFlatSimpleListBox::DoChange() {
  if (FItemIndex >= FItems.Count()) SetItemIndex(-1);
  Bar()->SetMaxOfs(FItems.Count() - 1);
  // Called directly because the offset may stay the same when the texts change, and then no offset
  // notice would refill the page.
  UpdateLines();
}

void CFlatSimpleListBox::BeginUpdate() {
  CFlatListBox::BeginUpdate();
  FItems.BeginUpdate();
}

void CFlatSimpleListBox::EndUpdate() {
  // The items are released first, so that a change notice they give now refills the grid while
  // grid and bar still hold back their updates.
  FItems.EndUpdate();
  CFlatListBox::EndUpdate();
}

// ---- CFlatSimpleList ----

CFlatSimpleList::CFlatSimpleList(QWidget* owner) : QListWidget(owner) {
  AssignNameIfNeed(this);
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(2, 2, 2, 2);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolling by item makes the scroll bar's value a row index, which TopIndex and SetTopIndex
  // rely on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setMouseTracking(true);
  RegisterFlatControl(this, [this](const QPoint& p) { return IsMouseInside(p); });
}

CFlatSimpleList::~CFlatSimpleList() { UnregisterFlatControl(this); }

bool CFlatSimpleList::IsFocused() const {
  return hasFocus() || (OnGetFocused && OnGetFocused(const_cast<CFlatSimpleList*>(this)));
}

int CFlatSimpleList::TopIndex() const { return verticalScrollBar()->value(); }

void CFlatSimpleList::SetTopIndex(int index) { verticalScrollBar()->setValue(index); }

// The first row's height stands for all rows, and an empty list uses the font's height. A viewport
// 105 high with rows of 20 gives 5; the result is at least 1, even for a tiny list.
int CFlatSimpleList::VisibleRows() const {
  const int h = count() > 0 ? std::max(1, sizeHintForRow(0)) : std::max(1, fontMetrics().height());
  return std::max(1, viewport()->height() / h);
}

bool CFlatSimpleList::event(QEvent* e) {
  const bool result = QListWidget::event(e);
  // The viewport gets its paint events separately, so this one concerns the area around it; the
  // frame goes on top of what the base class has drawn.
  if (e->type() == QEvent::Paint) FHot.PaintFrame(this, IsFocused());
  return result;
}

bool CFlatSimpleList::IsMouseInside(const QPoint& screenPoint) { return FHot.MouseInside(this, screenPoint); }

void CFlatSimpleList::mouseMoveEvent(QMouseEvent* event) {
  FHot.MouseMoved(this);
  QListWidget::mouseMoveEvent(event);
}

void CFlatSimpleList::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  update();
}

void CFlatSimpleList::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  update();
}

void CFlatSimpleList::wheelEvent(QWheelEvent* event) {
  if (OnCancelEdit) OnCancelEdit(this);
  // The list scrolls itself: handing the wheel on to its hidden scroll bar would let the
  // wheel redirection send it back to the list under the pointer, again and again.
  const int lines = event->angleDelta().y() * QApplication::wheelScrollLines() / 120;
  // A wheel notch is 120 units: with 3 lines per notch, one notch away from the user lowers the
  // top row by 3.
  if (lines != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - lines);
  event->accept();
}

void CFlatSimpleList::scrollContentsBy(int dx, int dy) {
  QListWidget::scrollContentsBy(dx, dy);
  const int top = TopIndex();
  // Sideways scrolling also arrives here, so the listener is told only when the top row really
  // differs from the last one reported.
  if (top != FLastTop) {
    FLastTop = top;
    if (OnTopItemChanged) OnTopItemChanged(top);
  }
}

// ---- CFlatSimpleListView ----

CFlatSimpleListView::CFlatSimpleListView(QWidget* owner) : CScrolledControl(owner) {
  AssignNameIfNeed(this);
  FList = new CFlatSimpleList(this);
  SetInner(FList);
  FList->OnTopItemChanged = [this](int top) { DoTopItemChanged(top); };
  FList->SetLoaded(true);
  auto changed = [this] { ItemsChanged(); };
  connect(FList->model(), &QAbstractItemModel::rowsInserted, this, changed);
  connect(FList->model(), &QAbstractItemModel::rowsRemoved, this, changed);
  connect(FList->model(), &QAbstractItemModel::modelReset, this, changed);
}

// Cut off while the list still exists, so that its destruction cannot call ItemsChanged on a
// partly destroyed view.
CFlatSimpleListView::~CFlatSimpleListView() { disconnect(FList->model(), nullptr, this, nullptr); }

void CFlatSimpleListView::ItemsChanged() { DoOpenCountChanged(FList->count()); }

int CFlatSimpleListView::GetPageSize() const { return FList->VisibleRows(); }

void CFlatSimpleListView::ScrollTo(int offset) { FList->SetTopIndex(offset); }

// Returns a snapshot rebuilt by each call; changing it does not change the list until it is passed
// to SetItems.
CStrings* CFlatSimpleListView::GetItems() {
  FItemsCopy.Clear();
  for (int i = 0; i < FList->count(); ++i) FItemsCopy.Add(FList->item(i)->text().toStdString());
  return &FItemsCopy;
}

void CFlatSimpleListView::SetItems(CStrings* items) {
  if (!items) return;
  FList->clear();
  for (int i = 0; i < items->Count(); ++i) FList->addItem(QString::fromStdString(items->Get(i)));
}

// ---- CFlatSeparator ----

CFlatSeparator::CFlatSeparator(QWidget* owner) : CWidget(owner) {
  AssignNameIfNeed(this);
  resize(6, height());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, SysColor(CSysColor::clBtnFace));
  setPalette(pal);
  setAutoFillBackground(true);
}

namespace {
// Keeps the order of the parent's child list, which raising or lowering a widget also changes.
// Child windows such as dialogs are left out, and a null parent gives an empty list.
std::vector<QWidget*> ChildControls(QWidget* parent) {
  std::vector<QWidget*> list;
  if (parent)
    for (QObject* o : parent->children())
      if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) list.push_back(static_cast<QWidget*>(o));
  return list;
}
}  // namespace

void CFlatSeparator::SetParent(QWidget* parent) {
  if (FAdjustHeight) {
    // Measured before setParent, since afterwards the last child would be the separator itself.
    // Moving to another parent hides a widget, so the caller has to show it again.
    std::vector<QWidget*> controls = ChildControls(parent);
    if (!controls.empty()) resize(width(), controls.back()->height());
  }
  setParent(parent);
}

void CFlatSeparator::SetAdjustHeight(bool on) {
  FAdjustHeight = on;
  if (!on) return;
  std::vector<QWidget*> controls = ChildControls(parentWidget());
  // Takes the separator to be the last child: with two controls before it the list has 3 entries,
  // and index 1 is its neighbour. The height is copied once and does not follow later changes.
  if (controls.size() > 1) resize(width(), controls[controls.size() - 2]->height());
}

void CFlatSeparator::PaintClient(QPainter& p) {
  CCanvas canvas(p);
  // Centres a line two pixels wide: at the initial width of 6, x is 3 and the line covers columns
  // 2 and 3.
  const int x = ClientWidth() / 2;
  QRect r(x - 1, 0, 2, ClientHeight());
  canvas.DrawEdge(r, CEdgeKind::edSunkenOuter, false);
}

}  // namespace controls
