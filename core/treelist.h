// A tree of folder and file nodes shown as a list of lines, one per node in depth-first
// order: "<attributes><level>name | file" (attributes left out when 0, " | file" when empty).
// Loading the text of such a list rebuilds its tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/filescan.h"
#include "core/stringlist.h"

namespace core {

class CTreeList : public CStrings {
 public:
  struct CNodeInfo {
    std::string File;
    uint32_t Attributes = 0;
    int Level = -1;  // -1 for the root, 0 for its children
    CNodeInfo* Parent = nullptr;
    CNodeInfo* FirstChild = nullptr;
    CNodeInfo* LastChild = nullptr;
    int Descendants = 0;  // nodes below this one
    std::string Name;
    CNodeInfo* Next = nullptr;  // next sibling
  };
  using CNodeMethod = std::function<bool(CNodeInfo* node)>;

  explicit CTreeList(uint32_t defFolderAttrs = faDirectory, uint32_t defFileAttrs = faArchive);
  ~CTreeList() override;

  // The lines.
  std::string Get(int index) const override;
  int GetCount() const override;
  // Sets attributes, name and file of the node; its level and place stay.
  void Put(int index, const std::string& line) override;
  // Adds a node under the last node of the line's level - 1 on the path of last children;
  // the result is its index (always the last), or -1 when there is no such parent.
  int Add(const std::string& line) override;
  // Only appending is possible (index = count); single lines cannot be deleted.
  void Insert(int index, const std::string& line) override;
  void Delete(int index) override;
  void Clear() override;
  void Assign(const CStrings& source) override;
  // Orders the children of every node: see Compare.
  void Sort();

  CNodeInfo* Root() { return &FRoot; }
  CNodeInfo* GetNode(int index) const;
  // Node reached from the root by names separated by "\" (or "/"); the root for an empty path.
  CNodeInfo* GetNode(const std::string& path) const;
  CNodeInfo* GetNodeIC(const std::string& path) const;
  // First node below the path's node (depth-first) whose file value equals the text.
  CNodeInfo* GetNode(const std::string& path, const std::string& file) const;
  CNodeInfo* GetNodeIC(const std::string& path, const std::string& file) const;
  // First node below the path's node whose name equals the text ignoring case.
  CNodeInfo* GetItemIC(const std::string& path, const std::string& name) const;

  CNodeInfo* AddNode(const std::string& name, const std::string& file, int level, uint32_t attributes);
  int AddNode(const std::string& parentPath, const std::string& name, const std::string& file, uint32_t attributes);
  CNodeInfo* AddFolder(const std::string& name, int level, uint32_t attributes);
  CNodeInfo* AddFile(const std::string& file, int level, uint32_t attributes);
  int AddFile(const std::string& parentPath, const std::string& file, uint32_t attributes);
  void DelNode(CNodeInfo* node);
  void DeleteChildren(CNodeInfo* node);
  void BeginAppendTree(CNodeInfo* node);
  CNodeInfo* EndAppendTree();

  // Clears the tree and fills it from a recursive scan of the folder.
  void LoadTree(const std::string& folder, const std::string& mask);
  // Calls the method for every node below start (the root for null) that has a bit of wanted
  // and none of skipped; a false answer ends the walk of that node's remaining siblings.
  void ForEach(uint32_t wanted, uint32_t skipped, const CNodeMethod& method, CNodeInfo* start = nullptr);
  // The non-empty file values of the path's node and every node below it, each once.
  void GetItems(const std::string& path, CStrings& list) const;
  // The flat file list of the path's subtree: file values and "<folder path>" lines
  // (folder names joined by "/"; "\" is accepted when reading).
  void GetFiles(const std::string& path, CStrings& list) const;
  // Replaces the children of the path's node by a flat file list.
  void SetFiles(const std::string& path, const CStrings& list);
  // Sort order: attribute bit 0 first, then bit 11 (by the top byte when both have it), then
  // names ignoring case. Negative when a comes first.
  static int Compare(const CNodeInfo* a, const CNodeInfo* b);

  uint32_t DefFolderAttrs;
  uint32_t DefFileAttrs;
  // When set, handles every entry of LoadTree instead of adding it; its answer goes to the scan.
  CScanVisitor OnAddFile;

  static std::string NodeLine(const CNodeInfo* node);

 private:
  CNodeInfo* Link(CNodeInfo* parent, const std::string& name, const std::string& file, uint32_t attributes);
  void FreeChildren(CNodeInfo* node);
  void Unlink(CNodeInfo* node);
  CNodeInfo* FindParent(CNodeInfo* from, int level) const;
  CNodeInfo* FindPath(const std::string& path, bool ignoreCase) const;
  void TreeChanged();
  void SortChildren(CNodeInfo* node);
  void CopyTree(const CTreeList& source);

  CNodeInfo FRoot;
  CNodeInfo* FAppendTarget = nullptr;
  bool FAppendMode = false;
  // The node read last and its index: reading the lines in order costs O(1) per line.
  mutable CNodeInfo* FCursor = nullptr;
  mutable int FCursorIndex = -1;
};

}  // namespace core
