/*
 * Extends QTreeWidget with node counting and lookup, ordered levels, a mode that keeps one branch
 * open, and change reports, then hosts it in a scrolled control. Row, expand, collapse and rename
 * events end in DoChange, which first sorts the parents noted as out of order and then reports the
 * open count and the top index through callbacks. The view uses those callbacks to keep its outer
 * bar in step, and ScrollTo carries the bar's movement back. FSorting silences these reactions
 * while nodes are taken out and put back, and FUpdating holds reports during a batch. Nodes should
 * go through DeleteNode, which gives the notice and clears FBolded.
 */
#include "controls/trees.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <vector>

#include "controls/drawsupport.h"
#include "controls/flatinit.h"
#include "core/stringlist.h"

using core::CallEvent;
using core::CStrings;

namespace controls {

// ---- CFlatTree ----

CFlatTree::CFlatTree(QWidget* owner) : QTreeWidget(owner) {
  AssignNameIfNeed(this);
  setHeaderHidden(true);
  setColumnCount(1);
  // The frame is ours: two pixels, flat while idle, sunken while hot or focused.
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(2, 2, 2, 2);
  // The outer scroll bar of the view follows the tree; the tree scrolls by whole lines.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setUniformRowHeights(true);
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expanded(item); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this] { DoChange(); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ItemChanged(item); });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    // The FSorting test matters because a sort restores the current item with setCurrentItem,
    // which must not open a branch that was collapsed.
    if (FHotTrack && current && current->childCount() > 0 && !FSorting) current->setExpanded(true);
  });
  // Insertion only notes the parent; DoChange does the sorting, at once or at the end of a batch.
  // An invalid parent index means the top level, for which itemFromIndex gives null. Rows put back
  // by a sort are not noted, or each sort would ask for another.
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
    if (FSortType && !FSorting) {
      if (QTreeWidgetItem* p = itemFromIndex(parent))
        FUnsorted.push_back(p);
      else
        FSortTop = true;
    }
    DoChange();
  });
  connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { DoChange(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    // Scrolling reports only a real change of the top node, while DoChange reports the top every
    // time.
    int top = OpenIndexOf(TopItem());
    if (top != FLastTop) {
      FLastTop = top;
      if (OnTopItemChanged) OnTopItemChanged(top);
    }
  });
  RegisterFlatControl(this, [this](const QPoint& p) { return MouseInside(p); });
}

// Nodes still in the tree get no OnBeforeDelete notice here, since that comes only from
// DeleteNode.
CFlatTree::~CFlatTree() {
  UnregisterFlatControl(this);
  OnBeforeDelete = nullptr;
  OnOpenCountChanged = nullptr;
  OnTopItemChanged = nullptr;
  FBolded = nullptr;
}

// Gives null for a null node, for an item that is not a CFlatTreeNode and for a node without a
// record. The record stays owned by the node, so the pointer must not outlive it.
CNodeData* CFlatTree::DataOf(const QTreeWidgetItem* node) {
  auto* n = dynamic_cast<const CFlatTreeNode*>(node);
  return n ? n->Data.get() : nullptr;
}

CFlatTreeNode* CFlatTree::AddChild(QTreeWidgetItem* parent, const QString& caption) {
  auto* node = new CFlatTreeNode(QStringList{caption});
  // Shown must match the caption from the start, or the first change of font or other item data
  // would look like a caption edit to ItemChanged.
  node->Shown = caption;
  if (parent)
    parent->addChild(node);
  else
    addTopLevelItem(node);
  return node;
}

QTreeWidgetItem* CFlatTree::TopItem() const { return itemAt(QPoint(0, 0)); }

// Counts whole rows only: a viewport 100 pixels high with rows of 18 gives 5. With no row to
// measure, the font height plus 2 stands in, which also keeps the divisor above zero.
int CFlatTree::GetVisibleCount() const {
  int h = topLevelItemCount() ? rowHeight(indexFromItem(topLevelItem(0))) : 0;
  if (h <= 0) h = fontMetrics().height() + 2;
  return std::max(0, viewport()->height() / h);
}

int CFlatTree::GetOpenCount() const {
  int n = 0;
  for (QTreeWidgetItem* i = topLevelItemCount() ? topLevelItem(0) : nullptr; i; i = itemBelow(i)) ++n;
  return n;
}

// The inverse of OpenIndexOf: 0 is the first top-level node, and an index past the end runs off
// the chain and gives null. Each call walks from the top, so a loop over all indexes costs
// quadratic time.
QTreeWidgetItem* CFlatTree::GetOpenItem(int index) const {
  if (index < 0) return nullptr;
  QTreeWidgetItem* i = topLevelItemCount() ? topLevelItem(0) : nullptr;
  for (; i && index > 0; --index) i = itemBelow(i);
  return i;
}

int CFlatTree::OpenIndexOf(const QTreeWidgetItem* node) const {
  // A node under a collapsed ancestor is not on the open chain, so the parents are checked first
  // and the walk is spared.
  if (!node) return -1;
  for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
    if (!p->isExpanded()) return -1;
  int n = 0;
  for (QTreeWidgetItem* i = topLevelItemCount() ? topLevelItem(0) : nullptr; i; i = itemBelow(i), ++n)
    if (i == node) return n;
  return -1;
}

// Position in the flat walk, collapsed branches included. The node is only compared by address and
// never read, which SortPending relies on when it asks about parents that may be gone.
int CFlatTree::IndexOf(const QTreeWidgetItem* node) const {
  if (!node) return -1;
  int n = 0;
  for (QTreeWidgetItemIterator it(const_cast<CFlatTree*>(this)); *it; ++it, ++n)
    if (*it == node) return n;
  return -1;
}

int CFlatTree::LevelOf(const QTreeWidgetItem* node) {
  if (!node) return -1;
  int level = 0;
  for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++level;
  return level;
}

QTreeWidgetItem* CFlatTree::GetNode(int index) const {
  if (index < 0) return nullptr;
  for (QTreeWidgetItemIterator it(const_cast<CFlatTree*>(this)); *it; ++it)
    if (index-- == 0) return *it;
  return nullptr;
}

int CFlatTree::NodeCount() const {
  int n = 0;
  for (QTreeWidgetItemIterator it(const_cast<CFlatTree*>(this)); *it; ++it) ++n;
  return n;
}

// The level is written only on a match and may be null; after a failed search the caller's
// variable keeps its old value.
QTreeWidgetItem* CFlatTree::Find(const QString& text, unsigned* level) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->text(0) == text) {
      if (level) *level = 0;
      return topLevelItem(i);
    }
  return nullptr;
}

QTreeWidgetItem* CFlatTree::Find(const QString& text, unsigned level) const {
  unsigned found = 0;
  // The search covers only the top level, so a request for any deeper level finds nothing.
  return level == 0 ? Find(text, &found) : nullptr;
}

// Compares record addresses, not contents. A null argument matches the first node that has no
// record.
QTreeWidgetItem* CFlatTree::Find(const void* data) const {
  for (QTreeWidgetItemIterator it(const_cast<CFlatTree*>(this)); *it; ++it)
    if (DataOf(*it) == data) return *it;
  return nullptr;
}

// Counts all descendants, not just direct children: a node with two children, one of which has
// three leaves, gives (1 + 3) + (1 + 0) = 5.
int CFlatTree::GetChildrenCount(const QTreeWidgetItem* node) {
  if (!node) return 0;
  int n = 0;
  for (int i = 0; i < node->childCount(); ++i) n += 1 + GetChildrenCount(node->child(i));
  return n;
}

// Runs before anything is freed, so listeners still see each node in place with its caption and
// record. Children are announced before their parent.
void CFlatTree::DoBeforeDelete(QTreeWidgetItem* node) {
  for (int i = 0; i < node->childCount(); ++i) DoBeforeDelete(node->child(i));
  if (OnBeforeDelete) OnBeforeDelete(this, node);
  CallEvent(OnBeforeDeleteRef, static_cast<QObject*>(this), QString(node->text(0)));
}

void CFlatTree::DeleteNode(QTreeWidgetItem* node) {
  if (!node) return;
  if (OnBeforeDelete || OnBeforeDeleteRef.IsAssigned()) DoBeforeDelete(node);
  // Deleting a node frees its whole subtree, so the bold node is lost when it is the node itself
  // or lies anywhere below it. Walking up from FBolded finds both cases and avoids a dangling
  // pointer.
  for (QTreeWidgetItem* p = FBolded; p; p = p->parent())
    if (p == node) {
      FBolded = nullptr;
      break;
    }
  delete node;
}

void CFlatTree::DeleteChildren(QTreeWidgetItem* node) {
  if (!node) return;
  while (node->childCount() > 0) DeleteNode(node->child(0));
}

// Callers set FSorting and save the expanded states first, because putting the nodes back raises
// rowsInserted and drops those states. Only one level is ordered; the subtrees move along with
// their nodes.
void CFlatTree::SortChildren(QTreeWidgetItem* node) {
  // Ordered while still in place, so the comparison sees each node's parent.
  QTreeWidgetItem* parent = node ? node : invisibleRootItem();
  QList<QTreeWidgetItem*> children;
  for (int i = 0; i < parent->childCount(); ++i) children.append(parent->child(i));
  auto less = [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    if (OnCompare) return OnCompare(a, b) < 0;
    return CStrings::CompareIC(a->text(0).toStdString(), b->text(0).toStdString()) < 0;
  };
  // The stable sort keeps nodes that compare equal in their present order, so repeated sorts do
  // not shuffle captions that differ only in case.
  std::stable_sort(children.begin(), children.end(), less);
  // A level already in order is left alone, which spares the removal and insertion and the row
  // signals they raise.
  bool same = true;
  for (int i = 0; i < children.size() && same; ++i) same = children[i] == parent->child(i);
  if (same) return;
  if (node) {
    node->takeChildren();
    node->addChildren(children);
  } else {
    while (topLevelItemCount() > 0) takeTopLevelItem(0);
    addTopLevelItems(children);
  }
}

namespace {
// Taking nodes out and putting them back loses their expanded state; it is kept here.
void SaveExpanded(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& expanded) {
  // Collects descendants only, not the node itself. The pointers stay good through a sort, which
  // moves nodes without freeing them.
  for (int i = 0; i < node->childCount(); ++i) {
    if (node->child(i)->isExpanded()) expanded.push_back(node->child(i));
    SaveExpanded(node->child(i), expanded);
  }
}
}  // namespace

void CFlatTree::SortNode(QTreeWidgetItem* node) {
  QTreeWidgetItem* root = node ? node : invisibleRootItem();
  std::vector<QTreeWidgetItem*> expanded;
  SaveExpanded(root, expanded);
  QTreeWidgetItem* current = currentItem();
  // Without this flag, restoring the expanded nodes under hot tracking would make Expanded close
  // their siblings, and each step would send a report.
  FSorting = true;
  std::function<void(QTreeWidgetItem*)> sortDeep = [&](QTreeWidgetItem* n) {
    for (int i = 0; i < n->childCount(); ++i) sortDeep(n->child(i));
    SortChildren(n == invisibleRootItem() ? nullptr : n);
  };
  sortDeep(root);
  for (QTreeWidgetItem* n : expanded) n->setExpanded(true);
  // Taking nodes out can change the current item, so it is set again while FSorting still holds
  // back the expansion by hot tracking.
  if (current) setCurrentItem(current);
  // Must be cleared before DoChange, which returns at once while it is set.
  FSorting = false;
  DoChange();
}

// Builds the path from the node upwards: for c under b under a, root a gives "b\c" and a null root
// gives "a\b\c". A root that is not an ancestor also gives the full path, and the node itself as
// root gives an empty one.
std::string CFlatTree::GetPath(const QTreeWidgetItem* node, const QTreeWidgetItem* root) {
  std::string path;
  for (const QTreeWidgetItem* n = node; n && n != root; n = n->parent())
    path = path.empty() ? n->text(0).toStdString() : n->text(0).toStdString() + "\\" + path;
  return path;
}

// Null just removes the bold. The font changes raise itemChanged too, but ItemChanged drops them
// because the caption still equals Shown.
void CFlatTree::SetBolded(QTreeWidgetItem* node) {
  if (node == FBolded) return;
  if (FBolded) {
    QFont f = FBolded->font(0);
    f.setBold(false);
    FBolded->setFont(0, f);
  }
  FBolded = node;
  if (FBolded) {
    QFont f = FBolded->font(0);
    f.setBold(true);
    FBolded->setFont(0, f);
  }
}

// Branches already open stay open when this is turned on; siblings are closed at the next
// expansion.
void CFlatTree::SetHotTrack(bool on) {
  if (on == FHotTrack) return;
  FHotTrack = on;
  // Hot tracking underlines nothing here: the row under the mouse is highlighted, and
  // opening one branch closes the others (Expanded).
  setAutoExpandDelay(-1);
  viewport()->setAttribute(Qt::WA_Hover, on);
}

void CFlatTree::Expanded(QTreeWidgetItem* item) {
  // Closing a sibling raises itemCollapsed and so reports through DoChange on its own, before the
  // final report below. While a sort restores several open siblings, the rule is suspended.
  if (FHotTrack && !FSorting) {
    QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
    for (int i = 0; i < parent->childCount(); ++i)
      if (QTreeWidgetItem* sibling = parent->child(i); sibling != item && sibling->isExpanded())
        sibling->setExpanded(false);
  }
  DoChange();
}

void CFlatTree::SetHideSelection(bool on) {
  FHideSelection = on;
  ApplySelectionLook();
}

// A hidden selection is drawn in the colours of the other rows.
void CFlatTree::ApplySelectionLook() {
  const bool hide = FHideSelection && !IsFocused();
  // The palette may be saved only on the change from shown to hidden. Saving it again while hidden
  // would store the altered colours as the real ones.
  if (hide == FSelectionHidden) return;
  FSelectionHidden = hide;
  if (hide) {
    FShownPalette = palette();
    QPalette p = FShownPalette;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
      p.setBrush(g, QPalette::Highlight, p.brush(g, QPalette::Base));
      p.setBrush(g, QPalette::HighlightedText, p.brush(g, QPalette::Text));
    }
    setPalette(p);
  } else {
    setPalette(FShownPalette);
  }
  viewport()->update();
}

void CFlatTree::SetShowLines(bool on) {
  if (on == FShowLines) return;
  FShowLines = on;
  viewport()->update();
}

void CFlatTree::SetSortType(bool sorted) {
  if (sorted == FSortType) return;
  FSortType = sorted;
  // Sorting the whole tree covers all noted parents, so the notes are dropped. Turning sorting off
  // leaves the nodes in their present order.
  FUnsorted.clear();
  FSortTop = false;
  if (sorted) SortNode(nullptr);
}

void CFlatTree::SortPending() {
  if (!FSortType || FSorting || (FUnsorted.empty() && !FSortTop)) return;
  std::vector<QTreeWidgetItem*> parents;
  // The notes are taken over and reset before sorting, so the list starts empty for later
  // insertions.
  parents.swap(FUnsorted);
  const bool top = FSortTop;
  FSortTop = false;
  QTreeWidgetItem* current = currentItem();
  FSorting = true;
  // A parent may itself have moved or gone since it was noted: only nodes still in the
  // tree are sorted.
  std::sort(parents.begin(), parents.end());
  // A parent is noted once per inserted or renamed child, so a batch leaves many repeats; sorting
  // by address puts them side by side for removal.
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (QTreeWidgetItem* p : parents)
    if (IndexOf(p) >= 0) {
      std::vector<QTreeWidgetItem*> expanded;
      SaveExpanded(p, expanded);
      SortChildren(p);
      for (QTreeWidgetItem* n : expanded) n->setExpanded(true);
    }
  if (top) {
    std::vector<QTreeWidgetItem*> expanded;
    SaveExpanded(invisibleRootItem(), expanded);
    SortChildren(nullptr);
    for (QTreeWidgetItem* n : expanded) n->setExpanded(true);
  }
  if (current) setCurrentItem(current);
  // No DoChange follows here, unlike in SortNode, because DoChange is the caller and goes on to
  // report.
  FSorting = false;
}

void CFlatTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  QTreeWidget::drawBranches(painter, rect, index);
  const int indent = indentation();
  QTreeWidgetItem* item = itemFromIndex(index);
  if (!FShowLines || indent <= 0 || !item || rect.width() < indent) return;
  const auto hasNext = [this](const QTreeWidgetItem* n) {
    const QTreeWidgetItem* parent = n->parent() ? n->parent() : invisibleRootItem();
    return parent->indexOfChild(const_cast<QTreeWidgetItem*>(n)) < parent->childCount() - 1;
  };
  painter->save();
  QPen pen(palette().color(QPalette::Mid));
  pen.setStyle(Qt::DotLine);
  painter->setPen(pen);
  // The node's own column is the last one: a line from above to its middle (on to the
  // next sibling when there is one) and across to the node; each column further left
  // carries on the line of the ancestor at that level when it has a next sibling.
  int column = rect.right() + 1 - indent;
  const int middle = rect.center().y();
  int x = column + indent / 2;
  painter->drawLine(x, rect.top(), x, hasNext(item) ? rect.bottom() : middle);
  painter->drawLine(x, middle, column + indent - 2, middle);
  for (const QTreeWidgetItem* a = item->parent(); a && (column -= indent) >= rect.left(); a = a->parent()) {
    x = column + indent / 2;
    if (hasNext(a)) painter->drawLine(x, rect.top(), x, rect.bottom());
  }
  painter->restore();
}

// While a caption is edited the focus is in the editor, not in the tree, so editing counts as
// focus to keep the frame and the selection as they were.
bool CFlatTree::IsFocused() const { return hasFocus() || (state() == QAbstractItemView::EditingState); }

void CFlatTree::BeginUpdate() {
  if (FUpdating++ == 0) setUpdatesEnabled(false);
}

void CFlatTree::EndUpdate() {
  // Calls nest, and only the last one repaints, sorts the parents gathered meanwhile and reports
  // once. A surplus EndUpdate is ignored, so the counter cannot go negative.
  if (FUpdating > 0 && --FUpdating == 0) {
    setUpdatesEnabled(true);
    DoChange();
  }
}

void CFlatTree::DoChange() {
  if (FSorting || FUpdating > 0) return;
  // Sorting comes first because it can put another node at the top.
  SortPending();
  if (OnOpenCountChanged) OnOpenCountChanged(GetOpenCount());
  int top = OpenIndexOf(TopItem());
  // Stored before the callback, so that a scroll made from inside it is compared with the new top.
  FLastTop = top;
  if (OnTopItemChanged) OnTopItemChanged(top);
}

void CFlatTree::ItemChanged(QTreeWidgetItem* item) {
  auto* node = dynamic_cast<CFlatTreeNode*>(item);
  // itemChanged also comes for fonts and other item data; only a caption that differs from Shown
  // is an edit. Renaming "a" to "b" leaves Previous "a" and Shown "b".
  if (!node || node->text(0) == node->Shown) return;
  node->Previous = node->Shown;
  node->Shown = node->text(0);
  // The new caption may belong elsewhere, so the level is sorted before the listeners are told.
  // Within a batch the move waits for EndUpdate.
  if (FSortType && !FSorting) {
    if (node->parent())
      FUnsorted.push_back(node->parent());
    else
      FSortTop = true;
    DoChange();
  }
  if (OnChangedText) OnChangedText(this, node);
  CallEvent(OnChangedTextRef, static_cast<QObject*>(this), QString(node->text(0)));
}

bool CFlatTree::event(QEvent* e) {
  if (e->type() == QEvent::Paint) {
    // The scroll area's own paint is the frame; the viewport paints the nodes.
    FHot.PaintFrame(this, IsFocused());
    return true;
  }
  return QTreeWidget::event(e);
}

bool CFlatTree::MouseInside(const QPoint& screenPoint) { return FHot.MouseInside(this, screenPoint); }

void CFlatTree::mouseMoveEvent(QMouseEvent* e) {
  FHot.MouseMoved(this);
  QTreeWidget::mouseMoveEvent(e);
}

void CFlatTree::mousePressEvent(QMouseEvent* e) {
  // The node becomes current before the base class handles the press; a right click on empty space
  // leaves the current node alone.
  if (e->button() == Qt::RightButton && RightClickSelect)
    if (QTreeWidgetItem* node = itemAt(e->position().toPoint())) setCurrentItem(node);
  QTreeWidget::mousePressEvent(e);
}

void CFlatTree::wheelEvent(QWheelEvent* e) {
  // With every open node in sight there is nothing to scroll.
  if (GetVisibleCount() >= GetOpenCount()) {
    // Accepting the event keeps it from passing on to a parent widget, which might scroll instead.
    e->accept();
    return;
  }
  QTreeWidget::wheelEvent(e);
}

void CFlatTree::resizeEvent(QResizeEvent* e) {
  QTreeWidget::resizeEvent(e);
  // The number of lines in sight changed: the outer bar's page follows.
  DoChange();
}

void CFlatTree::focusInEvent(QFocusEvent* e) {
  QTreeWidget::focusInEvent(e);
  ApplySelectionLook();
  update();
}

void CFlatTree::focusOutEvent(QFocusEvent* e) {
  QTreeWidget::focusOutEvent(e);
  ApplySelectionLook();
  update();
}

// ---- CFlatTreeView ----

CFlatTreeView::CFlatTreeView(QWidget* owner) : CScrolledControl(owner) {
  FTree = new CFlatTree(this);
  // The inner tree is part of the view, not a component of its own in a stream.
  FTree->setObjectName(QString());
  SetInner(FTree);
  FTree->OnOpenCountChanged = [this](int count) {
    // A page is at least one line, even when the viewport is too low for a whole row.
    Bar()->SetPageSize(std::max(1, GetPageSize()));
    DoOpenCountChanged(count);
  };
  FTree->OnTopItemChanged = [this](int top) {
    // The index is -1 when no node is at the top, as in an empty tree, and that is not passed on
    // as a position.
    if (top >= 0) DoTopItemChanged(top);
  };
  FTree->setItemsExpandable(false);
  FTree->setRootIsDecorated(false);
  setFocusPolicy(Qt::StrongFocus);
}

int CFlatTreeView::GetPageSize() const { return FTree->GetVisibleCount(); }

void CFlatTreeView::SetReadOnly(bool on) {
  FReadOnly = on;
  FTree->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                            : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

// The offset counts open nodes, not pixels, because the tree scrolls per item: 3 puts the fourth
// open node at the top, as far as the bar's range allows.
void CFlatTreeView::ScrollTo(int offset) {
  if (FTree->verticalScrollBar()->value() != offset) FTree->verticalScrollBar()->setValue(offset);
}

void CFlatTreeView::resizeEvent(QResizeEvent* event) {
  CScrolledControl::resizeEvent(event);
  Bar()->SetPageSize(std::max(1, GetPageSize()));
  FTree->DoChange();
}

}  // namespace controls
