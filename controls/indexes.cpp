/*
 * Keeps a list of captions and a tree widget in step. A change to the list is bracketed by
 * DoChanging, which takes a snapshot, and DoChange, which compares against it and raises
 * FIndexChanged; the derived classes then rebuild their tree from the list. A rebuild runs between
 * BeginUpdate and EndUpdate and feeds caption and level pairs through BeginAppendTree, AddNode and
 * EndAppendTree, in that order. Reading the list goes the other way where MakeIndex refills it
 * from the tree. The view is made on first need, so selection and bolding asked for earlier wait
 * until Loaded. User actions (clicks, keys, popup, drops) are checked against attribute bits
 * before the folder tree changes.
 */
#include "controls/indexes.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "controls/flatinit.h"
#include "controls/menus.h"
#include "core/components/language.h"
#include "core/listsupport.h"
#include "core/textforms.h"
#include "core/treelist.h"

using core::CallEvent;
using core::CBaseDir;
using core::CompareStrings;
using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::CTreeList;
using core::CUpdateGuard;
using core::ExpandFileName;
using core::faArchive;
using core::faNormal;
using core::faReadOnly;
using core::GetAbsolutePath;
using core::GetFileName;
using core::GetFilePath;
using core::IsFileExists;
using core::IsLoading;
using core::MakeFileList;
using core::StringToIndexFile;

namespace controls {

using gui::CAlign;

namespace {

// A node without data counts as having no attribute bits, so every right tested on it is refused.
uint32_t AttrsOf(const QTreeWidgetItem* node) {
  const CNodeData* d = CFlatTree::DataOf(node);
  return d ? d->Attributes : 0;
}

std::string ItemOf(const QTreeWidgetItem* node) {
  const CNodeData* d = CFlatTree::DataOf(node);
  return d ? d->Item : std::string();
}

std::string Caption(const QTreeWidgetItem* node) { return node->text(0).toStdString(); }

// Node images are kept as indexes; the icon shown is the open picture (odd index) while a
// node with children is expanded.
constexpr int ImageRole = Qt::UserRole + 1;

bool IsBracketed(const std::string& s) { return s.size() >= 2 && s.front() == '<' && s.back() == '>'; }

}  // namespace

// The result is decided by the first rule that tells the two apart. The priority bit is tested
// apart from the top byte because zero is a valid priority value: a node with the bit and a zero
// top byte sorts ahead of one without the bit.
int CompareTreeItems(uint32_t attrs1, const std::string& caption1, uint32_t attrs2, const std::string& caption2) {
  const bool folder1 = attrs1 & naFolder, folder2 = attrs2 & naFolder;
  if (folder1 != folder2) return folder1 ? -1 : 1;
  const bool prio1 = attrs1 & naPriority, prio2 = attrs2 & naPriority;
  if (prio1 != prio2) return prio1 ? -1 : 1;
  if (prio1) {
    // The top byte is read only when both nodes have the bit. For example 0x01000800 gives 1 and
    // 0x02000800 gives 2, so the first sorts first whatever the captions are.
    const uint32_t p1 = attrs1 >> 24, p2 = attrs2 >> 24;
    if (p1 != p2) return p1 < p2 ? -1 : 1;
  }
  return CStrings::CompareIC(caption1, caption2);
}

// Trailing blanks go before the leading ones are counted, so a caption of blanks alone ends up
// empty and the line is refused. Tabs are trimmed at the end but do not count as indentation in
// front. On false, level and file have still been overwritten.
bool ParseIndexLine(const std::string& line, std::string& caption, int& level, std::string& file) {
  file.clear();
  caption = StringToIndexFile(line, file);
  while (!caption.empty() && (caption.back() == ' ' || caption.back() == '\t')) caption.pop_back();
  size_t blanks = 0;
  while (blanks < caption.size() && caption[blanks] == ' ') ++blanks;
  caption.erase(0, blanks);
  // Four blanks give level 2. An odd blank is dropped by the division, so three blanks give level
  // 1.
  level = int(blanks / 2);
  return !caption.empty();
}

// Siblings may always be dropped on an accepting target. Otherwise the walk climbs from the
// source's parent and stops as soon as an ancestor is found on the target's unbroken chain of
// accepting nodes. Each ancestor left behind on the way must carry naDragOut. Example: a source in
// A/X and target A/Y need naDragOut on X and naAcceptDrop on both Y and A.
bool CanDropNode(const QTreeWidgetItem* source, const QTreeWidgetItem* target) {
  if (!source || !target || !(AttrsOf(target) & naAcceptDrop)) return false;
  if (source->parent() == target->parent()) return true;
  // The top of the target's chain of drop-accepting nodes; null when it reaches the top level.
  auto reaches = [target](const QTreeWidgetItem* ancestor) {
    // The ancestor itself must accept drops too, since the bit is tested before the comparison.
    for (const QTreeWidgetItem* t = target; t && (AttrsOf(t) & naAcceptDrop); t = t->parent())
      if (t == ancestor) return true;
    return false;
  };
  for (const QTreeWidgetItem* a = source->parent();;) {
    // The source has been carried out to the top level, so the target's whole chain up to the top
    // must accept drops.
    if (!a) {
      const QTreeWidgetItem* t = target;
      while (t && (AttrsOf(t) & naAcceptDrop)) t = t->parent();
      return t == nullptr;
    }
    if (reaches(a)) return true;
    if (!(AttrsOf(a) & naDragOut)) return false;
    a = a->parent();
  }
}

// ---- CTreeIndex ----

CTreeIndex::CTreeIndex(QWidget* owner) : CTransparentControl(owner) {
  // Virtual calls do not reach a derived class from a base constructor, so this always makes the
  // plain string list. A class that needs another list type must replace FIndex in its own
  // constructor.
  FIndex = CTreeIndex::CreateIndex();
  AttachIndex();
}

CTreeIndex::~CTreeIndex() {
  core::UnRegisterTexts(this);
  DetachIndex();
  // The view goes first, while this control is whole: its last signals reach nothing here.
  if (FView) {
    CFlatTree* tree = FView->Tree();
    // Both the signal connections and the callbacks below lead into this control, so both kinds
    // have to be cut before the view is deleted.
    tree->disconnect(this);
    tree->OnBeforeDelete = nullptr;
    tree->OnChangedText = nullptr;
    tree->OnCompare = nullptr;
    // FView is null before the delete runs, so Tree() answers null to events that arrive while the
    // view is being torn down.
    delete std::exchange(FView, nullptr);
  }
}

std::unique_ptr<CStrings> CTreeIndex::CreateIndex() { return std::make_unique<CStringList>(); }

// Both handlers are needed as a pair: the first records the content to compare with, the second
// does the comparing. Whoever replaces FIndex must attach again, because the handlers belong to
// the list object.
void CTreeIndex::AttachIndex() {
  FIndex->OnChanging = [this](CStrings& s) { DoChanging(&s); };
  FIndex->OnChange = [this](CStrings& s) { DoChange(&s); };
}

void CTreeIndex::DetachIndex() {
  FIndex->OnChanging = nullptr;
  FIndex->OnChange = nullptr;
}

// The list is detached while MakeIndex refills it. DoChanging calls this method itself, so with
// the handlers in place a refill could come back here and would also look like a change made by
// the user of the list. The control keeps ownership of the list returned.
CStrings* CTreeIndex::GetIndex() {
  DetachIndex();
  MakeIndex();
  AttachIndex();
  return FIndex.get();
}

// Takes the content, not the object: the caller keeps its own list. Null and the control's own
// list are ignored, the latter because assigning a list to itself would have nothing to copy.
void CTreeIndex::SetIndex(CStrings* lines) {
  if (lines && lines != FIndex.get()) FIndex->Assign(*lines);
}

// Brackets the muted Clear with one DoChanging and one DoChange by hand. The first refreshes the
// list from the tree and saves it, so the second sees a difference exactly when there was
// something to remove.
void CTreeIndex::Empty() {
  DoChanging(FIndex.get());
  DetachIndex();
  FIndex->Clear();
  AttachIndex();
  DoChange(FIndex.get());
}

void CTreeIndex::DoChanging(CStrings* sender) {
  if (IsLoading(this) || sender != FIndex.get()) return;
  // Goes through GetIndex rather than FIndex so that the snapshot also holds what was edited
  // directly in the tree since the list was last filled.
  FCompare.Assign(*GetIndex());
}

// Only raises FIndexChanged; the derived class is expected to act on it and lower it again. Any
// change outside loading, even one without effect on the content, makes sure that the view exists.
void CTreeIndex::DoChange(CStrings* sender) {
  if (IsLoading(this)) return;
  if (sender == FIndex.get() && CompareStrings(*FIndex, FCompare) != 0) FIndexChanged = true;
  if (!FView) CreateTreeView();
}

// Overrides call this first and then adjust the view, which is why read-only is set here and can
// be lifted later. The event filter goes on the viewport because drag events are delivered there
// and not to the tree widget itself.
void CTreeIndex::CreateTreeView() {
  FView = new CFlatTreeView(this);
  // Made by the index itself, so never streamed with it.
  FView->setObjectName(QString());
  FView->SetAlign(CAlign::alClient);
  FView->SetReadOnly(true);
  FView->SetHideSelection(false);
  FView->SetShowButtons(true);
  FView->SetShowLines(true);
  FView->SetShowRoot(true);
  FView->SetRightClickSelect(true);
  CFlatTree* tree = FView->Tree();
  connect(tree, &QTreeWidget::currentItemChanged, this, [this] { DoSelectionChanged(); });
  connect(tree, &QTreeWidget::itemClicked, this, [this] { DoClick(false); });
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { DoClick(true); });
  // Opening or closing a node changes whether its odd picture applies, so the icons are worked out
  // again; with no pictures set there is nothing to show.
  auto refreshImage = [this](QTreeWidgetItem* node) {
    if (!FStates.empty()) ApplyImages();
    (void)node;
  };
  connect(tree, &QTreeWidget::itemExpanded, this, refreshImage);
  connect(tree, &QTreeWidget::itemCollapsed, this, refreshImage);
  tree->setDragEnabled(true);
  tree->setAcceptDrops(true);
  tree->viewport()->setAcceptDrops(true);
  tree->setDragDropMode(QAbstractItemView::DragDrop);
  // After a drag that ends as a move the item view removes the dragged rows by itself. Copy as the
  // default leaves the rows to MoveNode.
  tree->setDefaultDropAction(Qt::CopyAction);
  tree->viewport()->installEventFilter(this);
  FView->SetLoaded(true);
  FView->show();
  ApplyImages();
}

void CTreeIndex::ApplyImages() {
  CFlatTree* tree = Tree();
  if (!tree) return;
  for (int i = 0, n = tree->NodeCount(); i < n; ++i) {
    QTreeWidgetItem* node = tree->GetNode(i);
    QVariant v = node->data(0, ImageRole);
    // A node that was never given a picture index keeps whatever icon it has.
    if (!v.isValid()) continue;
    int image = v.toInt();
    // Pictures come in pairs, closed on the even index and open on the odd one. With index 4, an
    // expanded node with children shows 5 and any other node shows 4; a stored 5 also falls back
    // to 4 when closed.
    image = (node->isExpanded() && node->childCount() > 0) ? (image | 1) : (image & ~1);
    node->setIcon(0, image >= 0 && image < int(FStates.size()) ? FStates[size_t(image)] : QIcon());
  }
}

void CTreeIndex::SetStates(const std::vector<QIcon>& images) {
  FStates = images;
  ApplyImages();
}

// The index is remembered even when no node can be selected yet, and SelectCurrent applies it
// after a later rebuild.
void CTreeIndex::SetCurrent(int i) {
  if (i == FCurrent) return;
  FCurrent = i;
  SelectCurrent();
}

void CTreeIndex::SelectCurrent() {
  CFlatTree* tree = Tree();
  // An index past the last node leaves the selection as it is, while a negative one clears it.
  if (!tree || FCurrent >= tree->NodeCount()) return;
  if (FCurrent < 0)
    tree->setCurrentItem(nullptr);
  else
    tree->setCurrentItem(tree->GetNode(FCurrent));
}

// Compares exactly, case included, and returns the first match in tree order. An empty item
// matches the first node that carries none.
QTreeWidgetItem* CTreeIndex::FindByItem(const std::string& item) const {
  CFlatTree* tree = Tree();
  if (!tree) return nullptr;
  for (int i = 0, n = tree->NodeCount(); i < n; ++i)
    if (ItemOf(tree->GetNode(i)) == item) return tree->GetNode(i);
  return nullptr;
}

bool CTreeIndex::SelectItem(const std::string& item) {
  CFlatTree* tree = Tree();
  // Without a tree the wish is stored and true is returned unchecked; Loaded tries it once the
  // nodes exist.
  if (!tree) {
    FPendingSelected = item;
    return true;
  }
  if (tree->currentItem() && ItemOf(tree->currentItem()) == item) return true;
  QTreeWidgetItem* node = FindByItem(item);
  if (!node) return false;
  tree->setCurrentItem(node);
  // FCurrent has to follow, otherwise the next rebuild would select the old index again.
  FCurrent = tree->IndexOf(node);
  tree->scrollToItem(node);
  return true;
}

// Works like SelectItem, with its own pending value, but leaves the selection and FCurrent alone.
bool CTreeIndex::BoldItem(const std::string& item) {
  CFlatTree* tree = Tree();
  if (!tree) {
    FPendingBold = item;
    return true;
  }
  if (tree->Bolded() && ItemOf(tree->Bolded()) == item) return true;
  QTreeWidgetItem* node = FindByItem(item);
  if (!node) return false;
  tree->SetBolded(node);
  return true;
}

// Before the tree exists this reports the pending item, so a caller reads back what it set.
std::string CTreeIndex::GetSelectedItem() const {
  CFlatTree* tree = Tree();
  if (!tree) return FPendingSelected;
  return tree->currentItem() ? ItemOf(tree->currentItem()) : std::string();
}

std::string CTreeIndex::GetBoldedItem() const {
  CFlatTree* tree = Tree();
  if (!tree) return FPendingBold;
  return tree->Bolded() ? ItemOf(tree->Bolded()) : std::string();
}

void CTreeIndex::SetLanguage(const QString& name) {
  if (name == FLanguage) return;
  FLanguage = name;
  core::RegisterTexts(this, name.toStdString());
}

void CTreeIndex::OpenItem(QTreeWidgetItem* node) {
  if (!node) return;
  std::string item = ItemOf(node);
  // Nodes without an item, such as plain folders, open nothing.
  if (item.empty()) return;
  if (OnOpenItem) OnOpenItem(this, item, IsReadOnly(node));
  CallEvent(OnOpenItemRef, static_cast<QObject*>(this), QString::fromStdString(item), IsReadOnly(node));
}

// Nodes with children are left out, so a click on them does not open an item even if they carry
// one.
void CTreeIndex::OpenSelected() {
  CFlatTree* tree = Tree();
  if (tree && tree->currentItem() && tree->currentItem()->childCount() == 0) OpenItem(tree->currentItem());
}

void CTreeIndex::DoClick(bool dbl) {
  CFlatTree* tree = Tree();
  if (!tree || !tree->currentItem()) return;
  FCurrent = tree->IndexOf(tree->currentItem());
  // Opens on exactly one of the two gestures. With FOpenOnClick true a single click (false)
  // differs and opens; with it false only a double click does.
  if (dbl != FOpenOnClick) OpenSelected();
}

void CTreeIndex::DoSelectionChanged() {
  std::string item = GetSelectedItem();
  if (OnSelectionChanged) OnSelectionChanged(this, item);
  CallEvent(OnSelectionChangedRef, static_cast<QObject*>(this), QString::fromStdString(item));
}

// The level is that of the parent, so its children come one deeper. For the top level this is a
// null parent with level -1.
void CTreeIndex::BeginAppendTree(QTreeWidgetItem* parent, int level) {
  FAppendLevel = level;
  FLevels.clear();
  FAppendNode = parent;
}

// FAppendNode is the last node added and is turned into the new node's parent here; FLevels holds
// the parents of the open levels. After a start of (null, -1), levels 0, 1, 1, 0 for A, B, C, D
// give: A at the top, B under A, C under B's parent A, and D at the top again because A's entry is
// popped.
QTreeWidgetItem* CTreeIndex::AddNode(const std::string& caption, int level) {
  if (!FView) CreateTreeView();
  if (level == FAppendLevel) {
    FAppendNode = FAppendNode ? FAppendNode->parent() : nullptr;
  } else if (level > FAppendLevel) {
    // A jump of several levels still goes down one step in the tree: level 3 straight after level
    // 0 becomes a direct child of that node.
    FLevels.emplace_back(FAppendNode, FAppendLevel);
    FAppendLevel = level;
  } else {
    while (!FLevels.empty() && FLevels.back().second >= level) FLevels.pop_back();
    FAppendLevel = level;
    // With no entry below the level, the run continues at the top level.
    FAppendNode = FLevels.empty() ? nullptr : FLevels.back().first;
  }
  // Merging is limited to level 0, and the match must also sit under the current parent. Several
  // index texts that name the same top-level caption then share one node, and deeper lines are
  // appended to its existing children.
  if (!AllowDuplicate) {
    unsigned found = 0;
    if (level == 0)
      if (QTreeWidgetItem* node = Tree()->Find(QString::fromStdString(caption), &found);
          node && node->parent() == FAppendNode) {
        FAppendNode = node;
        return node;
      }
  }
  CFlatTreeNode* node = Tree()->AddChild(FAppendNode, QString::fromStdString(caption));
  node->Data = CreateNodeData();
  FAppendNode = node;
  return node;
}

// The first entry holds the parent passed to BeginAppendTree, since it was pushed by the first
// deeper node. When nothing was added, FAppendNode is still that parent.
QTreeWidgetItem* CTreeIndex::EndAppendTree() {
  if (FLevels.empty()) return FAppendNode;
  FAppendNode = FLevels.front().first;
  FLevels.clear();
  return FAppendNode;
}

void CTreeIndex::BeginUpdate() {
  // This is a flag, not a counter: an inner EndUpdate ends the outer update as far as IsUpdating
  // is concerned, so do not nest the pairs.
  FUpdating = true;
  if (CFlatTree* tree = Tree()) tree->BeginUpdate();
}

void CTreeIndex::EndUpdate() {
  if (CFlatTree* tree = Tree()) tree->EndUpdate();
  // Lowered after the tree has finished, so callbacks raised by the tree's own EndUpdate still
  // count as part of the batch.
  FUpdating = false;
  ApplyImages();
}

void CTreeIndex::Clear() {
  if (CFlatTree* tree = Tree()) {
    // The bolded node is let go first, because clear() deletes every item and the tree would be
    // left pointing at a freed one.
    tree->SetBolded(nullptr);
    tree->clear();
  }
}

void CTreeIndex::DeleteNode(QTreeWidgetItem* node) {
  if (CFlatTree* tree = Tree()) tree->DeleteNode(node);
}

void CTreeIndex::DeleteChildren(QTreeWidgetItem* node) {
  if (CFlatTree* tree = Tree()) tree->DeleteChildren(node);
}

void CTreeIndex::Sort() {
  if (CFlatTree* tree = Tree()) tree->SortNode(nullptr);
}

QTreeWidgetItem* CTreeIndex::GetNode(const std::string& group, unsigned* level) const {
  CFlatTree* tree = Tree();
  return tree ? tree->Find(QString::fromStdString(group), level) : nullptr;
}

// Looks at the group's own item first, then at its descendants, ignoring case. The level handed
// back is the one found for the group, not that of the item, and it is left untouched when nothing
// matches.
QTreeWidgetItem* CTreeIndex::GetItem(const std::string& group, const std::string& item, int* level) const {
  unsigned groupLevel = 0;
  QTreeWidgetItem* g = GetNode(group, &groupLevel);
  if (!g) return nullptr;
  QTreeWidgetItem* found = nullptr;
  if (CStrings::SameIC(ItemOf(g), item)) {
    found = g;
  } else {
    CFlatTree* tree = Tree();
    const int depth = CFlatTree::LevelOf(g);
    // Nodes are numbered in display order with children after their parent, so the group's subtree
    // is the run of deeper nodes that follows it. The first node at the group's depth or above
    // ends the search.
    for (int i = tree->IndexOf(g) + 1;; ++i) {
      QTreeWidgetItem* n = tree->GetNode(i);
      if (!n || CFlatTree::LevelOf(n) <= depth) break;
      if (CStrings::SameIC(ItemOf(n), item)) {
        found = n;
        break;
      }
    }
  }
  if (found && level) *level = int(groupLevel);
  return found;
}

namespace {
void CollectItems(const QTreeWidgetItem* node, CStrings& list) {
  for (int i = 0; i < node->childCount(); ++i) {
    if (!ItemOf(node->child(i)).empty()) list.Add(ItemOf(node->child(i)));
    CollectItems(node->child(i), list);
  }
}

void CollectFiles(const QTreeWidgetItem* node, const std::string& path, CStrings& list) {
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->childCount() == 0 && !ItemOf(node->child(i)).empty()) list.Add(ItemOf(node->child(i)));
  for (int i = 0; i < node->childCount(); ++i) {
    const QTreeWidgetItem* child = node->child(i);
    if (child->childCount() == 0) continue;
    std::string sub = path.empty() ? Caption(child) : path + "/" + Caption(child);
    list.Add("<" + sub + ">");
    CollectFiles(child, sub, list);
  }
}
}  // namespace

CStrings& CTreeIndex::GetItems(const std::string& group, CStrings& list) const {
  CUpdateGuard guard(list);
  // Emptied before the lookup, so an unknown group gives an empty list and not the caller's old
  // content.
  list.Clear();
  if (QTreeWidgetItem* g = GetNode(group, nullptr)) {
    if (!ItemOf(g).empty()) list.Add(ItemOf(g));
    CollectItems(g, list);
  }
  return list;
}

CStrings& CTreeIndex::GetFiles(const std::string& group, CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  if (QTreeWidgetItem* g = GetNode(group, nullptr)) CollectFiles(g, "", list);
  return list;
}

void CTreeIndex::Loaded() {
  // Raised so that building the tree from loaded data neither reports a change nor sorts the
  // nodes.
  FLoading = true;
  CTransparentControl::Loaded();
  // Changes that came in during loading were skipped, so the comparison is made once here. It must
  // come before the pending selection and bolding, which need the view and its nodes.
  DoChange(FIndex.get());
  if (!FPendingSelected.empty()) SelectItem(std::exchange(FPendingSelected, std::string()));
  if (!FPendingBold.empty()) BoldItem(std::exchange(FPendingBold, std::string()));
  FLoading = false;
}

// An item must be taken out of its old place first: addChild ignores one that still belongs to a
// parent or a tree. The node keeps its children and data on the way.
void CTreeIndex::MoveNode(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  QTreeWidgetItem* parent = source->parent();
  if (parent)
    parent->removeChild(source);
  else
    Tree()->takeTopLevelItem(Tree()->indexOfTopLevelItem(source));
  target->addChild(source);
}

bool CTreeIndex::CanDropOn(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  return source && target && target != source && target != source->parent() && CanDrop(source, target);
}

// Rights are not tested here, just the cases in which a move makes no sense. Ask CanDropOn first,
// as the drop handler does.
void CTreeIndex::DropOn(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  if (source && target && target != source && target != source->parent()) MoveNode(source, target);
}

// ---- CFolderIndex ----

CFolderIndex::CFolderIndex(QWidget* owner) : CTreeIndex(owner) {
  // Swaps the base class's string list for a CTreeList. DoChange and MakeIndex cast FIndex to that
  // type without a check, so this must happen before either can run.
  DetachIndex();
  FIndex = CreateIndex();
  AttachIndex();
  FOpenOnClick = false;
}

std::unique_ptr<CStrings> CFolderIndex::CreateIndex() { return std::make_unique<CTreeList>(); }

std::unique_ptr<CNodeData> CFolderIndex::CreateNodeData() { return std::make_unique<CNodeData>(); }

void CFolderIndex::CreateTreeView() {
  CTreeIndex::CreateTreeView();
  CFlatTree* tree = Tree();
  View()->SetReadOnly(false);
  tree->OnCompare = [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    // Without SortTopLevel the top level keeps its order (a stable sort of equals).
    if (!a->parent() && !SortTopLevel) return 0;
    return CompareTreeItems(AttrsOf(a), Caption(a), AttrsOf(b), Caption(b));
  };
  // Reports single deletions. Within a batch it stays quiet, and EndUpdate sends one notice for
  // all of them.
  tree->OnBeforeDelete = [this](CFlatTree*, QTreeWidgetItem*) {
    if (!IsUpdating()) ReportChange();
  };
  tree->OnChangedText = [this](CFlatTree*, QTreeWidgetItem* node) { CaptionEdited(node); };
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& p) {
    if (!FPopup) return;
    PreparePopup(tree->itemAt(p));
    FPopup->popup(tree->viewport()->mapToGlobal(p));
  });
  // Key presses arrive at the tree widget while drag events arrive at its viewport, so the filter
  // is needed on both.
  tree->installEventFilter(this);
}

// Every change notice passes here, which keeps batches and loading silent in one place.
void CFolderIndex::ReportChange() {
  if (IsUpdating() || IsLoadingIndex() || IsLoading(this)) return;
  if (OnChange) OnChange(this);
  CallEvent(OnChangeRef, static_cast<QObject*>(this));
}

void CFolderIndex::DoChange(CStrings* sender) {
  CTreeIndex::DoChange(sender);
  if (!FIndexChanged || IsLoading(this)) return;
  // Lowered before the rebuild, so a nested call does not start another one.
  FIndexChanged = false;
  auto* list = static_cast<CTreeList*>(FIndex.get());
  BeginUpdate();
  Clear();
  BeginAppendTree(nullptr, -1);
  CopyChildren(nullptr, list->Root());
  EndAppendTree();
  EndUpdate();
  // Clear dropped the selection, so the remembered index is applied to the new nodes.
  SelectCurrent();
}

// The place of each node comes from its level through the append run, not from the parent
// argument. The caller must therefore have started a run whose level fits the levels in the list.
// The node is passed as an untyped pointer, and the header gets by with a forward declaration of
// CTreeList.
void CFolderIndex::CopyChildren(QTreeWidgetItem* parent, const void* treeNode) {
  (void)parent;
  auto* info = static_cast<const CTreeList::CNodeInfo*>(treeNode);
  for (const CTreeList::CNodeInfo* c = info->FirstChild; c; c = c->Next) {
    QTreeWidgetItem* node = AddNode(c->Name, c->Level);
    CNodeData* d = CFlatTree::DataOf(node);
    d->Attributes = c->Attributes;
    d->Item = c->File;
    node->setData(0, ImageRole, int((c->Attributes & naFolder) ? FolderIdx : FileIdx));
    if (c->Attributes & naRename) node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (c->FirstChild) CopyChildren(node, c);
  }
}

// Writes the tree back as a flat run of caption, item, level and attributes, parents before
// children, which is the order the rebuild reads. Without a view the list comes out empty.
void CFolderIndex::MakeIndex() {
  auto* list = static_cast<CTreeList*>(FIndex.get());
  CUpdateGuard guard(*list);
  list->Clear();
  CFlatTree* tree = Tree();
  if (!tree) return;
  for (int i = 0, n = tree->NodeCount(); i < n; ++i) {
    QTreeWidgetItem* node = tree->GetNode(i);
    list->AddNode(Caption(node), ItemOf(node), CFlatTree::LevelOf(node), AttrsOf(node));
  }
}

void CFolderIndex::EndUpdate() {
  CTreeIndex::EndUpdate();
  ReportChange();
}

QTreeWidgetItem* CFolderIndex::EndAppendTree() {
  QTreeWidgetItem* parent = CTreeIndex::EndAppendTree();
  // Loaded nodes keep the order in which they were stored; later appends are sorted into place.
  if (!IsLoadingIndex() && !IsLoading(this)) SortNode(parent);
  return parent;
}

// Depends on the append run in progress, because AddNode finds the parent from the level. An empty
// caption adds nothing and returns null.
QTreeWidgetItem* CFolderIndex::AddFolder(const std::string& caption, int level, uint32_t attrs) {
  if (caption.empty()) return nullptr;
  QTreeWidgetItem* node = AddNode(caption, level);
  NewFolder(node, "", attrs);
  return node;
}

QTreeWidgetItem* CFolderIndex::AddFile(const std::string& file, int level, uint32_t attrs) {
  if (file.empty()) return nullptr;
  QTreeWidgetItem* node = AddNode(GetFileName(file), level);
  NewFile(node, file, attrs);
  return node;
}

// Adds directly under the given node and leaves the append run untouched. The caption is just the
// file name, while the item keeps the whole string passed in. A null node means the top level.
QTreeWidgetItem* CFolderIndex::AddFile(QTreeWidgetItem* node, const std::string& file, uint32_t attrs) {
  if (file.empty()) return nullptr;
  if (!View()) CreateTreeView();
  CFlatTreeNode* child = Tree()->AddChild(node, QString::fromStdString(GetFileName(file)));
  child->Data = CreateNodeData();
  NewFile(child, file, attrs);
  return child;
}

QTreeWidgetItem* CFolderIndex::AddFile(const std::string& group, const std::string& file, uint32_t attrs) {
  QTreeWidgetItem* g = GetNode(group, nullptr);
  return g ? AddFile(g, file, attrs) : nullptr;
}

void CFolderIndex::NewFolder(QTreeWidgetItem* node, const std::string& item, uint32_t attrs) {
  node->setData(0, ImageRole, int(FolderIdx));
  CNodeData* d = CFlatTree::DataOf(node);
  d->Attributes = attrs;
  d->Item = item;
  if (attrs & naRename) node->setFlags(node->flags() | Qt::ItemIsEditable);
  // Outside a batch the new node is selected at once and its siblings are sorted. In a batch that
  // would repeat for each node, so the caller sorts and EndUpdate reports.
  if (!IsUpdating()) {
    Tree()->setCurrentItem(node);
    Changed(node->parent());
  }
}

void CFolderIndex::NewFile(QTreeWidgetItem* node, const std::string& item, uint32_t attrs) {
  node->setData(0, ImageRole, int(FileIdx));
  CNodeData* d = CFlatTree::DataOf(node);
  // The file bit is added whatever the caller passes, so 0x104 is stored as 0x184.
  d->Attributes = attrs | naFile;
  d->Item = item;
  if (attrs & naRename) node->setFlags(node->flags() | Qt::ItemIsEditable);
  if (!IsUpdating()) {
    Tree()->setCurrentItem(node);
    Changed(node->parent());
  }
}

uint32_t CFolderIndex::GetFileAttr(const std::string& group, const std::string& file) const {
  return AttrsOf(GetItem(group, file, nullptr));
}

// Replaces the children of one group with those of the same path in another tree list. Both ends
// are looked up before anything is deleted, so a path missing on either side changes nothing.
void CFolderIndex::CopyPath(const std::string& path, CStrings& lines) {
  auto* list = dynamic_cast<CTreeList*>(&lines);
  if (!list) return;
  QTreeWidgetItem* g = GetNode(path, nullptr);
  const CTreeList::CNodeInfo* info = list->GetNode(path);
  if (!g || !info) return;
  BeginUpdate();
  DeleteChildren(g);
  BeginAppendTree(g, CFlatTree::LevelOf(g));
  CopyChildren(g, info);
  // The base version is called on purpose, as the override would sort the group and lose the order
  // of the list.
  CTreeIndex::EndAppendTree();
  EndUpdate();
}

void CFolderIndex::SetFiles(const std::string& path, const CStrings& lines) {
  QTreeWidgetItem* g = GetNode(path, nullptr);
  // A path that names no group has nowhere to put the files: nothing changes.
  if (!g) return;
  const int level = CFlatTree::LevelOf(g);
  BeginUpdate();
  DeleteChildren(g);
  BeginAppendTree(g, level);
  // Files listed before the first bracketed line belong to the group itself, one level below it.
  int fileLevel = level + 1;
  for (int i = 0; i < lines.Count(); ++i) {
    std::string line = lines[i];
    if (!IsBracketed(line)) {
      AddFile(line, fileLevel, DefFileAttrs);
      continue;
    }
    std::string folder = line.substr(1, line.size() - 2);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    int depth = 0;
    std::string name = GetFileName(folder, depth);
    // With the group at level 0 and a folder path of depth 1, the folder goes to level 2 and the
    // files after it to level 3. The append run turns these levels into parents, so an outer
    // folder must be listed before the ones inside it.
    AddFolder(name, level + depth + 1, DefFolderAttrs);
    fileLevel = level + depth + 2;
  }
  EndAppendTree();
  EndUpdate();
}

void CFolderIndex::Changed(QTreeWidgetItem* node) {
  SortNode(node);
  ReportChange();
}

void CFolderIndex::SortNode(QTreeWidgetItem* node) {
  if (CFlatTree* tree = Tree()) tree->SortNode(node);
}

void CFolderIndex::DelItem(QTreeWidgetItem* node) {
  if (!node) return;
  // The batch keeps the deletion callback quiet, so the single report from EndUpdate comes when
  // the node is already gone.
  BeginUpdate();
  DeleteNode(node);
  EndUpdate();
}

void CFolderIndex::AddFiles(QTreeWidgetItem* node) {
  if (!OnAddFiles) return;
  CStringList files;
  bool isRO = false;
  if (OnAddFiles(this, files, isRO)) {
    BeginUpdate();
    // Added files may be deleted again (naDelete, 0x004); 0x104 adds naReadOnly to that.
    for (int i = 0; i < files.Count(); ++i) AddFile(node, files[i], isRO ? 0x104 : 0x004);
    SortNode(node);
    EndUpdate();
  }
  // The keyboard goes back to the tree whether or not the handler delivered files.
  if (View()) Tree()->setFocus();
}

bool CFolderIndex::IsReadOnly(QTreeWidgetItem* node) const { return AttrsOf(node) & naReadOnly; }

// Only a node with naDelete really leaves its place. Any other stays where it is and the target
// gets a new file node with the same item and default attributes; a source without an item then
// adds nothing.
void CFolderIndex::MoveNode(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  if (AttrsOf(source) & naDelete) {
    CTreeIndex::MoveNode(source, target);
    Changed(target);
  } else {
    AddFile(target, ItemOf(source), DefFileAttrs);
  }
}

void CFolderIndex::CaptionEdited(QTreeWidgetItem* item) {
  auto* node = static_cast<CFlatTreeNode*>(item);
  // Blanks alone count as empty. The text is put back with signals blocked, so restoring it is not
  // taken for another edit and no change is reported.
  if (node->text(0).trimmed().isEmpty()) {
    // An empty caption is no name: the old one stays.
    QSignalBlocker block(Tree());
    node->setText(0, node->Previous);
    node->Shown = node->Previous;
    return;
  }
  Changed(node->parent());
}

// Turning the popup off also drops FEntries, which points at the menu's actions. The delete action
// clears FPopupNode as it runs, so the menu does not hold on to a node that is gone.
void CFolderIndex::SetDefaultPopup(bool on) {
  if (on == GetDefaultPopup()) return;
  if (!on) {
    delete FPopup;
    FPopup = nullptr;
    FEntries.clear();
    return;
  }
  FPopup = new QMenu(this);
  FPopup->setObjectName("PopupMenu");
  // The captions come from the language section named by Language; the control sets none.
  std::function<void()> actions[12] = {
      [this] { OpenItem(FPopupNode); },
      nullptr,
      [this] { DoNewFolder(false); },
      nullptr,
      [this] { DoNewFolder(true); },
      [this] { AddFiles(FPopupNode); },
      nullptr,
      [this] { DelItem(std::exchange(FPopupNode, nullptr)); },
      nullptr,
      [this] {
        if (CNodeData* d = CFlatTree::DataOf(FPopupNode)) {
          // Flips the bit in the node; the check mark is set from it the next time the menu is
          // prepared.
          d->Attributes ^= naReadOnly;
          ReportChange();
        }
      },
      nullptr,
      nullptr,
  };
  // Positions matter: PreparePopup addresses the entries by these same numbers, with separators at
  // 1, 3, 6 and 8. A new entry in the middle means renumbering both places.
  for (int i = 0; i < 12; ++i) {
    QAction* a =
        (i == 1 || i == 3 || i == 6 || i == 8) ? MenuS(FPopup) : MenuI(actions[i], QString(), QString(), FPopup);
    if (i >= 9) a->setCheckable(true);
    FPopup->addAction(a);
    FEntries.push_back(a);
  }
}

// Stores the node the actions will work on, switches everything off, then enables entries by the
// node's attributes. It must run before each showing, or the entries would reflect the previous
// node.
void CFolderIndex::PreparePopup(QTreeWidgetItem* node) {
  if (!FPopup) return;
  FPopupNode = node;
  if (node && Tree()) Tree()->setCurrentItem(node);
  for (QAction* a : FEntries) {
    if (!a->isSeparator()) a->setEnabled(false);
    a->setChecked(false);
  }
  FPopup->setDefaultAction(nullptr);
  if (!node) {
    // With no node under the pointer, a new top-level folder is the one thing that can be offered.
    FEntries[2]->setEnabled(AddTopFolder);
    return;
  }
  const uint32_t attrs = AttrsOf(node);
  const bool hasItem = !ItemOf(node).empty();
  FEntries[0]->setEnabled(hasItem);
  if (hasItem && node->childCount() == 0) FPopup->setDefaultAction(FEntries[0]);
  // A folder beside the node is added to its parent, so the parent's right decides; at the top
  // level AddTopFolder takes that role.
  FEntries[2]->setEnabled(node->parent() ? (AttrsOf(node->parent()) & naAddFolder) != 0 : AddTopFolder);
  FEntries[4]->setEnabled(attrs & naAddFolder);
  FEntries[5]->setEnabled(attrs & naAddFiles);
  FEntries[7]->setEnabled(attrs & naDelete);
  FEntries[9]->setEnabled(!(attrs & naFolder));
  FEntries[9]->setChecked(attrs & naReadOnly);
  FEntries[10]->setEnabled(attrs & naEntry10);
  FEntries[10]->setChecked(attrs & naFile);
  FEntries[11]->setEnabled((attrs & naEntry11) && !(attrs & naFile));
}

void CFolderIndex::DoNewFolder(bool inside) {
  if (!View()) CreateTreeView();
  // Inside means under the popup's node, otherwise beside it. Without a node both cases lead to
  // the top level.
  QTreeWidgetItem* parent = inside ? FPopupNode : (FPopupNode ? FPopupNode->parent() : nullptr);
  CFlatTreeNode* node = Tree()->AddChild(parent, "------");
  node->Data = CreateNodeData();
  node->Data->Attributes = DefFolderAttrs;
  node->setData(0, ImageRole, int(FolderIdx));
  if (DefFolderAttrs & naRename) node->setFlags(node->flags() | Qt::ItemIsEditable);
  Tree()->setCurrentItem(node);
  Changed(parent);
  // Editing starts after Changed has sorted the siblings, so the editor opens on the row where the
  // folder ended up. The dashes are a placeholder caption for the user to replace.
  if (node->flags() & Qt::ItemIsEditable) Tree()->editItem(node);
}

bool CFolderIndex::DoKeyDown(int key) {
  CFlatTree* tree = Tree();
  // While a caption is being edited, Enter and Delete belong to the editor. Without the default
  // popup the keys are left to the tree as well.
  if (!FPopup || !tree || tree->IsEditing()) return false;
  QTreeWidgetItem* node = tree->currentItem();
  if (!node) return false;
  const uint32_t attrs = AttrsOf(node);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ItemOf(node).empty()) return false;
      OpenItem(node);
      return true;
    case Qt::Key_Insert:
      // The keys obey the same attribute bits as the popup entries; false passes the key on to the
      // tree.
      if (!(attrs & naAddFiles)) return false;
      AddFiles(node);
      return true;
    case Qt::Key_Delete:
      if (!(attrs & naDelete)) return false;
      DelItem(node);
      return true;
    default: return false;
  }
}

bool CFolderIndex::eventFilter(QObject* watched, QEvent* event) {
  if (Tree() && watched == Tree() && event->type() == QEvent::KeyPress)
    if (DoKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
  // Only the drag events are the viewport's here, and they are looked at first: while the tree
  // is torn down its last events still come here, and it no longer answers for its viewport.
  const QEvent::Type type = event->type();
  const bool drag = type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
  if (drag && Tree() && watched == Tree()->viewport()) {
    CFlatTree* tree = Tree();
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Drags from other widgets are not handled here and go on to the tree.
        if (e->source() != tree) return false;
        FDragSource = tree->currentItem();
        QTreeWidgetItem* target = tree->itemAt(e->position().toPoint());
        // Entering is accepted whatever lies under the pointer, because Qt sends no further move
        // events to a widget that refused the enter. The real test is made on each move.
        if (event->type() == QEvent::DragEnter || CanDropOn(FDragSource, target)) {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        } else {
          e->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        QTreeWidgetItem* target = tree->itemAt(e->position().toPoint());
        // The view must not remove the dragged rows itself: the drop is ours.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Tested again because the drop position may differ from the last move. The source is
        // forgotten afterwards, so a later drop cannot reuse it.
        if (CanDropOn(FDragSource, target)) DropOn(FDragSource, target);
        FDragSource = nullptr;
        return true;
      }
      default: break;
    }
  }
  return CTreeIndex::eventFilter(watched, event);
}

// ---- CFileIndex ----

CFileIndex::CFileIndex(QWidget* owner) : CTreeIndex(owner) {
  // Only the change handler is needed: the external list is compared with FExternalCopy instead of
  // a snapshot taken beforehand.
  FExternal.OnChange = [this](CStrings& s) { DoChange(&s); };
}

void CFileIndex::SetExternal(CStrings* lines) {
  if (lines && lines != &FExternal) FExternal.Assign(*lines);
}

void CFileIndex::CreateTreeView() {
  CTreeIndex::CreateTreeView();
  View()->SetHotTrack(true);
}

void CFileIndex::DoChange(CStrings* sender) {
  CTreeIndex::DoChange(sender);
  if (IsLoading(this)) return;
  if (sender == &FExternal) {
    // The same content assigned again does not cause the files to be read anew.
    if (CompareStrings(FExternal, FExternalCopy) == 0) return;
    FExternalCopy.Assign(FExternal);
    if (!View()) CreateTreeView();
    BuildIndex();
  } else if (FIndexChanged) {
    FIndexChanged = false;
    BuildIndex();
  }
}

// Level -1 makes lines of level 0 direct children of the given node, or top-level nodes when it is
// null.
QTreeWidgetItem* CFileIndex::ProcessIndex(QTreeWidgetItem* node, const std::string& folder, const CStrings& lines) {
  BeginAppendTree(node, -1);
  std::string caption, file;
  int level = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    if (!ParseIndexLine(lines[i], caption, level, file)) continue;
    // A caption starting with a dollar sign is a name to look up: the handler gets it without the
    // sign and returns the text to show. Without a handler it is shown as written.
    if (caption[0] == '$' && OnGetName) caption = OnGetName(this, caption.substr(1));
    QTreeWidgetItem* n = AddNode(caption, level);
    // A reused top-level node takes the file of the later line.
    auto* fn = static_cast<CFlatTreeNode*>(n);
    fn->Data = CreateNodeData();
    // File names are taken relative to the given folder, so an index file can name its neighbours
    // without a full path.
    fn->Data->Item = file.empty() ? std::string() : GetAbsolutePath(folder, file);
  }
  return EndAppendTree();
}

QTreeWidgetItem* CFileIndex::ProcessIndexes(QTreeWidgetItem* node, const CStrings& files) {
  for (int i = 0; i < files.Count(); ++i) {
    const std::string name = files[i];
    if (name.empty()) continue;
    // Relative names are taken against the base folder without changing the current one.
    const std::string full = BaseDir == CBaseDir::bdNone ? ExpandFileName(name) : GetAbsolutePath(BaseDir, name);
    try {
      if (!IsFileExists(full)) continue;
      CStringList lines;
      lines.LoadFromFile(full);
      ProcessIndex(node, GetFilePath(full), lines);
    } catch (...) {
      // An unreadable index file is skipped; the others still count.
    }
  }
  return node;
}

// The own lines come first, then the external files, then those named by OnBuildIndex. Where
// top-level captions meet, the later text replaces the item of the earlier one.
void CFileIndex::BuildIndex() {
  if (!View()) CreateTreeView();
  BeginUpdate();
  Clear();
  ProcessIndex(nullptr, "", *FIndex);
  ProcessIndexes(nullptr, FExternal);
  if (OnBuildIndex) {
    CStringList more;
    OnBuildIndex(this, more);
    ProcessIndexes(nullptr, more);
  }
  CFlatTree* tree = Tree();
  for (int i = 0, n = tree->NodeCount(); i < n; ++i) {
    QTreeWidgetItem* node = tree->GetNode(i);
    // Done after all texts are in, since a node that starts as a leaf may gain children from a
    // later one. Here having children decides the picture, not an attribute bit.
    node->setData(0, ImageRole, int(node->childCount() > 0 ? FolderIdx : FileIdx));
  }
  EndUpdate();
  SelectCurrent();
}

// ---- CDirMenuItem ----

CDirMenuItem::CDirMenuItem(QWidget* owner) : QMenu(owner) { AssignNameIfNeed(this); }

void CDirMenuItem::Loaded() {
  CTextList names;
  const std::string folder = GetAbsolutePath(BaseDir, Path.toStdString());
  MakeFileList(names, folder + "/*." + Extension.toStdString(), !DeleteExtension, false,
               faReadOnly | faArchive | faNormal, 0);
  // Old entries are removed first, so a repeated call rebuilds the menu instead of adding to it.
  clear();
  // Plain string order, so capitals come before small letters.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    QAction* a = addAction(QString::fromStdString(name));
    a->setCheckable(true);
    // The name is captured by value because the list it comes from ends with this method, while
    // the action lives on in the menu.
    connect(a, &QAction::triggered, this, [this, name] {
      if (OnFileClick) OnFileClick(this, name);
      CallEvent(OnFileClickRef, static_cast<QObject*>(this), QString::fromStdString(name));
    });
  }
}

std::vector<std::string> CDirMenuItem::Captions() const {
  std::vector<std::string> out;
  for (QAction* a : actions()) out.push_back(a->text().toStdString());
  return out;
}

}  // namespace controls
