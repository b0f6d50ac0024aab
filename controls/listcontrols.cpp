/*
 * Moves, reorders, focuses and deletes the items of list boxes and the top-level rows of tree
 * widgets. In list boxes, moving, shifting and focusing branch on the selection mode: the selected
 * items in a multi-selection box, the current row otherwise, while DelItem goes by the current row
 * in both. Items change boxes as pointers, so ownership passes along with them. Shifting a tree
 * row leaves the row objects in place and swaps their texts.
 */
#include "controls/listcontrols.h"

#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>
#include <string>

#include "core/textforms.h"

using core::StringToName;

namespace controls {

namespace {

// ContiguousSelection and NoSelection count as single here, so such boxes are handled by their
// current row.
bool MultiSelect(const QListWidget* box) {
  const auto mode = box->selectionMode();
  return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
}

int FirstSelected(const QListWidget* box) {
  for (int i = 0; i < box->count(); ++i)
    if (box->item(i)->isSelected()) return i;
  return -1;
}

// The current row kept at its place, limited to the last item (none in an empty box).
void KeepCurrent(QListWidget* box, int index) {
  if (box->count() == 0) {
    box->setCurrentRow(-1);
    return;
  }
  box->setCurrentRow(std::min(index, box->count() - 1));
}

}  // namespace

void MoveSelItems(QListWidget* source, QListWidget* target) {
  if (MultiSelect(source)) {
    // Kept from before the loop, since it tells where the selection lands afterwards: with rows 1
    // and 3 of five selected, three items remain and the new row 1 (the old row 2) is selected.
    const int first = FirstSelected(source);
    if (first < 0) return;
    // Each take shifts the later rows up, so the search starts again from the top instead of
    // counting on.
    for (int i = FirstSelected(source); i >= 0; i = FirstSelected(source)) {
      QListWidgetItem* item = source->takeItem(i);
      item->setSelected(false);
      target->addItem(item);
    }
    if (source->count() > 0) {
      const int at = std::min(first, source->count() - 1);
      source->item(at)->setSelected(true);
      // NoUpdate moves the current row without touching the selection just made.
      source->setCurrentRow(at, QItemSelectionModel::NoUpdate);
    }
    return;
  }
  const int current = source->currentRow();
  if (current < 0) return;
  target->addItem(source->takeItem(current));
  KeepCurrent(source, current);
}

// Taking row 0 each time keeps the items' order. The two boxes must differ, or the count would
// never reach 0.
void MoveAllItems(QListWidget* source, QListWidget* target) {
  while (source->count() > 0) target->addItem(source->takeItem(0));
}

void UpItem(QListWidget* box) {
  if (!MultiSelect(box)) {
    const int i = box->currentRow();
    if (i <= 0) return;
    box->insertItem(i - 1, box->takeItem(i));
    box->setCurrentRow(i - 1);
    return;
  }
  // From the top down; a block of selected items at the top stays where it is.
  bool blocked = true;
  // With B and C selected in A, B, C: B goes to row 0, A slides to 1, then C goes from 2 to 1,
  // giving B, C, A. Row 0 is either blocked or unselected, so i - 1 never falls below 0.
  for (int i = 0; i < box->count(); ++i) {
    if (!box->item(i)->isSelected()) {
      blocked = false;
      continue;
    }
    if (blocked) continue;
    QListWidgetItem* item = box->takeItem(i);
    box->insertItem(i - 1, item);
    // The view drops an item's selection when it is taken out, so it is set again after the
    // insert.
    item->setSelected(true);
  }
}

void DownItem(QListWidget* box) {
  if (!MultiSelect(box)) {
    const int i = box->currentRow();
    if (i < 0 || i >= box->count() - 1) return;
    box->insertItem(i + 1, box->takeItem(i));
    box->setCurrentRow(i + 1);
    return;
  }
  bool blocked = true;
  // From the bottom up, because going down would meet each moved item again at i + 1 and carry it
  // to the end.
  for (int i = box->count() - 1; i >= 0; --i) {
    if (!box->item(i)->isSelected()) {
      blocked = false;
      continue;
    }
    if (blocked) continue;
    QListWidgetItem* item = box->takeItem(i);
    box->insertItem(i + 1, item);
    item->setSelected(true);
  }
}

void DelItem(QListWidget* box) {
  const int current = box->currentRow();
  if (current < 0) return;
  // takeItem hands the item to the caller, so it must be deleted here.
  delete box->takeItem(current);
  KeepCurrent(box, current);
}

void FocusItem(QListWidget* box, int index) {
  if (!MultiSelect(box)) {
    box->setCurrentRow(index);
    return;
  }
  for (int i = 0; i < box->count(); ++i) box->item(i)->setSelected(i == index);
}

void CompactItems(QListWidget* box, QListWidget* other, bool remove) {
  for (int i = 0; i < other->count();) {
    std::string name;
    StringToName(other->item(i)->text().toStdString(), name);
    // MatchFixedString compares the whole text, ignoring case. Only the first match is deleted, so
    // a name held twice in box loses one entry per matching item of other.
    const auto found = box->findItems(QString::fromStdString(name), Qt::MatchFixedString);
    if (!found.isEmpty()) {
      delete box->takeItem(box->row(found.first()));
    } else if (remove) {
      delete other->takeItem(i);
      // The next item has slid into row i, so i must not advance.
      continue;
    }
    ++i;
  }
}

// ---- list views ----

void ExchangeItems(QTreeWidget* view, int a, int b) {
  QTreeWidgetItem* ia = view->topLevelItem(a);
  QTreeWidgetItem* ib = view->topLevelItem(b);
  if (!ia || !ib || a == b) return;
  // The longer row sets the count; a column missing in the shorter one reads as empty text, so no
  // text is lost.
  const int columns = std::max(ia->columnCount(), ib->columnCount());
  for (int c = 0; c < columns; ++c) {
    const QString t = ia->text(c);
    ia->setText(c, ib->text(c));
    ib->setText(c, t);
  }
}

void FocusItem(QTreeWidget* view, int index) {
  if (index < 0) {
    view->setCurrentItem(nullptr);
    view->clearSelection();
    return;
  }
  if (QTreeWidgetItem* item = view->topLevelItem(index)) {
    view->setCurrentItem(item);
    item->setSelected(true);
  }
}

void UpItem(QTreeWidget* view) {
  // Gives -1 when there is no current item or it is a nested one, and nothing moves then.
  const int i = view->indexOfTopLevelItem(view->currentItem());
  if (i <= 0) return;
  ExchangeItems(view, i, i - 1);
  FocusItem(view, i - 1);
}

void DownItem(QTreeWidget* view) {
  const int i = view->indexOfTopLevelItem(view->currentItem());
  if (i < 0 || i >= view->topLevelItemCount() - 1) return;
  ExchangeItems(view, i, i + 1);
  FocusItem(view, i + 1);
}

void DelItem(QTreeWidget* view) {
  const int i = view->indexOfTopLevelItem(view->currentItem());
  if (i < 0) return;
  delete view->takeTopLevelItem(i);
  FocusItem(view, view->topLevelItemCount() == 0 ? -1 : std::min(i, view->topLevelItemCount() - 1));
}

}  // namespace controls
