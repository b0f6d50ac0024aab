/*
 * Keeps folders and files as linked nodes and shows them as numbered text lines, so the same data
 * can be reached by index, by path or by walking. New nodes go through Link, which sets the level
 * and raises Descendants up to the root; FreeChildren and Unlink lower those counts again. Reading
 * by index uses the counts to skip whole subtrees, plus a cursor that has to be dropped whenever
 * the structure changes. Changes run between Changing and TreeChanged, or Changed when no node
 * moves. Adding by level attaches to the last branch, so a parent must be added before its
 * children.
 */
#include "core/treelist.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <vector>

#include "core/paths.h"
#include "core/strconv.h"
#include "core/textforms.h"

namespace core {

namespace {

using CNode = CTreeList::CNodeInfo;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Attributes are written as an unsigned number, so values of 2^31 and above keep their bits.
std::string NodeText(const CNode* node) {
  // The number is put in front here and FileAttrToString gets 0 in its place. Attributes of 0
  // write nothing, which ParseLine reads back as 0.
  std::string line = node->Attributes ? std::to_string(node->Attributes) : std::string();
  return line + FileAttrToString(IndexFileToString(node->Name, node->File), 0, node->Level);
}

// Reads a tree line into attributes, level, name and file; raises EConvertError when malformed.
void ParseLine(const std::string& line, uint32_t& attributes, int& level, std::string& name, std::string& file) {
  size_t lt = line.find('<');
  attributes = 0;
  // A "<" at position 0 means that no number was written, so attributes stay 0. The test also
  // guarantees that number[0] exists.
  if (lt != std::string::npos && lt > 0) {
    std::string_view number(line.data(), lt);
    // A signed number is accepted too and keeps its bit pattern: "-1" becomes 0xFFFFFFFF.
    if (number[0] == '-')
      attributes = static_cast<uint32_t>(StrToInt(number));
    else {
      // Read in 64 bits so that 4294967295 still fits, while 4294967296 is refused instead of
      // wrapping to 0.
      int64_t v = StrToInt64(number);
      if (v < 0 || v > UINT32_MAX) throw EConvertError("'" + std::string(number) + "' is not a valid attribute value");
      attributes = static_cast<uint32_t>(v);
    }
  }
  int ignored;
  std::string rest = StringToFileAttr(lt == std::string::npos ? line : line.substr(lt), ignored, level);
  name = StringToIndexFile(rest, file);
}

// The node after node in depth-first order, staying below base; null at the end.
CNode* NextBelow(CNode* node, const CNode* base) {
  // Children come first, then the next sibling, then the next sibling of the nearest ancestor that
  // has one. The loop tests for base before it reads Next, so the walk cannot slip into base's own
  // siblings; a base without children ends at once.
  if (node->FirstChild) return node->FirstChild;
  while (node && node != base) {
    if (node->Next) return node->Next;
    node = node->Parent;
  }
  return nullptr;
}

}  // namespace

CTreeList::CTreeList(uint32_t defFolderAttrs, uint32_t defFileAttrs)
    : DefFolderAttrs(defFolderAttrs), DefFileAttrs(defFileAttrs) {}

CTreeList::~CTreeList() { FreeChildren(&FRoot); }

std::string CTreeList::NodeLine(const CNodeInfo* node) { return NodeText(node); }

// ---- structure ----

CTreeList::CNodeInfo* CTreeList::Link(CNodeInfo* parent, const std::string& name, const std::string& file,
                                      uint32_t attributes) {
  auto* node = new CNodeInfo;
  node->Name = name;
  node->File = file;
  node->Attributes = attributes;
  // The level comes from the parent, so a node's Level is its depth whatever level the caller
  // asked for.
  node->Level = parent->Level + 1;
  node->Parent = parent;
  if (parent->LastChild)
    parent->LastChild->Next = node;
  else
    parent->FirstChild = node;
  parent->LastChild = node;
  // Each ancestor counts the new node, the root included; GetCount and the index search depend on
  // these sums.
  for (CNodeInfo* p = parent; p; p = p->Parent) ++p->Descendants;
  FCursor = nullptr;
  return node;
}

void CTreeList::FreeChildren(CNodeInfo* node) {
  // Iterative, so that a very deep tree cannot exhaust the stack.
  std::vector<CNodeInfo*> pending;
  for (CNodeInfo* c = node->FirstChild; c; c = c->Next) pending.push_back(c);
  while (!pending.empty()) {
    CNodeInfo* n = pending.back();
    pending.pop_back();
    // The children have to be collected before n is deleted, because their links start in n.
    for (CNodeInfo* c = n->FirstChild; c; c = c->Next) pending.push_back(c);
    delete n;
  }
  // Kept in a local because the first pass of the loop below sets node->Descendants itself to 0,
  // and the ancestors still need the old number.
  int removed = node->Descendants;
  node->FirstChild = node->LastChild = nullptr;
  for (CNodeInfo* p = node; p; p = p->Parent) p->Descendants -= removed;
  FCursor = nullptr;
}

void CTreeList::Unlink(CNodeInfo* node) {
  CNodeInfo* parent = node->Parent;
  CNodeInfo* prev = nullptr;
  // Siblings are linked forward only, so the predecessor has to be searched from the first child.
  // It stays null when node is the first, and then the parent's FirstChild is moved on instead.
  for (CNodeInfo* c = parent->FirstChild; c && c != node; c = c->Next) prev = c;
  (prev ? prev->Next : parent->FirstChild) = node->Next;
  if (parent->LastChild == node) parent->LastChild = prev;
  // The node takes its whole subtree out of the counts: with 4 descendants each ancestor loses 5.
  for (CNodeInfo* p = parent; p; p = p->Parent) p->Descendants -= node->Descendants + 1;
  node->Next = nullptr;
  FCursor = nullptr;
}

void CTreeList::TreeChanged() {
  // The cursor goes before Changed, so that a line read in response to the change is searched
  // afresh and not from an outdated position.
  FCursor = nullptr;
  Changed();
}

// Follows last children down from the start node to level - 1. Level 0 under the root (-1) gives
// the root itself; level 2 gives the last child of the root's last child. The result is null when
// the branch ends too early or the start node already lies deeper than level - 1.
CTreeList::CNodeInfo* CTreeList::FindParent(CNodeInfo* from, int level) const {
  if (level < 0) return nullptr;
  CNodeInfo* node = from;
  while (node->Level < level - 1 && node->LastChild) node = node->LastChild;
  return node->Level == level - 1 ? node : nullptr;
}

// ---- lines ----

CTreeList::CNodeInfo* CTreeList::GetNode(int index) const {
  // With the index inside this range and the counts exact, the search below cannot run off the end
  // of a sibling list.
  if (index < 0 || index >= FRoot.Descendants) return nullptr;
  if (FCursor && index == FCursorIndex) return FCursor;
  CNodeInfo* node;
  if (FCursor && index == FCursorIndex + 1) {
    node = NextBelow(FCursor, &FRoot);
  } else {
    node = FRoot.FirstChild;
    int n = index;
    while (n > 0) {
      // n counts the nodes still to pass before the wanted one. If A has 2 descendants and B
      // follows it, index 2 enters A with n = 1, while index 3 skips A and its subtree (3 - 1 - 2
      // = 0) and stops at B.
      if (n - 1 < node->Descendants) {
        node = node->FirstChild;
        n -= 1;
      } else {
        n -= 1 + node->Descendants;
        node = node->Next;
      }
    }
  }
  FCursor = node;
  FCursorIndex = index;
  return node;
}

std::string CTreeList::Get(int index) const {
  const CNodeInfo* node = GetNode(index);
  return node ? NodeLine(node) : std::string();
}

int CTreeList::GetCount() const { return FRoot.Descendants; }

void CTreeList::Put(int index, const std::string& line) {
  CNodeInfo* node = GetNode(index);
  if (!node) return;
  uint32_t attributes;
  int level;
  std::string name, file;
  // Parsed before Changing, so a malformed line raises its error while the node is still untouched
  // and no change has been announced.
  ParseLine(line, attributes, level, name, file);
  Changing();
  node->Attributes = attributes;
  node->Name = name;
  node->File = file;
  // Changed is enough here: no node moves, so the cursor stays valid.
  Changed();
}

int CTreeList::Add(const std::string& line) {
  uint32_t attributes;
  int level;
  std::string name, file;
  ParseLine(line, attributes, level, name, file);
  CNodeInfo* parent = FindParent(&FRoot, level);
  if (!parent) return -1;
  Changing();
  Link(parent, name, file, attributes);
  TreeChanged();
  // The parent lies on the path of last children, so the new node is the last one in depth-first
  // order too.
  return FRoot.Descendants - 1;
}

void CTreeList::Insert(int index, const std::string& line) {
  if (index != GetCount()) throw EStringListError("A tree list inserts lines only at its end");
  Add(line);
}

void CTreeList::Delete(int) { throw EStringListError("A tree list does not delete single lines"); }

void CTreeList::Clear() {
  if (!FRoot.FirstChild) return;
  Changing();
  FreeChildren(&FRoot);
  TreeChanged();
}

void CTreeList::CopyTree(const CTreeList& source) {
  // Copies in depth-first order; parents[l + 1] is the copy of the last node of level l.
  std::vector<CNodeInfo*> parents{&FRoot};
  for (CNodeInfo* s = source.FRoot.FirstChild; s; s = NextBelow(s, &source.FRoot)) {
    // Cuts the path back to the ancestors of s. For a node of level 1 two entries remain, the root
    // and the last copy of level 0, and the latter becomes the parent.
    parents.resize(static_cast<size_t>(s->Level) + 1);
    parents.push_back(Link(parents.back(), s->Name, s->File, s->Attributes));
  }
}

void CTreeList::Assign(const CStrings& source) {
  // Without this test, Clear would empty the source before it is copied.
  if (&source == this) return;
  if (auto* tree = dynamic_cast<const CTreeList*>(&source)) {
    CUpdateGuard guard(*this);
    Clear();
    Changing();
    CopyTree(*tree);
    TreeChanged();
    return;
  }
  CStrings::Assign(source);
}

// ---- sorting ----

int CTreeList::Compare(const CNodeInfo* a, const CNodeInfo* b) {
  // Bit 0 outranks everything else, the top byte included. Of two nodes with bit 11 and equal bit
  // 0, 0x02000800 comes before 0x05000800 because 2 < 5, whatever their names are.
  bool a0 = a->Attributes & 1, b0 = b->Attributes & 1;
  if (a0 != b0) return a0 ? -1 : 1;
  bool a11 = a->Attributes & 0x800, b11 = b->Attributes & 0x800;
  if (a11 != b11) return a11 ? -1 : 1;
  if (a11) {
    uint32_t ta = a->Attributes >> 24, tb = b->Attributes >> 24;
    if (ta != tb) return ta < tb ? -1 : 1;
  }
  return CStrings::CompareIC(a->Name, b->Name);
}

void CTreeList::SortChildren(CNodeInfo* node) {
  if (!node->FirstChild || !node->FirstChild->Next) return;
  std::vector<CNodeInfo*> children;
  for (CNodeInfo* c = node->FirstChild; c; c = c->Next) children.push_back(c);
  // A stable sort keeps nodes that compare equal, such as names differing only in case, in their
  // present order.
  std::stable_sort(children.begin(), children.end(),
                   [](const CNodeInfo* a, const CNodeInfo* b) { return Compare(a, b) < 0; });
  // Only sibling links and the parent's two ends are rewritten. Subtrees move along with their top
  // node, so levels and counts stay right.
  node->FirstChild = children.front();
  for (size_t i = 0; i + 1 < children.size(); ++i) children[i]->Next = children[i + 1];
  children.back()->Next = nullptr;
  node->LastChild = children.back();
}

void CTreeList::Sort() {
  Changing();
  // An explicit stack replaces recursion, so the depth of the tree does not matter. The order in
  // which nodes are taken is free, as each sort touches only one list of siblings.
  std::vector<CNodeInfo*> pending{&FRoot};
  while (!pending.empty()) {
    CNodeInfo* node = pending.back();
    pending.pop_back();
    SortChildren(node);
    for (CNodeInfo* c = node->FirstChild; c; c = c->Next)
      if (c->FirstChild) pending.push_back(c);
  }
  TreeChanged();
}

// ---- lookups ----

CTreeList::CNodeInfo* CTreeList::FindPath(const std::string& path, bool ignoreCase) const {
  CNodeInfo* node = const_cast<CNodeInfo*>(&FRoot);
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // A leading separator therefore gives the root, and "a//b" gives a. A single trailing
    // separator is harmless as well: "a/" ends the outer loop with a found.
    if (end == pos) break;  // an empty name ends the walk where it is
    std::string_view name(path.data() + pos, end - pos);
    CNodeInfo* found = nullptr;
    for (CNodeInfo* c = node->FirstChild; c && !found; c = c->Next)
      if (ignoreCase ? SameIC(c->Name, name) : c->Name == name) found = c;
    if (!found) return nullptr;
    node = found;
    pos = end + 1;
  }
  return node;
}

CTreeList::CNodeInfo* CTreeList::GetNode(const std::string& path) const { return FindPath(path, false); }

CTreeList::CNodeInfo* CTreeList::GetNodeIC(const std::string& path) const { return FindPath(path, true); }

CTreeList::CNodeInfo* CTreeList::GetNode(const std::string& path, const std::string& file) const {
  CNodeInfo* base = FindPath(path, false);
  if (!base) return nullptr;
  // The search starts at the first child, so the path's own node is never a result.
  for (CNodeInfo* n = base->FirstChild; n; n = NextBelow(n, base))
    if (n->File == file) return n;
  return nullptr;
}

CTreeList::CNodeInfo* CTreeList::GetNodeIC(const std::string& path, const std::string& file) const {
  CNodeInfo* base = FindPath(path, true);
  if (!base) return nullptr;
  for (CNodeInfo* n = base->FirstChild; n; n = NextBelow(n, base))
    if (SameIC(n->File, file)) return n;
  return nullptr;
}

CTreeList::CNodeInfo* CTreeList::GetItemIC(const std::string& path, const std::string& name) const {
  CNodeInfo* base = FindPath(path, true);
  if (!base) return nullptr;
  for (CNodeInfo* n = base->FirstChild; n; n = NextBelow(n, base))
    if (SameIC(n->Name, name)) return n;
  return nullptr;
}

// ---- adding and deleting ----

CTreeList::CNodeInfo* CTreeList::AddNode(const std::string& name, const std::string& file, int level,
                                         uint32_t attributes) {
  // Levels are absolute in append mode too: below a target of level 2, its direct children are
  // added with level 3.
  CNodeInfo* parent = FindParent(FAppendMode ? FAppendTarget : &FRoot, level);
  if (!parent) return nullptr;
  Changing();
  CNodeInfo* node = Link(parent, name, file, attributes);
  TreeChanged();
  return node;
}

int CTreeList::AddNode(const std::string& parentPath, const std::string& name, const std::string& file,
                       uint32_t attributes) {
  CNodeInfo* parent = GetNode(parentPath);
  if (!parent) return -1;
  Changing();
  CNodeInfo* node = Link(parent, name, file, attributes);
  TreeChanged();
  return node->Level;
}

CTreeList::CNodeInfo* CTreeList::AddFolder(const std::string& name, int level, uint32_t attributes) {
  return AddNode(name, std::string(), level, attributes);
}

CTreeList::CNodeInfo* CTreeList::AddFile(const std::string& file, int level, uint32_t attributes) {
  // The name is taken from the corrected path, while File keeps the text exactly as it was passed.
  return AddNode(GetFileName(CorrectFilePath(file)), file, level, attributes);
}

int CTreeList::AddFile(const std::string& parentPath, const std::string& file, uint32_t attributes) {
  return AddNode(parentPath, GetFileName(CorrectFilePath(file)), file, attributes);
}

void CTreeList::DelNode(CNodeInfo* node) {
  if (!node || node == &FRoot) return;
  Changing();
  // The target must not point to a deleted node; later appends go to the root instead.
  if (FAppendTarget == node) FAppendTarget = &FRoot;
  // Emptying the node first brings its Descendants to 0, so Unlink then takes just 1 from each
  // ancestor.
  FreeChildren(node);
  Unlink(node);
  delete node;
  TreeChanged();
}

void CTreeList::DeleteChildren(CNodeInfo* node) {
  if (!node || !node->FirstChild) return;
  Changing();
  FreeChildren(node);
  TreeChanged();
}

void CTreeList::BeginAppendTree(CNodeInfo* node) {
  FAppendMode = true;
  FAppendTarget = node ? node : &FRoot;
}

CTreeList::CNodeInfo* CTreeList::EndAppendTree() {
  FAppendMode = false;
  return FAppendTarget;
}

// ---- scans, walks and file lists ----

void CTreeList::LoadTree(const std::string& folder, const std::string& mask) {
  CUpdateGuard guard(*this);
  Clear();
  ScanFolder(folder, mask, [this](const std::string& path, const CFindData& entry, int level) {
    if (OnAddFile) return OnAddFile(path, entry, level);
    // The entry is hung below the last node one level up, so a folder has to be reported before
    // its contents; an entry without such a parent is not added.
    AddNode(entry.Name, path + entry.Name, level, entry.Attributes);
    return true;
  });
}

void CTreeList::ForEach(uint32_t wanted, uint32_t skipped, const CNodeMethod& method, CNodeInfo* start) {
  if (!start) start = &FRoot;
  std::vector<CNodeInfo*> resume;  // where each level above goes on
  CNodeInfo* node = start->FirstChild;
  for (;;) {
    while (node) {
      // A node that fails the filter is still descended into; a false answer skips the node's own
      // children as well as its later siblings. With wanted = 0 the method is not called at all.
      // The node's links are read after the call, so the method must not delete it.
      if ((node->Attributes & wanted) && !(node->Attributes & skipped) && !method(node)) break;  // ends this level
      if (node->FirstChild) {
        resume.push_back(node->Next);
        node = node->FirstChild;
      } else
        node = node->Next;
    }
    if (resume.empty()) return;
    node = resume.back();
    resume.pop_back();
  }
}

void CTreeList::GetItems(const std::string& path, CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  CNodeInfo* base = GetNode(path);
  if (!base) return;
  std::unordered_set<std::string> seen;
  // Starts at the path's own node, unlike the searches by file value.
  for (CNodeInfo* n = base; n; n = NextBelow(n, base))
    if (!n->File.empty() && seen.insert(n->File).second) list.Add(n->File);
}

void CTreeList::GetFiles(const std::string& path, CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  CNodeInfo* base = GetNode(path);
  if (!base) return;
  struct CPending {
    CNodeInfo* Node;
    std::string Prefix;
  };
  // Writes the childless nodes first and stacks those with children, so that files stand directly
  // under the line of their folder. Having children is what makes a node a folder here, not its
  // attributes.
  auto writeFiles = [&](CNodeInfo* node, const std::string& prefix, std::vector<CPending>& pending) {
    for (CNodeInfo* c = node->FirstChild; c; c = c->Next)
      if (!c->FirstChild) list.Add(c->File);
    size_t mark = pending.size();
    for (CNodeInfo* c = node->FirstChild; c; c = c->Next)
      if (c->FirstChild) pending.push_back({c, prefix});
    // The stack is taken from its end, so the new entries are reversed to come out in sibling
    // order. With a holding b, and c after a, the folder lines are "<a>", "<a/b>", "<c>".
    std::reverse(pending.begin() + static_cast<long>(mark), pending.end());
  };
  std::vector<CPending> pending;
  writeFiles(base, std::string(), pending);
  while (!pending.empty()) {
    CPending p = std::move(pending.back());
    pending.pop_back();
    list.Add("<" + p.Prefix + p.Node->Name + ">");
    writeFiles(p.Node, p.Prefix + p.Node->Name + "/", pending);
  }
}

void CTreeList::SetFiles(const std::string& path, const CStrings& list) {
  CNodeInfo* node = GetNode(path);
  if (!node) return;
  CUpdateGuard guard(*this);
  DeleteChildren(node);
  bool oldMode = FAppendMode;
  CNodeInfo* oldTarget = FAppendTarget;
  // Appending starts at this node because a search from the root would follow the last branch of
  // the whole tree, which need not contain it.
  BeginAppendTree(node);
  const int level = node->Level;
  int fileLevel = level + 1;
  int n = list.GetCount();
  for (int i = 0; i < n; ++i) {
    std::string line = list.Get(i);
    if (line.size() >= 2 && line.front() == '<' && line.back() == '>') {
      int separators;
      std::string name = GetFileName(CorrectFilePath(line.substr(1, line.size() - 2)), separators);
      // Under the root (level -1), a result of 0 separators puts the folder at level 0 and its
      // files at 1; with 1 separator they go to 1 and 2. Only the last name of the path is added,
      // so the line of the parent folder has to come earlier, as GetFiles writes it.
      AddFolder(name, level + 1 + separators, DefFolderAttrs);
      fileLevel = level + 2 + separators;
    } else
      AddFile(line, fileLevel, DefFileAttrs);
  }
  EndAppendTree();
  // Restores the caller's append state, so SetFiles can be used between BeginAppendTree and
  // EndAppendTree.
  FAppendMode = oldMode;
  FAppendTarget = oldTarget;
}

}  // namespace core
