// The index panes: CTreeIndex shows an index list as a tree of captions whose nodes carry
// items (files or other keys); CFolderIndex is the editable folder-and-file tree (its list is
// a CTreeList, node rights are attribute bits); CFileIndex builds a read-only tree from index
// texts ("caption | file" lines indented two blanks a level); CDirMenuItem lists the files
// of one folder in its submenu. Sort order, drop rule and index-line parsing are free
// functions so they can be checked without a window.
#pragma once

#include <QAction>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "controls/trees.h"
#include "core/paths.h"
#include "core/stringlist.h"

namespace core {
class CTreeList;
}  // namespace core

namespace controls {

// Node attribute bits of the folder index (the same word as a tree-list line's attributes).
enum : uint32_t {
  naFolder = 0x001,
  naRename = 0x002,
  naDelete = 0x004,
  naDragOut = 0x008,
  naAcceptDrop = 0x010,
  naAddFolder = 0x020,
  naAddFiles = 0x040,
  naFile = 0x080,
  naReadOnly = 0x100,
  naEntry10 = 0x200,
  naEntry11 = 0x400,
  naPriority = 0x800,
};

// Folders first, then nodes with a priority (smaller top byte first), then captions
// ignoring case. Negative when the first sorts first.
int CompareTreeItems(uint32_t attrs1, const std::string& caption1, uint32_t attrs2, const std::string& caption2);
// One line of an index text: caption (leading blanks removed, two per level), level and
// file; false for a line without caption.
bool ParseIndexLine(const std::string& line, std::string& caption, int& level, std::string& file);
// May source be dropped on target under the attribute rules of the folder index?
bool CanDropNode(const QTreeWidgetItem* source, const QTreeWidgetItem* target);

class CTreeIndex : public CTransparentControl {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* Index READ GetIndex WRITE SetIndex)
  Q_PROPERTY(int Current READ GetCurrent WRITE SetCurrent)
  Q_PROPERTY(QString SelectedItem READ GetSelectedItemQ STORED false)
  Q_PROPERTY(QString BoldedItem READ GetBoldedItemQ STORED false)
  Q_PROPERTY(unsigned FolderIdx MEMBER FolderIdx)
  Q_PROPERTY(unsigned FileIdx MEMBER FileIdx)
  Q_PROPERTY(QString Language READ GetLanguage WRITE SetLanguage)
  Q_PROPERTY(bool AllowDuplicate MEMBER AllowDuplicate)
  Q_PROPERTY(core::CMethodRef OnOpenItem MEMBER OnOpenItemRef)
  Q_PROPERTY(core::CMethodRef OnSelectionChanged MEMBER OnSelectionChangedRef)
 public:
  Q_INVOKABLE explicit CTreeIndex(QWidget* owner = nullptr);
  ~CTreeIndex() override;

  core::CStrings* GetIndex();
  void SetIndex(core::CStrings* lines);
  void Empty();
  int GetCurrent() const { return FCurrent; }
  void SetCurrent(int i);
  void SelectCurrent();
  bool SelectItem(const std::string& item);
  bool BoldItem(const std::string& item);
  std::string GetSelectedItem() const;
  std::string GetBoldedItem() const;
  QString GetSelectedItemQ() const { return QString::fromStdString(GetSelectedItem()); }
  QString GetBoldedItemQ() const { return QString::fromStdString(GetBoldedItem()); }
  QString GetLanguage() const { return FLanguage; }
  void SetLanguage(const QString& name);
  void SetStates(const std::vector<QIcon>& images);

  void OpenItem(QTreeWidgetItem* node);
  void OpenSelected();
  QTreeWidgetItem* FindByItem(const std::string& item) const;

  // Append protocol: a subtree from (caption, level) pairs.
  void BeginAppendTree(QTreeWidgetItem* parent, int level);
  QTreeWidgetItem* AddNode(const std::string& caption, int level);
  virtual QTreeWidgetItem* EndAppendTree();

  virtual void BeginUpdate();
  virtual void EndUpdate();
  void Clear();
  void DeleteNode(QTreeWidgetItem* node);
  void DeleteChildren(QTreeWidgetItem* node);
  virtual void Sort();

  QTreeWidgetItem* GetNode(const std::string& group, unsigned* level) const;
  QTreeWidgetItem* GetItem(const std::string& group, const std::string& item, int* level) const;
  core::CStrings& GetItems(const std::string& group, core::CStrings& list) const;
  core::CStrings& GetFiles(const std::string& group, core::CStrings& list) const;

  CFlatTreeView* View() const { return FView; }
  CFlatTree* Tree() const { return FView ? FView->Tree() : nullptr; }
  void Loaded() override;
  bool IsUpdating() const { return FUpdating; }
  // The drag-and-drop steps, reachable without a mouse.
  bool CanDropOn(QTreeWidgetItem* source, QTreeWidgetItem* target);
  void DropOn(QTreeWidgetItem* source, QTreeWidgetItem* target);

  unsigned FolderIdx = 0;
  unsigned FileIdx = 0;
  bool AllowDuplicate = false;
  std::function<void(QObject*, const std::string& item, bool isRO)> OnOpenItem;
  std::function<void(CTreeIndex*, const std::string& item)> OnSelectionChanged;
  // The owner builds the popup menu: called at once when set.
  std::function<void(CTreeIndex*)> OnCreateMenu;
  void SetOnCreateMenu(std::function<void(CTreeIndex*)> handler) {
    OnCreateMenu = std::move(handler);
    if (OnCreateMenu) OnCreateMenu(this);
  }
  core::CMethodRef OnOpenItemRef;
  core::CMethodRef OnSelectionChangedRef;

 protected:
  virtual void DoChanging(core::CStrings* sender);
  virtual void DoChange(core::CStrings* sender);
  virtual std::unique_ptr<core::CStrings> CreateIndex();
  virtual void CreateTreeView();
  virtual std::unique_ptr<CNodeData> CreateNodeData() { return std::make_unique<CNodeData>(); }
  virtual void MakeIndex() {}
  virtual bool CanDrop(QTreeWidgetItem* source, QTreeWidgetItem* target) {
    (void)source;
    return target != nullptr;
  }
  virtual void MoveNode(QTreeWidgetItem* source, QTreeWidgetItem* target);
  virtual bool IsReadOnly(QTreeWidgetItem* node) const {
    (void)node;
    return false;
  }
  void AttachIndex();
  void DetachIndex();
  void DoClick(bool dbl);
  void DoSelectionChanged();
  bool IsLoadingIndex() const { return FLoading; }
  std::unique_ptr<core::CStrings> FIndex;
  bool FOpenOnClick = true;
  bool FIndexChanged = false;
  QTreeWidgetItem* FDragSource = nullptr;

 private:
  void ApplyImages();
  CFlatTreeView* FView = nullptr;
  core::CStringList FCompare;
  std::string FPendingSelected, FPendingBold;
  int FCurrent = 0;
  QString FLanguage;
  bool FUpdating = false;
  bool FLoading = false;
  std::vector<QIcon> FStates;
  // Append state.
  int FAppendLevel = -1;
  std::vector<std::pair<QTreeWidgetItem*, int>> FLevels;
  QTreeWidgetItem* FAppendNode = nullptr;
};

class CFolderIndex : public CTreeIndex {
  Q_OBJECT
  Q_PROPERTY(unsigned DefFolderAttrs MEMBER DefFolderAttrs)
  Q_PROPERTY(unsigned DefFileAttrs MEMBER DefFileAttrs)
  Q_PROPERTY(bool SortTopLevel MEMBER SortTopLevel)
  Q_PROPERTY(bool AddTopFolder MEMBER AddTopFolder)
  Q_PROPERTY(bool DefaultPopup READ GetDefaultPopup WRITE SetDefaultPopup)
  Q_PROPERTY(core::CMethodRef OnChange MEMBER OnChangeRef)
 public:
  Q_INVOKABLE explicit CFolderIndex(QWidget* owner = nullptr);

  QTreeWidgetItem* AddFolder(const std::string& caption, int level, uint32_t attrs);
  QTreeWidgetItem* AddFile(const std::string& file, int level, uint32_t attrs);
  QTreeWidgetItem* AddFile(QTreeWidgetItem* node, const std::string& file, uint32_t attrs);
  QTreeWidgetItem* AddFile(const std::string& group, const std::string& file, uint32_t attrs);
  void NewFolder(QTreeWidgetItem* node, const std::string& item, uint32_t attrs);
  void NewFile(QTreeWidgetItem* node, const std::string& item, uint32_t attrs);
  uint32_t GetFileAttr(const std::string& group, const std::string& file) const;
  void CopyPath(const std::string& path, core::CStrings& lines);
  void SetFiles(const std::string& path, const core::CStrings& lines);
  void Changed(QTreeWidgetItem* node);
  void SortNode(QTreeWidgetItem* node);
  void Sort() override { SortNode(nullptr); }
  void DelItem(QTreeWidgetItem* node);
  void AddFiles(QTreeWidgetItem* node);
  bool GetDefaultPopup() const { return FPopup != nullptr; }
  void SetDefaultPopup(bool on);
  QMenu* Popup() const { return FPopup; }
  // Opens the popup menu's states for a node (null: none) without showing it.
  void PreparePopup(QTreeWidgetItem* node);
  void DoNewFolder(bool inside);
  // Enter, Insert and Delete of the default popup; true when the key was used.
  bool DoKeyDown(int key);

  void EndUpdate() override;
  QTreeWidgetItem* EndAppendTree() override;

  uint32_t DefFolderAttrs = 0;
  uint32_t DefFileAttrs = 0;
  bool SortTopLevel = false;
  bool AddTopFolder = false;
  std::function<bool(QObject*, core::CStrings& files, bool& isRO)> OnAddFiles;
  std::function<void(CFolderIndex*)> OnChange;
  core::CMethodRef OnChangeRef;

 protected:
  void DoChange(core::CStrings* sender) override;
  std::unique_ptr<core::CStrings> CreateIndex() override;
  void CreateTreeView() override;
  std::unique_ptr<CNodeData> CreateNodeData() override;
  void MakeIndex() override;
  bool CanDrop(QTreeWidgetItem* source, QTreeWidgetItem* target) override { return CanDropNode(source, target); }
  void MoveNode(QTreeWidgetItem* source, QTreeWidgetItem* target) override;
  bool IsReadOnly(QTreeWidgetItem* node) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReportChange();
  void CopyChildren(QTreeWidgetItem* parent, const void* treeNode);
  void CaptionEdited(QTreeWidgetItem* node);
  QMenu* FPopup = nullptr;
  QTreeWidgetItem* FPopupNode = nullptr;
  std::vector<QAction*> FEntries;
};

class CFileIndex : public CTreeIndex {
  Q_OBJECT
  Q_PROPERTY(int BaseDir READ GetBaseDir WRITE SetBaseDir)
  Q_PROPERTY(core::CStrings* External READ GetExternal WRITE SetExternal)
 public:
  Q_INVOKABLE explicit CFileIndex(QWidget* owner = nullptr);

  int GetBaseDir() const { return int(BaseDir); }
  void SetBaseDir(int base) { BaseDir = static_cast<core::CBaseDir>(base); }
  core::CStrings* GetExternal() { return &FExternal; }
  void SetExternal(core::CStrings* lines);
  void BuildIndex();
  QTreeWidgetItem* ProcessIndex(QTreeWidgetItem* node, const std::string& folder, const core::CStrings& lines);
  QTreeWidgetItem* ProcessIndexes(QTreeWidgetItem* node, const core::CStrings& files);

  core::CBaseDir BaseDir = core::CBaseDir::bdNone;
  std::function<void(CFileIndex*, core::CStrings&)> OnBuildIndex;
  std::function<std::string(CFileIndex*, const std::string& name)> OnGetName;

 protected:
  void DoChange(core::CStrings* sender) override;
  void CreateTreeView() override;

 private:
  core::CStringList FExternal;
  core::CStringList FExternalCopy;
};

class CDirMenuItem : public QMenu, public core::IStreamedComponent {
  Q_OBJECT
  Q_PROPERTY(QString Path MEMBER Path)
  Q_PROPERTY(QString Extension MEMBER Extension)
  Q_PROPERTY(int BaseDir READ GetBaseDir WRITE SetBaseDir)
  Q_PROPERTY(bool DeleteExtension MEMBER DeleteExtension)
  Q_PROPERTY(core::CMethodRef OnFileClick MEMBER OnFileClickRef)
 public:
  Q_INVOKABLE explicit CDirMenuItem(QWidget* owner = nullptr);
  int GetBaseDir() const { return int(BaseDir); }
  void SetBaseDir(int base) { BaseDir = static_cast<core::CBaseDir>(base); }
  void Loaded() override;
  // The captions of the listed files, in menu order.
  std::vector<std::string> Captions() const;

  QString Path;
  QString Extension;
  core::CBaseDir BaseDir = core::CBaseDir::bdNone;
  bool DeleteExtension = false;
  std::function<void(CDirMenuItem*, const std::string& file)> OnFileClick;
  core::CMethodRef OnFileClickRef;
};

}  // namespace controls
