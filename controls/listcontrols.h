// The same small set of list operations for every dialog's list boxes and list views: move
// the selected items to the other list, move all, up, down, delete, focus, compact.
// A list box's "current item" is its current row in a single-selection box; a box that
// allows several selected items works on its selected items.
#pragma once

class QListWidget;
class QTreeWidget;

namespace controls {

void MoveSelItems(QListWidget* source, QListWidget* target);
void MoveAllItems(QListWidget* source, QListWidget* target);
void UpItem(QListWidget* box);
void DownItem(QListWidget* box);
void DelItem(QListWidget* box);
void FocusItem(QListWidget* box, int index);
// Each item of other, by its name (the text before " \""), is looked for in box and deleted
// there; one not found is deleted from other when remove is set.
void CompactItems(QListWidget* box, QListWidget* other, bool remove);

// List views: items with a caption and sub-item texts (the columns).
void ExchangeItems(QTreeWidget* view, int a, int b);
void FocusItem(QTreeWidget* view, int index);
void UpItem(QTreeWidget* view);
void DownItem(QTreeWidget* view);
void DelItem(QTreeWidget* view);

}  // namespace controls
