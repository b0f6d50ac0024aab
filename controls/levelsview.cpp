/*
 * Keeps a tree of named values as one flat vector in display order, each item's descendants right
 * after it, and shows it as a two-column list. Row r of the list stands for item r, and one extra
 * row at the end takes new items, so a change to the tree has to be followed by UpdateItems or
 * UpdateList. Names, child counts and values come from owner callbacks; counts and values are
 * asked for again during painting when their flags say they are stale. Mouse and key events reach
 * the view through an event filter, which expands, collapses, deletes or opens the in-place
 * editor. The editor's result returns through DoTextChanged to the tree, addressed by the row
 * index stored when the edit began.
 */
#include "controls/levelsview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "controls/flatinit.h"
#include "controls/hintsupport.h"
#include "gui/canvas.h"

using core::CStrings;

namespace controls {

using gui::CSysColor;
using gui::SysColor;

// ---- CLevelTree ----

void CLevelTree::ReCreateLevel0(const CStrings& texts) {
  // The old items go before the callback is checked, so without OnGetLevelData the tree ends up
  // empty.
  FreeLevels(0, Count());
  if (!OnGetLevelData) return;
  for (int i = 0; i < texts.Count(); ++i) {
    CLevelItem item;
    item.Name = OnGetLevelData(nullptr, texts.Get(i), i, item.Data);
    FItems.push_back(std::move(item));
  }
}

void CLevelTree::Add(const std::string& text) {
  if (!OnGetLevelData) return;
  CLevelItem item;
  item.Name = OnGetLevelData(nullptr, text, Count(), item.Data);
  FItems.push_back(std::move(item));
}

// Clamps the range, so an oversized n or a negative first is harmless. The range should cover
// whole subtrees: a descendant left behind would keep a Parent index that no longer points to its
// parent.
void CLevelTree::FreeLevels(int first, int n) {
  first = std::clamp(first, 0, Count());
  n = std::clamp(n, 0, Count() - first);
  if (n == 0) return;
  // Last to first, so descendants are released before their ancestors. The items are still in the
  // vector while the owner is called.
  for (int i = first + n - 1; i >= first; --i)
    if (OnDelLevelData) OnDelLevelData(FItems[size_t(i)].Data);
  FItems.erase(FItems.begin() + first, FItems.begin() + first + n);
  // Survivors whose parent stood behind the gap follow it down: after removing 3 items at index 2,
  // a Parent of 6 becomes 3.
  MoveLevels(first, -n);
}

// Corrects Parent links only; the items themselves are moved by the caller's insert or erase.
// Links below index stay, since those parents do not move.
void CLevelTree::MoveLevels(int index, int delta) {
  for (int i = std::max(0, index); i < Count(); ++i)
    if (FItems[size_t(i)].Parent >= index) FItems[size_t(i)].Parent += delta;
}

// Size of the subtree at i, the item itself included, found by scanning to the next item that is
// not deeper. With levels 0,1,2,1,0 the result is 4 for index 0 and 2 for index 1.
int CLevelTree::GetItemsPerLevel(int i) const {
  if (i < 0 || i >= Count()) return 0;
  int j = i + 1;
  while (j < Count() && FItems[size_t(j)].Level > FItems[size_t(i)].Level) ++j;
  return j - i;
}

void CLevelTree::FetchChildCount(int i) {
  CLevelItem& item = FItems[size_t(i)];
  // The owner is asked once; ValuesChanged and a rename clear CountKnown to make it ask again.
  if ((item.Flags & CLevelItem::CountKnown) || !OnGetChildsCount) return;
  item.ChildCount = std::max(0, OnGetChildsCount(item.Data));
  item.Flags |= CLevelItem::CountKnown;
}

void CLevelTree::Expande(int i) {
  if (i < 0 || i >= Count() || !OnGetLevelData || !OnGetChildsCount) return;
  if (FItems[size_t(i)].Flags & CLevelItem::Expanded) return;
  FetchChildCount(i);
  const int n = FItems[size_t(i)].ChildCount;
  if (n <= 0) return;
  // Parent links are shifted before the insert, while the later items still stand at their old
  // places. The new rows have no parent yet, so they need no correction.
  MoveLevels(i + 1, n);
  FItems.insert(FItems.begin() + i + 1, size_t(n), CLevelItem());
  // Read by index again, because the insert may have reallocated the vector.
  const int level = FItems[size_t(i)].Level;
  void* parentData = FItems[size_t(i)].Data;
  for (int k = 0; k < n; ++k) {
    CLevelItem& child = FItems[size_t(i + 1 + k)];
    child.Level = level + 1;
    child.Parent = i;
    // Text starts one step to the right of the level's own column: a child of a level-0 item gets
    // 30, its child 45, matching the default of 15 at level 0.
    child.Indent = level * Step + 2 * Step;
    child.Name = OnGetLevelData(parentData, std::string(), k, child.Data);
    // Counted now so that the row can show its expand box without being expanded first.
    child.ChildCount = std::max(0, OnGetChildsCount(child.Data));
    child.Flags = CLevelItem::CountKnown;
  }
  // The new children have no descendants yet, so the last one stands exactly at i + n.
  FItems[size_t(i + n)].Flags |= CLevelItem::LastChild;
  FItems[size_t(i)].Flags |= CLevelItem::Expanded;
}

// n returns the number of rows removed, 0 for an item without visible descendants. ChildCount is
// left alone, so the box stays and the item can be expanded again.
void CLevelTree::Collapse(int i, int& n) {
  n = 0;
  if (i < 0 || i >= Count()) return;
  n = GetItemsPerLevel(i) - 1;
  FreeLevels(i + 1, n);
  FItems[size_t(i)].Flags &= ~uint32_t(CLevelItem::Expanded);
}

void CLevelTree::CollapseAll() {
  // With nothing expanded the flags are left as they are, including the known values that later
  // comparisons need.
  if (std::all_of(FItems.begin(), FItems.end(), [](const CLevelItem& i) { return i.Level == 0; })) return;
  std::vector<CLevelItem> kept;
  // Walks backwards so that descendants are released before their ancestors; the reverse below
  // restores the display order. Parent links need no work, as the kept items are level 0.
  for (int i = Count() - 1; i >= 0; --i) {
    CLevelItem& item = FItems[size_t(i)];
    if (item.Level > 0) {
      if (OnDelLevelData) OnDelLevelData(item.Data);
      continue;
    }
    item.ChildCount = 0;
    // Forgets the known value too, so the next fetch counts as a first one and is not marked as
    // changed.
    item.Flags = 0;
    kept.push_back(std::move(item));
  }
  std::reverse(kept.begin(), kept.end());
  FItems = std::move(kept);
}

// Only marks things stale. ValueKnown and the old Value stay, because FetchValue compares the next
// answer with them.
void CLevelTree::ValuesChanged() {
  for (CLevelItem& item : FItems) item.Flags &= ~uint32_t(CLevelItem::CountKnown | CLevelItem::ValueCurrent);
}

int CLevelTree::Delete(int i) {
  if (i < 0 || i >= Count()) return 0;
  CLevelItem& item = FItems[size_t(i)];
  if (OnCanDelItem && !OnCanDelItem(item.Level, item.Data)) return 0;
  const int level = item.Level;
  if (level > 0) {
    if (item.Flags & CLevelItem::LastChild) {
      // The previous sibling, if any, ends its parent's lines now.
      for (int j = i - 1; j >= 0 && FItems[size_t(j)].Level >= level; --j)
        if (FItems[size_t(j)].Level == level) {
          FItems[size_t(j)].Flags |= CLevelItem::LastChild;
          break;
        }
    }
    // The nearest row above with a lower level is the parent; its count must drop so that it stops
    // showing a box once its last child is gone.
    for (int j = i - 1; j >= 0; --j)
      if (FItems[size_t(j)].Level < level) {
        --FItems[size_t(j)].ChildCount;
        break;
      }
  }
  const int n = GetItemsPerLevel(i);
  FreeLevels(i, n);
  return n;
}

// Fetches once per ValuesChanged and marks a difference from the previous fetch. If "1" becomes
// "2" the item is marked; if the next round gives "2" again the mark goes. The first fetch has
// nothing to compare with and marks nothing.
void CLevelTree::FetchValue(int i) {
  CLevelItem& item = FItems[size_t(i)];
  if ((item.Flags & CLevelItem::ValueCurrent) || !OnGetValue) return;
  std::string v = OnGetValue(item.Data);
  if (item.Flags & CLevelItem::ValueKnown) {
    if (v != item.Value)
      item.Flags |= CLevelItem::ValueChanged;
    else
      item.Flags &= ~uint32_t(CLevelItem::ValueChanged);
  }
  item.Value = std::move(v);
  item.Flags |= CLevelItem::ValueKnown | CLevelItem::ValueCurrent;
}

void CLevelTree::TextChanged(int i, bool value, const std::string& text) {
  // The new-item row arrives here as -1, so its text becomes a new level-0 item.
  if (i < 0 || i >= Count()) {
    Add(text);
    return;
  }
  if (!value) {
    // The children were built from the old data pointer, so they go before that pointer is
    // released.
    if (FItems[size_t(i)].Flags & CLevelItem::Expanded) {
      int n;
      Collapse(i, n);
    }
    CLevelItem& item = FItems[size_t(i)];
    if (OnDelLevelData) OnDelLevelData(item.Data);
    if (OnGetLevelData) {
      item.Data = nullptr;
      item.Name = OnGetLevelData(nullptr, text, 0, item.Data);
    } else {
      item.Name = text;
    }
    // The new data may have other children and another value, so both are asked for again at the
    // next drawing.
    item.Flags &= ~uint32_t(CLevelItem::CountKnown | CLevelItem::ValueCurrent);
    return;
  }
  CLevelItem& item = FItems[size_t(i)];
  std::string v = text;
  // The owner may refuse, which leaves the item untouched, or rewrite v, and the rewritten text is
  // what gets stored.
  if (OnSetValue && !OnSetValue(item.Data, v)) return;
  if (item.Flags & CLevelItem::ValueKnown) {
    if (v != item.Value)
      item.Flags |= CLevelItem::ValueChanged;
    else
      item.Flags &= ~uint32_t(CLevelItem::ValueChanged);
  }
  item.Value = v;
}

void CLevelTree::MoveSelection(std::vector<bool>& selected, int index, int delta) {
  const int rows = int(selected.size());
  if (delta == 0 || std::none_of(selected.begin(), selected.end(), [](bool b) { return b; })) return;
  if (delta > 0) {
    // Runs from the end so that a moved mark is not met and moved again. The vector must already
    // have been enlarged by delta: with 5 rows grown to 8, index 2 and delta 3, rows 4 to 2 move
    // to 7 to 5.
    for (int r = rows - delta - 1; r >= index && r >= 0; --r)
      if (selected[size_t(r)]) {
        selected[size_t(r)] = false;
        selected[size_t(r + delta)] = true;
      }
  } else {
    for (int r = std::max(0, index - delta); r < rows; ++r)
      if (selected[size_t(r)]) {
        selected[size_t(r)] = false;
        if (r + delta >= 0) selected[size_t(r + delta)] = true;
      }
  }
}

// ---- CInplaceEditor ----

CInplaceEditor::CInplaceEditor(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  hide();
}

void CInplaceEditor::Start(const QRect& r, const QString& text, char key) {
  FIsEdit = true;
  setGeometry(r);
  // The original text is kept even when a typed key replaces it, so Finish can tell a real change
  // and Cancel can restore it.
  FSaved = text;
  setText(key ? QString(QChar(uchar(key))) : text);
  show();
  setFocus(Qt::OtherFocusReason);
  if (key) setCursorPosition(1);
}

void CInplaceEditor::Finish() {
  if (!FIsEdit) return;
  // Cleared before hide(), because hiding the focused editor sends a focus-out event that calls
  // Finish again; that second call then returns at once.
  FIsEdit = false;
  const QString t = text();
  hide();
  if (t != FSaved && OnTextChanged) OnTextChanged(t);
  if (Ended) Ended();
}

void CInplaceEditor::Cancel() {
  if (!FIsEdit) return;
  // With the saved text back, Finish sees no difference and skips OnTextChanged, yet still hides
  // the editor and calls Ended.
  setText(FSaved);
  Finish();
}

void CInplaceEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Finish();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CInplaceEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Leaving the editor commits the text just as Enter does; after a Cancel or Finish this call has
  // no effect.
  Finish();
}

// ---- CFlatLevelsView ----

namespace {
// Passes painting and row size on to the view, since the list's own items carry only empty
// strings.
class CLevelsDelegate : public QStyledItemDelegate {
 public:
  explicit CLevelsDelegate(CFlatLevelsView* view) : QStyledItemDelegate(view), FView(view) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    FView->DrawItem(*p, option.rect, index.row(), option.state & QStyle::State_Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(FView->width(), FView->LineHeight());
  }

 private:
  CFlatLevelsView* FView;
};
}  // namespace

CFlatLevelsView::CFlatLevelsView(QWidget* owner) : CFlatSimpleListView(owner) {
  AssignNameIfNeed(this);
  CFlatSimpleList* list = List();
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setUniformItemSizes(true);
  list->setItemDelegate(new CLevelsDelegate(this));
  // Keys arrive at the list but mouse events at its viewport, so both need the filter.
  list->installEventFilter(this);
  list->viewport()->installEventFilter(this);
  // Without tracking, moves would be reported only while a button is down, and hints and cursor
  // shapes would not follow the mouse.
  list->viewport()->setMouseTracking(true);
  FLevel0.OnChange = [this](CStrings&) {
    DropEdit();
    FTree.ReCreateLevel0(FLevel0);
    UpdateList();
  };
  // A child of the viewport, so the rectangles from visualRect can be used for its geometry
  // directly.
  FEditor = new CInplaceEditor(list->viewport());
  FEditor->OnTextChanged = [this](const QString& t) { DoTextChanged(t); };
  FEditor->Ended = [this] {
    // Gives the keyboard back to the list, so that arrow keys and typing work on the rows again
    // after an edit.
    List()->setFocus(Qt::OtherFocusReason);
    List()->viewport()->update();
  };
  list->OnGetFocused = [this](CFlatSimpleList*) { return FEditor->IsEdit(); };
  list->OnCancelEdit = [this](CFlatSimpleList*) { FEditor->Cancel(); };
  UpdateList();
}

CFlatLevelsView::~CFlatLevelsView() {
  // The list and the editor are destroyed by the base classes after this body, when the members
  // captured through "this" are gone, so the callbacks are cut first.
  FLevel0.OnChange = nullptr;
  FEditor->OnTextChanged = nullptr;
  FEditor->Ended = nullptr;
  List()->OnGetFocused = nullptr;
  List()->OnCancelEdit = nullptr;
  FTree.FreeLevels(0, FTree.Count());
}

CStrings* CFlatLevelsView::GetLevel0() {
  // The handler is off while the list is refilled from the tree; otherwise clearing it could
  // rebuild the tree from an empty list. It is set again before returning, so the caller's changes
  // to the list rebuild the tree.
  FLevel0.OnChange = nullptr;
  FLevel0.Clear();
  for (int i = 0; i < FTree.Count(); ++i)
    if (FTree.Item(i).Level == 0) FLevel0.Add(FTree.Item(i).Name);
  FLevel0.OnChange = [this](CStrings&) {
    DropEdit();
    FTree.ReCreateLevel0(FLevel0);
    UpdateList();
  };
  return &FLevel0;
}

void CFlatLevelsView::SetLevel0(CStrings* texts) {
  // The view's own list is skipped, as assigning it to itself would bring nothing new.
  if (texts && texts != &FLevel0) FLevel0.Assign(*texts);
}

int CFlatLevelsView::Level0Count() const {
  int n = 0;
  for (int i = 0; i < FTree.Count(); ++i)
    if (FTree.Item(i).Level == 0) ++n;
  return n;
}

// Number of whole rows that fit, using the same row height as LineHeight: a viewport 100 high with
// CharHeight 12 gives 100 / 16 = 6.
int CFlatLevelsView::GetPageSize() const { return List()->viewport()->height() / (std::max(CharHeight, 15) + 1); }

void CFlatLevelsView::DropEdit() {
  // Set before Cancel, so that a text report from the closing editor would find no item to change.
  FEditItem = NoEdit;
  FEditor->Cancel();
}

void CFlatLevelsView::Add(const std::string& text) {
  DropEdit();
  FTree.Add(text);
  UpdateList();
}

// The list items are blank placeholders that give the list its row count and selection; the
// content is drawn from the tree. takeItem hands over ownership, hence the delete.
void CFlatLevelsView::UpdateItems() {
  CFlatSimpleList* list = List();
  const int rows = FTree.Count() + 1;  // the new-item row
  while (list->count() < rows) list->addItem(QString());
  while (list->count() > rows) delete list->takeItem(list->count() - 1);
  list->viewport()->update();
}

void CFlatLevelsView::UpdateList() {
  UpdateItems();
  Bar()->SetMaxOfs(FTree.Count());
}

void CFlatLevelsView::TreeChanged() {
  DropEdit();
  const int before = FTree.Count();
  FTree.CollapseAll();
  // An equal count means nothing was collapsed, so the values are only marked stale and can still
  // show as changed.
  if (FTree.Count() == before)
    ValuesChanged();
  else
    UpdateList();
}

void CFlatLevelsView::ValuesChanged() {
  FTree.ValuesChanged();
  List()->viewport()->update();
}

// Qt keeps selection by row, not by tree item, so callers take a copy and shift the marks
// themselves when rows move.
std::vector<bool> CFlatLevelsView::Selection() const {
  std::vector<bool> s(size_t(List()->count()), false);
  for (int i = 0; i < List()->count(); ++i) s[size_t(i)] = List()->item(i)->isSelected();
  return s;
}

void CFlatLevelsView::SetSelection(const std::vector<bool>& selected) {
  for (int i = 0; i < List()->count() && i < int(selected.size()); ++i)
    List()->item(i)->setSelected(selected[size_t(i)]);
}

bool CFlatLevelsView::DeleteSelected() {
  DropEdit();
  const int before = FTree.Count();
  const std::vector<bool> s = Selection();
  // Bottom up, so a deletion leaves the rows still to be visited in place. A selected child goes
  // before its selected parent, and the new-item row is left out by the limit.
  for (int i = std::min<int>(int(s.size()), FTree.Count()) - 1; i >= 0; --i)
    if (s[size_t(i)]) FTree.Delete(i);
  return FTree.Count() != before;
}

bool CFlatLevelsView::ExpandeSelected() {
  DropEdit();
  const int before = FTree.Count();
  std::vector<bool> s = Selection();
  for (int i = std::min<int>(int(s.size()), FTree.Count()) - 1; i >= 0; --i)
    if (s[size_t(i)]) {
      const int count = FTree.Count();
      FTree.Expande(i);
      const int added = FTree.Count() - count;
      if (added > 0) {
        // Room for the marks must exist before they move: expanding row 1 by 3 sends a mark on row
        // 2 to row 5, while the mark on row 1 stays.
        s.resize(s.size() + size_t(added), false);
        CLevelTree::MoveSelection(s, i + 1, added);
      }
    }
  if (FTree.Count() == before) return false;
  UpdateItems();
  SetSelection(s);
  return true;
}

bool CFlatLevelsView::CollapseSelected() {
  DropEdit();
  const int before = FTree.Count();
  std::vector<bool> s = Selection();
  for (int i = std::min<int>(int(s.size()), FTree.Count()) - 1; i >= 0; --i)
    if (s[size_t(i)]) {
      int n;
      FTree.Collapse(i, n);
      if (n > 0) CLevelTree::MoveSelection(s, i + 1 + n, -n);
    }
  if (FTree.Count() == before) return false;
  UpdateItems();
  SetSelection(s);
  return true;
}

void CFlatLevelsView::Edit(int i, bool value, char key) {
  CFlatSimpleList* list = List();
  // Index Count() is accepted as the new-item row; the list is checked too because it may have
  // fewer rows than the tree until UpdateItems runs.
  if (i < 0 || i > FTree.Count() || i >= list->count()) return;
  const QRect r = list->visualRect(list->model()->index(i, 0));
  bool allowed;
  int left, right;
  QString text;
  if (i == FTree.Count()) {
    allowed = CanAddItem;
    value = false;
    left = CLevelTree::Step;
    right = FNameWidth;
  } else if (value) {
    CLevelItem& item = FTree.Item(i);
    // A copy, because OnCanEditValue may change the text offered for editing without touching the
    // stored value. With no callback set, the edit is allowed.
    std::string v = item.Value;
    allowed = !FTree.OnCanEditValue || FTree.OnCanEditValue(item.Data, v);
    text = QString::fromStdString(v);
    left = FNameWidth + 2;
    right = r.right();
  } else {
    CLevelItem& item = FTree.Item(i);
    allowed = !FTree.OnCanEditName || FTree.OnCanEditName(item.Level, item.Data);
    text = QString::fromStdString(item.Name);
    left = item.Level * CLevelTree::Step + CLevelTree::Step;
    right = FNameWidth;
  }
  // No editor opens in a field of at most one character's width, as with a deep item in a narrow
  // name column.
  if (!allowed || right - left <= CharWidth) return;
  HideHint(list);
  FEditItem = i == FTree.Count() ? -1 : i;
  FEditValue = value;
  // Centres the editor in the row above its divider line: a row from 0 to 15 with CharHeight 13
  // gives (0 + 15 + 1 - 13 - 1) / 2 = 1.
  const int top = (r.top() + r.bottom() + 1 - CharHeight - 1) / 2;
  FEditor->Start(QRect(left, top, right - left, CharHeight), text, key);
}

void CFlatLevelsView::DoTextChanged(const QString& text) {
  // Taken and reset first, so one edit can commit only once. An index past the end is dropped,
  // while -1 passes through and adds an item.
  const int item = FEditItem;
  FEditItem = NoEdit;
  if (item == NoEdit || item >= FTree.Count()) return;
  FTree.TextChanged(item, FEditValue, text.toStdString());
  UpdateList();
}

void CFlatLevelsView::DrawItem(QPainter& p, const QRect& rect, int r, bool selected) {
  // h leaves out the bottom pixel row, which holds the divider line.
  const int h = rect.height() - 1, mid = h / 2;
  p.save();
  p.translate(rect.topLeft());
  const QColor face = SysColor(CSysColor::clBtnFace);
  p.fillRect(QRect(0, 0, rect.width(), h), selected ? SysColor(CSysColor::clHighlight) : SysColor(CSysColor::clWindow));
  p.fillRect(QRect(0, h, rect.width(), 1), face);
  p.fillRect(QRect(FNameWidth, 0, 1, h), face);
  const QColor text = selected ? SysColor(CSysColor::clHighlightText) : SysColor(CSysColor::clWindowText);
  if (r < FTree.Count()) {
    FTree.FetchChildCount(r);
    const CLevelItem& item = FTree.Item(r);
    // x0 is the left edge of the column that holds the item's box: 0 at level 0, 15 at level 1.
    // MouseDown tests the same column.
    const int level = item.Level, x0 = item.Indent - CLevelTree::Step;
    p.save();
    // Keeps deep lines and boxes from running into the value column.
    p.setClipRect(QRect(0, 0, FNameWidth - 2, h + 1));
    const QColor gray = SysColor(CSysColor::clBtnShadow);
    p.setPen(gray);
    if (item.ChildCount > 0) {
      const QRect box(x0 + 2, mid - 5, 10, 10);
      p.fillRect(box, SysColor(CSysColor::clWindow));
      p.drawRect(box);
      p.drawLine(box.left() + 2, mid, box.right() - 2, mid);
      // An expanded item gets a stem down to its children; a collapsed one gets the vertical
      // stroke that turns the minus into a plus.
      if (item.Flags & CLevelItem::Expanded)
        p.drawLine(x0 + 7, mid + 6, x0 + 7, rect.height());
      else
        p.drawLine(x0 + 7, mid - 3, x0 + 7, mid + 3);
      if (level > 0) p.drawLine(x0, mid, x0 + 2, mid);
    } else if (level > 0) {
      p.drawLine(x0, mid, x0 + 13, mid);
    }
    if (level > 0) {
      // The line runs under the middle of the parent's box: at level 1, x0 is 15 and x is 7, the
      // same x as the stem drawn below a level-0 box. It stops at mid for a last child.
      int x = x0 - 8;
      p.drawLine(x, 0, x, (item.Flags & CLevelItem::LastChild) ? mid : rect.height());
      p.drawLine(x, mid, x0, mid);
      // Continues the lines of the outer levels, one step left per ancestor, where that ancestor
      // has more siblings below. Level-0 items are not joined by lines, so the walk ends there.
      for (int a = item.Parent; a >= 0 && FTree.Item(a).Level > 0; a = FTree.Item(a).Parent) {
        x -= CLevelTree::Step;
        if (!(FTree.Item(a).Flags & CLevelItem::LastChild)) p.drawLine(x, 0, x, h);
      }
    }
    p.restore();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setFont(List()->font());
    const QFontMetrics fm(List()->font());
    p.setPen(text);
    const int nameW = FNameWidth - 2 - item.Indent;
    p.drawText(QRect(item.Indent, 0, nameW, h), flags,
               fm.elidedText(QString::fromStdString(item.Name), Qt::ElideRight, nameW));
    // Fetching here means that only rows that get painted ask the owner for a value.
    FTree.FetchValue(r);
    const int valueW = rect.width() - 2 - (FNameWidth + 2);
    if (FTree.Item(r).Flags & CLevelItem::ValueChanged) p.setPen(QColor(255, 0, 0));
    p.drawText(QRect(FNameWidth + 2, 0, valueW, h), flags,
               fm.elidedText(QString::fromStdString(FTree.Item(r).Value), Qt::ElideRight, valueW));
  }
  p.restore();
  if (r == FTree.Count()) {
    // Below the new-item row the list stays empty.
    const int below = rect.bottom() + 1;
    p.fillRect(QRect(rect.left(), below, rect.width(), List()->viewport()->height() - below),
               SysColor(CSysColor::clWindow));
  }
}

bool CFlatLevelsView::MouseDown(const QPoint& p) {
  CFlatSimpleList* list = List();
  const QModelIndex index = list->indexAt(p);
  const int i = index.isValid() ? index.row() : -1;
  if (i < 0) return false;
  if (i == FTree.Count()) {
    Edit(i, false, 0);
    FLastClicked = i;
    return false;
  }
  const CLevelItem& item = FTree.Item(i);
  const int column = p.x() / CLevelTree::Step;
  // A click on the box toggles the item: at level 2 the box column covers x from 30 to 44.
  if (column == item.Level && item.ChildCount > 0) {
    if (item.Flags & CLevelItem::Expanded) {
      int n;
      FTree.Collapse(i, n);
    } else {
      FTree.Expande(i);
    }
    UpdateList();
  } else if (column > item.Level && i == FLastClicked) {
    // A first click on a row only remembers it; clicking the same row again, right of the box
    // column, starts the edit.
    Edit(i, p.x() >= FNameWidth, 0);
  }
  FLastClicked = i;
  return false;
}

bool CFlatLevelsView::KeyPress(QKeyEvent* event) {
  const int current = List()->currentRow();
  switch (event->key()) {
    case Qt::Key_Left:
      if (CollapseSelected()) UpdateList();
      return true;
    case Qt::Key_Right:
      if (ExpandeSelected()) UpdateList();
      return true;
    case Qt::Key_Insert:
      // The new-item row is made current and scrolled to before Edit, which places the editor by
      // the row's visible rectangle.
      List()->setCurrentRow(FTree.Count());
      Bar()->SetOffset(List()->TopIndex());
      Edit(FTree.Count(), false, 0);
      return true;
    case Qt::Key_Delete:
      if (DeleteSelected()) UpdateList();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: Edit(current, false, 0); return true;
    default: break;
  }
  const QString t = event->text();
  if (t.size() != 1) return false;
  // Characters outside ASCII become 0 and are left to the list.
  const char c = char(t[0].unicode() < 128 ? t[0].unicode() : 0);
  // Plus and minus are taken before the general case, so they expand and collapse instead of
  // starting an edit.
  if (c == '+') {
    if (ExpandeSelected()) UpdateList();
    return true;
  }
  if (c == '-') {
    if (CollapseSelected()) UpdateList();
    return true;
  }
  if (c >= 32 && c < 127) {
    // The typed character replaces the old name in the editor. With no current row the index is -1
    // and Edit does nothing.
    Edit(current, false, c);
    return true;
  }
  return false;
}

void CFlatLevelsView::MouseMove(const QPoint& p) {
  CFlatSimpleList* list = List();
  if (FEditor->IsEdit()) return;
  const QModelIndex index = list->indexAt(p);
  const int i = index.isValid() ? index.row() : -1;
  if (i < 0 || i >= FTree.Count()) {
    HideHint(list);
    list->viewport()->setCursor(i == FTree.Count() && p.x() < FNameWidth ? Qt::IBeamCursor : Qt::ArrowCursor);
    return;
  }
  const CLevelItem& item = FTree.Item(i);
  const QRect r = list->visualRect(index);
  // Over the lines and the box there is neither text to edit nor a new hint to show.
  if (p.x() < item.Indent) {
    list->viewport()->setCursor(Qt::ArrowCursor);
    return;
  }
  std::string hint;
  QRect area;
  bool editable;
  if (p.x() < FNameWidth) {
    hint = FTree.OnNameHint ? FTree.OnNameHint(item.Data) : item.Name;
    editable = FTree.OnCanEditName && FTree.OnCanEditName(item.Level, item.Data);
    area = QRect(QPoint(item.Indent, r.top()), QPoint(FNameWidth - 1, r.bottom()));
  } else {
    hint = FTree.OnValueHint ? FTree.OnValueHint(item.Data) : item.Value;
    // A copy again: asking whether the value can be edited must not alter the stored one.
    std::string v = item.Value;
    editable = FTree.OnCanEditValue && FTree.OnCanEditValue(item.Data, v);
    area = QRect(QPoint(FNameWidth, r.top()), r.bottomRight());
  }
  list->viewport()->setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
  if (hint.empty()) {
    HideHint(list);
    return;
  }
  QPoint at = p;
  ConnectPoint(area, CConnectPos::cpLeftBottom, &at);
  // The point and the area are in viewport coordinates and are converted to those of the list,
  // which the hint is shown for.
  ShowHintInPoint(list, list->viewport()->mapTo(list, at), area.translated(list->viewport()->pos()),
                  QString::fromStdString(hint));
}

bool CFlatLevelsView::eventFilter(QObject* watched, QEvent* event) {
  CFlatSimpleList* list = List();
  // The event's type first: while the list is torn down its last events still come here, and
  // it no longer answers for its viewport then.
  const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove;
  if (mouse && watched == list->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      // The press still goes on to the base filter afterwards; the result of MouseDown is not
      // used.
      if (m->button() == Qt::LeftButton) MouseDown(m->position().toPoint());
    } else if (event->type() == QEvent::MouseMove) {
      MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
  } else if (watched == list && event->type() == QEvent::KeyPress) {
    // A key that KeyPress handled stops here, so the list does not also act on it.
    if (KeyPress(static_cast<QKeyEvent*>(event))) return true;
  }
  return CFlatSimpleListView::eventFilter(watched, event);
}

}  // namespace controls
