// The tree control of the environment: CFlatTree, a tree widget with the flat two-pixel
// frame and a node toolkit (positions in the flat walk and on the open chain, levels,
// search, deletion with notice children first, one bold node, recursive sort, paths), and
// CFlatTreeView, a scrolled control that hosts one CFlatTree and drives its scroll bar.
// The flat walk is every node in depth-first order; the open chain is the nodes a person
// can see by scrolling (every node whose ancestors are all expanded).
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/scrolledcontrol.h"

namespace controls {

// What an index keeps with each node: the item (a file or other key) and attribute bits.
struct CNodeData {
  std::string Item;
  uint32_t Attributes = 0;
};

// A node owns its record, so deleting the node frees it.
class CFlatTreeNode : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  std::unique_ptr<CNodeData> Data;
  // The caption last seen, to tell a caption edit from other item changes.
  QString Shown;
  // The caption before the last edit.
  QString Previous;
};

class CFlatTree : public QTreeWidget {
  Q_OBJECT
  Q_PROPERTY(bool HotTrack READ GetHotTrack WRITE SetHotTrack)
  Q_PROPERTY(core::CMethodRef OnBeforeDelete MEMBER OnBeforeDeleteRef)
  Q_PROPERTY(core::CMethodRef OnChangedText MEMBER OnChangedTextRef)
 public:
  Q_INVOKABLE explicit CFlatTree(QWidget* owner = nullptr);
  ~CFlatTree() override;

  static CNodeData* DataOf(const QTreeWidgetItem* node);
  // A new node (with no record) as the last child of parent, or at the top level for null.
  CFlatTreeNode* AddChild(QTreeWidgetItem* parent, const QString& caption);

  int GetVisibleCount() const;
  int GetOpenCount() const;
  QTreeWidgetItem* GetOpenItem(int i) const;
  int OpenIndexOf(const QTreeWidgetItem* node) const;
  int IndexOf(const QTreeWidgetItem* node) const;
  static int LevelOf(const QTreeWidgetItem* node);
  QTreeWidgetItem* GetNode(int i) const;
  int NodeCount() const;
  // Top-level search by exact caption; a found node reports level 0.
  QTreeWidgetItem* Find(const QString& text, unsigned* level) const;
  QTreeWidgetItem* Find(const QString& text, unsigned level) const;
  QTreeWidgetItem* Find(const void* data) const;
  static int GetChildrenCount(const QTreeWidgetItem* node);
  void DeleteNode(QTreeWidgetItem* node);
  void DeleteChildren(QTreeWidgetItem* node);
  // Sorts the node's children (the top level for null), each child's subtree first.
  void SortNode(QTreeWidgetItem* node);
  // Captions from below root down to the node, joined with "\".
  static std::string GetPath(const QTreeWidgetItem* node, const QTreeWidgetItem* root);
  QTreeWidgetItem* Bolded() const { return FBolded; }
  void SetBolded(QTreeWidgetItem* node);
  bool GetHotTrack() const { return FHotTrack; }
  // Hot tracking highlights the row under the mouse and keeps one branch open per level:
  // opening a node (or selecting it, which opens it) closes its open siblings.
  void SetHotTrack(bool on);
  // The selection is shown only while the tree has the focus.
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool on);
  // Dotted lines join every node to its parent and its siblings.
  bool GetShowLines() const { return FShowLines; }
  void SetShowLines(bool on);
  // Every level stays ordered by the comparison: the tree is sorted at once, and new or
  // renamed nodes take their places.
  bool GetSortType() const { return FSortType; }
  void SetSortType(bool sorted);
  virtual bool IsFocused() const;
  // The caption editor is open.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  QTreeWidgetItem* TopItem() const;

  // Negative when a sorts before b; the default compares captions ignoring case.
  std::function<int(const QTreeWidgetItem* a, const QTreeWidgetItem* b)> OnCompare;
  std::function<void(CFlatTree*, QTreeWidgetItem*)> OnBeforeDelete;
  std::function<void(CFlatTree*, QTreeWidgetItem*)> OnChangedText;
  std::function<void(int count)> OnOpenCountChanged;
  std::function<void(int index)> OnTopItemChanged;
  core::CMethodRef OnBeforeDeleteRef;
  core::CMethodRef OnChangedTextRef;

  // Reports the open count and the top item (after expanding, collapsing, changes).
  void DoChange();
  // Around a batch of changes: reports and repaints wait for the outermost end.
  void BeginUpdate();
  void EndUpdate();

 protected:
  bool event(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  void ApplySelectionLook();
  void Expanded(QTreeWidgetItem* item);
  void SortPending();
  void DoBeforeDelete(QTreeWidgetItem* node);
  void ItemChanged(QTreeWidgetItem* item);
  void SortChildren(QTreeWidgetItem* node);
  bool MouseInside(const QPoint& screenPoint);

  QTreeWidgetItem* FBolded = nullptr;
  bool FHotTrack = false;
  bool FHideSelection = false;
  bool FSelectionHidden = false;
  QPalette FShownPalette;
  bool FShowLines = false;
  bool FSortType = false;
  // Parents whose children were added to or renamed since the last sort (null: the top).
  std::vector<QTreeWidgetItem*> FUnsorted;
  bool FSortTop = false;
  CFlatHotState FHot;
  int FLastTop = -1;
  bool FSorting = false;
  int FUpdating = 0;

 public:
  bool RightClickSelect = false;
};

class CFlatTreeView : public CScrolledControl {
  Q_OBJECT
  Q_PROPERTY(bool ReadOnly READ GetReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool HideSelection READ GetHideSelection WRITE SetHideSelection)
  Q_PROPERTY(bool ShowButtons READ GetShowButtons WRITE SetShowButtons)
  Q_PROPERTY(bool ShowLines READ GetShowLines WRITE SetShowLines)
  Q_PROPERTY(bool ShowRoot READ GetShowRoot WRITE SetShowRoot)
  Q_PROPERTY(bool RightClickSelect READ GetRightClickSelect WRITE SetRightClickSelect)
  Q_PROPERTY(bool HotTrack READ GetHotTrack WRITE SetHotTrack)
  Q_PROPERTY(bool SortType READ GetSortType WRITE SetSortType)
  Q_PROPERTY(core::CMethodRef OnBeforeDelete READ GetOnBeforeDelete WRITE SetOnBeforeDelete)
  Q_PROPERTY(core::CMethodRef OnChangedText READ GetOnChangedText WRITE SetOnChangedText)
 public:
  Q_INVOKABLE explicit CFlatTreeView(QWidget* owner = nullptr);

  CFlatTree* Tree() const { return FTree; }
  int GetPageSize() const override;
  QTreeWidgetItem* GetNode(int i) const { return FTree->GetNode(i); }

  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on);
  bool GetHideSelection() const { return FTree->GetHideSelection(); }
  void SetHideSelection(bool on) { FTree->SetHideSelection(on); }
  bool GetShowButtons() const { return FTree->itemsExpandable(); }
  void SetShowButtons(bool on) { FTree->setItemsExpandable(on); }
  bool GetShowLines() const { return FTree->GetShowLines(); }
  void SetShowLines(bool on) { FTree->SetShowLines(on); }
  bool GetShowRoot() const { return FTree->rootIsDecorated(); }
  void SetShowRoot(bool on) { FTree->setRootIsDecorated(on); }
  bool GetRightClickSelect() const { return FTree->RightClickSelect; }
  void SetRightClickSelect(bool on) { FTree->RightClickSelect = on; }
  bool GetHotTrack() const { return FTree->GetHotTrack(); }
  void SetHotTrack(bool on) { FTree->SetHotTrack(on); }
  bool GetSortType() const { return FTree->GetSortType(); }
  void SetSortType(bool sorted) { FTree->SetSortType(sorted); }
  core::CMethodRef GetOnBeforeDelete() const { return FTree->OnBeforeDeleteRef; }
  void SetOnBeforeDelete(const core::CMethodRef& e) { FTree->OnBeforeDeleteRef = e; }
  core::CMethodRef GetOnChangedText() const { return FTree->OnChangedTextRef; }
  void SetOnChangedText(const core::CMethodRef& e) { FTree->OnChangedTextRef = e; }

 protected:
  void ScrollTo(int offset) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CFlatTree* FTree;
  bool FReadOnly = false;
};

}  // namespace controls
