/*
 * Tests the tree controls from bare node storage up to a form written to a stream and read back.
 * Lower tests build a tree from caption and level pairs through Fill and then address nodes by
 * their depth-first index, so the order of the pairs fixes what GetNode(i) means in the checks.
 * Tests of the index controls fill them between BeginAppendTree and EndAppendTree, or hand over
 * whole lists, and read the result back from the tree and from callbacks. Sorting, line parsing
 * and the drop rule are checked as tables of cases through free functions. Tests share no state:
 * each builds its own tree, control or temporary folder.
 */
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "controls/forms.h"
#include "controls/indexes.h"
#include "controls/trees.h"
#include "core/components/componentstream.h"
#include "core/listsupport.h"
#include "core/treelist.h"

using controls::CanDropNode;
using controls::CDirMenuItem;
using controls::CFileIndex;
using controls::CFlatTree;
using controls::CFlatTreeNode;
using controls::CFlatTreeView;
using controls::CFolderIndex;
using controls::CForm;
using controls::CNodeData;
using controls::CompareTreeItems;
using controls::naAcceptDrop;
using controls::naAddFiles;
using controls::naAddFolder;
using controls::naDelete;
using controls::naDragOut;
using controls::naEntry10;
using controls::naFile;
using controls::naFolder;
using controls::naPriority;
using controls::naReadOnly;
using controls::naRename;
using controls::ParseIndexLine;
using core::CComponentReader;
using core::CompareStrings;
using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::CTreeList;
using core::WriteComponentStream;

namespace {

namespace fs = std::filesystem;

// A tree of captions written as "caption/level" entries in depth-first order.
void Fill(CFlatTree& tree, std::initializer_list<std::pair<const char*, int>> nodes) {
  // Holds the path from the top level to the node added last. Cutting it to the new node's level
  // leaves the parent at the back: for a/0, b/1, c/2, d/1 it is a, b, c when d arrives, is cut to
  // a, and d goes below a. A level may exceed the one before it by at most one; a larger jump
  // would pad the path with null parents.
  std::vector<QTreeWidgetItem*> parents;
  for (auto& [caption, level] : nodes) {
    parents.resize(size_t(level));
    CFlatTreeNode* n = tree.AddChild(level ? parents.back() : nullptr, caption);
    // Each node gets its own data object, because tests reach through DataOf to set attributes or
    // to search by the data's address.
    n->Data = std::make_unique<CNodeData>();
    parents.push_back(n);
  }
}

// A temporary folder of its own for each test, deleted with its contents when the object leaves
// scope, also when an ASSERT returns early. mkdtemp replaces the X characters in place, so the
// name has to be a writable array and not a string literal.
struct CTempDir {
  fs::path Path;
  CTempDir() {
    char name[] = "/tmp/treestestXXXXXX";
    Path = mkdtemp(name);
  }
  ~CTempDir() { fs::remove_all(Path); }
  // Creates missing parent folders first, since ofstream makes files but no folders. The stream is
  // a temporary that closes at the end of its statement, so the text is on disk before the path is
  // returned.
  std::string Write(const std::string& name, const std::string& text) const {
    fs::create_directories((Path / name).parent_path());
    std::ofstream(Path / name) << text;
    return (Path / name).string();
  }
};

}  // namespace

// Out-of-range and null arguments are ordinary questions here: node lookups answer null, while
// index and level lookups answer -1.
TEST(FlatTree, EmptyTreeAnswersNothing) {
  CFlatTree tree;
  EXPECT_EQ(tree.GetOpenCount(), 0);
  EXPECT_EQ(tree.GetOpenItem(0), nullptr);
  EXPECT_EQ(tree.GetNode(0), nullptr);
  EXPECT_EQ(tree.GetNode(-1), nullptr);
  EXPECT_EQ(tree.OpenIndexOf(nullptr), -1);
  EXPECT_EQ(CFlatTree::LevelOf(nullptr), -1);
}

// Two numberings are compared. GetNode and IndexOf count all nodes depth first, so Devices is 3;
// GetOpenItem and OpenIndexOf count just the nodes whose ancestors are all expanded, so Devices is
// 1 while Project is collapsed.
TEST(FlatTree, WalksLevelsAndSearch) {
  CFlatTree tree;
  Fill(tree, {{"Project", 0}, {"src", 1}, {"main.asm", 2}, {"Devices", 0}});
  QTreeWidgetItem* project = tree.GetNode(0);
  QTreeWidgetItem* main = tree.GetNode(2);
  EXPECT_EQ(tree.IndexOf(tree.GetNode(3)), 3);
  EXPECT_EQ(CFlatTree::LevelOf(project), 0);
  EXPECT_EQ(CFlatTree::LevelOf(main), 2);
  EXPECT_EQ(CFlatTree::GetChildrenCount(project), 2);
  // With a null base the path starts at the top level; with a base node it starts just below that
  // node, which leaves out "Project".
  EXPECT_EQ(CFlatTree::GetPath(main, nullptr), "Project\\src\\main.asm");
  EXPECT_EQ(CFlatTree::GetPath(main, project), "src\\main.asm");
  // Collapsed: only the top level is on the open chain.
  EXPECT_EQ(tree.GetOpenCount(), 2);
  EXPECT_EQ(tree.OpenIndexOf(main), -1);
  EXPECT_EQ(tree.OpenIndexOf(tree.GetNode(3)), 1);
  tree.expandAll();
  EXPECT_EQ(tree.GetOpenCount(), 4);
  EXPECT_EQ(tree.GetOpenItem(2), main);
  // With everything expanded the valid open indexes are 0 to 3, so 4 is the first one past the
  // end.
  EXPECT_EQ(tree.GetOpenItem(4), nullptr);

  // The 7 is a marker no node here has as its level. A hit overwrites it with 0, and a miss has to
  // leave it alone, which the second search checks.
  unsigned level = 7;
  EXPECT_EQ(tree.Find(QString("Devices"), &level), tree.GetNode(3));
  EXPECT_EQ(level, 0u);
  level = 7;
  EXPECT_EQ(tree.Find(QString("devices"), &level), nullptr);  // letter case counts
  EXPECT_EQ(level, 7u);
  EXPECT_EQ(tree.Find(QString("Devices"), 1u), nullptr);  // only level 0 is searched
  EXPECT_EQ(tree.Find(QString("src"), 0u), nullptr);      // not a top-level node
  // The cast picks the overload that searches by data address. Unlike the caption searches above,
  // it finds a node at level 2.
  EXPECT_EQ(tree.Find(static_cast<const void*>(CFlatTree::DataOf(main))), main);
}

// Deleting a takes its whole subtree along, and the callback runs for each node after its
// descendants: c, b, d, a. The handler reads the caption, so the node must still be intact when it
// is announced. The bold node c goes as a descendant, and the tree has to forget it rather than
// keep a pointer to a deleted node. Only e is left.
TEST(FlatTree, DeleteAnnouncesChildrenFirstAndClearsBold) {
  CFlatTree tree;
  Fill(tree, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 0}});
  std::vector<std::string> order;
  tree.OnBeforeDelete = [&](CFlatTree*, QTreeWidgetItem* n) { order.push_back(n->text(0).toStdString()); };
  tree.SetBolded(tree.GetNode(2));
  EXPECT_TRUE(tree.GetNode(2)->font(0).bold());
  tree.DeleteNode(tree.GetNode(0));
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "d", "a"}));
  EXPECT_EQ(tree.Bolded(), nullptr);
  EXPECT_EQ(tree.NodeCount(), 1);
}

// A null node sorts the top level and the levels below it, as Y and z change places under b. Node
// b moves from index 0 to index 2 and has to arrive there still expanded.
TEST(FlatTree, SortKeepsExpandedNodes) {
  CFlatTree tree;
  Fill(tree, {{"b", 0}, {"z", 1}, {"Y", 1}, {"a", 0}, {"x", 1}});
  tree.GetNode(0)->setExpanded(true);
  tree.SortNode(nullptr);
  std::vector<std::string> walk;
  for (int i = 0; i < tree.NodeCount(); ++i) walk.push_back(tree.GetNode(i)->text(0).toStdString());
  EXPECT_EQ(walk, (std::vector<std::string>{"a", "x", "b", "Y", "z"}));
  EXPECT_TRUE(tree.GetNode(2)->isExpanded());
}

TEST(FlatTree, WheelDoesNothingWhenAllFit) {
  CFlatTreeView view;
  view.resize(200, 300);
  view.show();
  Fill(*view.Tree(), {{"a", 0}, {"b", 0}});
  // Neither a node index nor the usual -1 for none, so any call of the handler would show as a
  // change.
  int top = -2;
  view.Tree()->OnTopItemChanged = [&](int i) { top = i; };
  // An angle delta of -120 is one wheel notch downwards. Two rows fit easily into 300 pixels, so
  // there is nothing to scroll and the top item must not be reported.
  QWheelEvent wheel(QPointF(10, 10), view.Tree()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.Tree()->viewport(), &wheel);
  EXPECT_EQ(top, -2);
  EXPECT_TRUE(view.Bar()->isHidden());
}

TEST(FlatTreeView, ScrollBarFollowsTheOpenNodes) {
  CFlatTreeView view;
  view.resize(150, 80);
  view.show();
  view.Tree()->BeginUpdate();
  for (int i = 0; i < 40; ++i) view.Tree()->AddChild(nullptr, QString("node %1").arg(i));
  view.Tree()->EndUpdate();
  QApplication::processEvents();  // the bar applies its visibility in a posted call
  // The bar counts in open nodes and not in pixels: 40 nodes have indexes 0 to 39, so the last one
  // is the largest offset.
  EXPECT_EQ(view.Bar()->GetMaxOfs(), 39);
  EXPECT_FALSE(view.Bar()->isHidden());
  // The bar stands at the right edge over the whole height, beside the tree.
  EXPECT_EQ(view.Bar()->geometry().right(), view.width() - 1);
  EXPECT_EQ(view.Bar()->height(), view.height());
  // QRect::right() is the last column inside the rectangle, so one is added to reach the first
  // column of the bar.
  EXPECT_EQ(view.Tree()->geometry().right() + 1, view.Bar()->x());
  // Both directions are checked: the bar moves the tree, then scrolling the tree moves the bar.
  // The second check compares with the actual top item instead of 30, so it holds wherever the
  // scrolling stops.
  view.Bar()->SetOffset(10);
  EXPECT_EQ(view.Tree()->OpenIndexOf(view.Tree()->TopItem()), 10);
  view.Tree()->scrollToItem(view.Tree()->GetNode(30), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(view.Bar()->GetOffset(), view.Tree()->OpenIndexOf(view.Tree()->TopItem()));
}

// The colour of a node's row, away from its caption.
static QRgb RowColour(CFlatTree& tree, QTreeWidgetItem* node) {
  // Samples one pixel at three quarters of the row's width and half its height. The captions are
  // single letters, so the point lies on the row's background, and grab() paints the viewport
  // afresh for each call.
  const QRect r = tree.visualItemRect(node);
  return tree.viewport()->grab().toImage().pixel(r.left() + r.width() * 3 / 4, r.center().y());
}

// HideSelection shows the selected row only while the tree has the focus.
TEST(FlatTreeView, HideSelectionShowsTheSelectionOnlyWithTheFocus) {
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hidden" : "shown");
    QWidget window;
    window.resize(220, 200);
    // Both child widgets belong to the window, which deletes them at the end of each pass.
    auto* view = new CFlatTreeView(&window);
    view->setGeometry(0, 0, 200, 150);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 160, 100, 20);
    Fill(*view->Tree(), {{"a", 0}, {"b", 0}, {"c", 0}});
    view->SetHideSelection(hide);
    const QRgb base = view->Tree()->palette().color(QPalette::Base).rgb();
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus steps below would be
    // meaningless if activation failed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The line edit exists to hold the focus away from the tree. QTRY_VERIFY keeps processing
    // events until the change has arrived, or fails after its timeout.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QTreeWidgetItem* b = view->Tree()->GetNode(1);
    view->Tree()->setCurrentItem(b);
    // The row has the plain background exactly when hiding is on, so one comparison serves both
    // passes.
    EXPECT_EQ(RowColour(*view->Tree(), b) == base, hide) << "without the focus";
    view->Tree()->setFocus();
    QTRY_VERIFY(view->Tree()->hasFocus());
    EXPECT_NE(RowColour(*view->Tree(), b), base) << "with the focus";
  }
}

// ShowLines draws the dotted line from a child to its parent in the child's indentation.
TEST(FlatTreeView, ShowLinesJoinsChildrenToTheirParents) {
  for (bool lines : {false, true}) {
    SCOPED_TRACE(lines ? "lines" : "no lines");
    CFlatTreeView view;
    view.resize(200, 150);
    Fill(*view.Tree(), {{"a", 0}, {"b", 1}, {"c", 1}});
    // The children need visible rows, since visualItemRect gives an empty rectangle for a node
    // under a collapsed parent.
    view.Tree()->expandAll();
    view.SetShowLines(lines);
    view.show();
    CFlatTree& tree = *view.Tree();
    const QRgb base = tree.palette().color(QPalette::Base).rgb();
    const QRect r = tree.visualItemRect(tree.GetNode(1));
    // The middle of the indentation step directly left of the caption. With a row starting at 40
    // and an indentation of 20 this is 40 - 20 + 10 = 30.
    const int x = r.left() - tree.indentation() + tree.indentation() / 2;
    const QImage image = tree.viewport()->grab().toImage();
    int drawn = 0;
    // Counts the pixels in that column that differ from the background over the height of the row.
    // A dotted line leaves gaps, so the test asks for at least one such pixel instead of a full
    // column.
    for (int y = r.top(); y <= r.bottom(); ++y) drawn += image.pixel(x, y) != base;
    EXPECT_EQ(drawn > 0, lines) << drawn;
  }
}

// SortType orders every level at once and keeps new and renamed nodes in order.
TEST(FlatTreeView, SortTypeKeepsEveryLevelOrdered) {
  CFlatTreeView view;
  CFlatTree& tree = *view.Tree();
  // Joins the captions in depth-first order with a blank after each, which is why the expected
  // strings end in a blank.
  const auto walk = [&tree] {
    std::string out;
    for (int i = 0; i < tree.NodeCount(); ++i) out += tree.GetNode(i)->text(0).toStdString() + " ";
    return out;
  };
  Fill(tree, {{"c", 0}, {"b", 0}});
  // Switching sorting on also orders nodes that were there before. From then on AddChild and
  // setText put a node in its place: c at index 4 becomes "0" and moves to the front.
  view.SetSortType(true);
  EXPECT_EQ(walk(), "b c ");
  tree.AddChild(nullptr, "a");
  QTreeWidgetItem* b = tree.GetNode(1);
  tree.AddChild(b, "z");
  tree.AddChild(b, "y");
  EXPECT_EQ(walk(), "a b y z c ");
  tree.GetNode(4)->setText(0, "0");
  EXPECT_EQ(walk(), "0 a b y z ");
  // Switching it off leaves the order as it is and stops further sorting, so "1" is appended at
  // the end although it would belong after "0".
  view.SetSortType(false);
  tree.AddChild(nullptr, "1");
  EXPECT_EQ(walk(), "0 a b y z 1 ");
}

// With HotTrack one branch per level is open: opening or selecting a node closes its open
// siblings. Without it, branches stay as they are.
TEST(FlatTreeView, HotTrackKeepsOneBranchOpen) {
  for (bool hot : {false, true}) {
    SCOPED_TRACE(hot ? "hot" : "plain");
    CFlatTreeView view;
    view.SetHotTrack(hot);
    CFlatTree& tree = *view.Tree();
    Fill(tree, {{"a", 0}, {"a1", 1}, {"b", 0}, {"b1", 1}, {"c", 0}, {"c1", 1}});
    // The pointers are taken by depth-first index, which does not depend on which branches are
    // open.
    QTreeWidgetItem *a = tree.GetNode(0), *b = tree.GetNode(2), *c = tree.GetNode(4);
    a->setExpanded(true);
    b->setExpanded(true);
    EXPECT_EQ(a->isExpanded(), !hot);
    EXPECT_TRUE(b->isExpanded());
    // Selecting c is enough to open it when HotTrack is on, and that in turn closes b. Without it
    // c stays closed and b stays open.
    tree.setCurrentItem(c);
    EXPECT_EQ(c->isExpanded(), hot);
    EXPECT_EQ(b->isExpanded(), !hot);
  }
}

// ---- Index rules without a window ----

TEST(TreeIndexRules, SortOrder) {
  // Each case gives attributes and caption of two nodes and the expected sign. With naPriority
  // set, the top byte of the attributes is the rank. It has to be compared unsigned: 0xF0 is 240
  // and comes after 0x10, but as a signed byte it would be -16 and come first.
  struct {
    uint32_t a1;
    const char* c1;
    uint32_t a2;
    const char* c2;
    int sign;
  } cases[] = {
      {naFolder, "zeta", naFile, "alpha", -1},                                                // folders first
      {0, "b", naPriority | (1u << 24), "a", 1},                                              // priority first
      {naFolder | naPriority | (2u << 24), "a", naFolder | naPriority | (1u << 24), "b", 1},  // smaller first
      {naPriority | (0xF0u << 24), "a", naPriority | (0x10u << 24), "b", 1},                  // unsigned top byte
      {0, "Main.asm", 0, "main.ASM", 0},                                                      // case ignored
      {0, "a", 0, "B", -1},
  };
  for (auto& c : cases) {
    // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before the comparison.
    int r = CompareTreeItems(c.a1, c.c1, c.a2, c.c2);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.c1 << " / " << c.c2;
  }
}

// A line is a caption, optionally followed by a bar and a file. Two leading blanks make one level
// and an odd blank is dropped, so 3 / 2 gives level 1 and 4 blanks give level 2. Blanks around the
// caption are trimmed, and a line without a caption is rejected even if it names a file.
TEST(TreeIndexRules, IndexLines) {
  struct {
    const char* line;
    bool ok;
    const char* caption;
    int level;
    const char* file;
  } cases[] = {
      {"Help | help.htm", true, "Help", 0, "help.htm"},
      {"  Start | start.htm#top", true, "Start", 1, "start.htm#top"},
      {"   Three", true, "Three", 1, ""},  // three blanks: level 1
      {"    Deep   ", true, "Deep", 2, ""},
      {" | orphan.htm", false, "", 0, "orphan.htm"},
      {"", false, "", 0, ""},
  };
  for (auto& c : cases) {
    std::string caption, file;
    int level = -1;
    EXPECT_EQ(ParseIndexLine(c.line, caption, level, file), c.ok) << c.line;
    // For a rejected line only the return value matters; the outputs are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(caption, c.caption) << c.line;
    EXPECT_EQ(level, c.level) << c.line;
    EXPECT_EQ(file, c.file) << c.line;
  }
}

namespace {
// root(accepts drops, children drag out) > a (folder) > [a1 (file), sub (folder) > s1]; b (folder, no drops)
struct CDropFixture {
  CFlatTree tree;
  QTreeWidgetItem *root, *a, *a1, *sub, *s1, *b;
  CDropFixture() {
    Fill(tree, {{"root", 0}, {"a", 1}, {"a1", 2}, {"sub", 2}, {"s1", 3}, {"b", 1}});
    // Sets the attributes of the node at a depth-first index and returns the node, so the numbers
    // below must match the order in Fill. Of the six nodes only a carries naDragOut.
    auto set = [this](int i, uint32_t attrs) {
      CFlatTree::DataOf(tree.GetNode(i))->Attributes = attrs;
      return tree.GetNode(i);
    };
    root = set(0, naFolder | naAcceptDrop);
    a = set(1, naFolder | naAcceptDrop | naDragOut);
    a1 = set(2, naFile | naDelete);
    sub = set(3, naFolder | naAcceptDrop);
    s1 = set(4, naFile);
    b = set(5, naFolder);
  }
};
}  // namespace

// Two conditions decide: the target must accept drops, and each folder the source has to leave on
// the way up to the common ancestor must carry naDragOut. Moving a1 to sub leaves no folder, since
// sub lies in a; moving s1 to a leaves sub, which does not allow it.
TEST(TreeIndexRules, DropRule) {
  CDropFixture f;
  struct {
    QTreeWidgetItem* source;
    QTreeWidgetItem* target;
    bool allowed;
  } cases[] = {
      {f.a1, f.sub, true},     // same parent
      {f.a1, f.b, false},      // the target takes no drops
      {f.s1, f.a, false},      // sub lets none of its nodes out
      {f.a1, f.root, true},    // a lets nodes out; the chains meet at root
      {f.sub, f.root, true},   // sub itself leaves a, which lets nodes out
      {f.a1, nullptr, false},  // no target
  };
  for (auto& c : cases)
    EXPECT_EQ(CanDropNode(c.source, c.target), c.allowed) << (c.source ? c.source->text(0).toStdString() : "") << " -> "
                                                          << (c.target ? c.target->text(0).toStdString() : "");
}

// ---- Tree index ----

TEST(TreeIndex, AppendProtocolAndDuplicates) {
  // Within a run, AddNode puts a node below the latest one of the level above. Adding "Group"
  // again at level 0 returns the existing node and makes it the current parent, so the lines after
  // it join the earlier children.
  CFolderIndex index;
  index.BeginAppendTree(nullptr, -1);
  index.AddNode("Group", 0);
  index.AddNode("one", 1);
  index.AddNode("two", 1);
  index.AddNode("deep", 2);
  index.AddNode("Other", 0);
  QTreeWidgetItem* again = index.AddNode("Group", 0);
  index.AddNode("three", 1);
  index.AddNode("one", 1);  // below the top level duplicates are added
  index.EndAppendTree();
  CFlatTree* tree = index.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(again, tree->topLevelItem(0));
  // The children are one, two, three and the second one. Sorted they read one, one, three, two,
  // which puts "two" at index 3 with its own child still below it.
  EXPECT_EQ(again->childCount(), 4);
  // The folder index sorts the run's children at its end.
  ASSERT_EQ(again->child(3)->text(0), "two");
  ASSERT_EQ(again->child(3)->childCount(), 1);
  EXPECT_EQ(again->child(3)->child(0)->text(0), "deep");

  // With duplicates allowed the same top-level caption makes a new node, so the count goes from 2
  // to 3.
  index.AllowDuplicate = true;
  index.BeginAppendTree(nullptr, -1);
  index.AddNode("Group", 0);
  index.EndAppendTree();
  EXPECT_EQ(tree->topLevelItemCount(), 3);
}

TEST(TreeIndex, SelectionByItem) {
  CFolderIndex index;
  // The selection is remembered before any node exists and must survive the filling that follows.
  // Once the nodes are there, an unknown item is refused and the old selection stays.
  EXPECT_TRUE(index.SelectItem("/w/b.asm"));  // no view yet: kept for later
  EXPECT_EQ(index.GetSelectedItem(), "/w/b.asm");
  index.BeginUpdate();
  index.BeginAppendTree(nullptr, -1);
  index.AddFolder("Sources", 0, naFolder);
  index.AddFile("/w/a.asm", 1, 0);
  index.AddFile("/w/b.asm", 1, 0);
  index.EndAppendTree();
  index.EndUpdate();
  index.Loaded();
  EXPECT_EQ(index.GetSelectedItem(), "/w/b.asm");
  EXPECT_FALSE(index.SelectItem("/w/missing.asm"));
  EXPECT_EQ(index.GetSelectedItem(), "/w/b.asm");
  EXPECT_FALSE(index.SelectItem("/W/A.ASM"));  // exact match only
  // GetItem reports 0 for a file that was added at level 1 directly below Sources, so this value
  // is not the node's level in the tree.
  int level = -1;
  EXPECT_NE(index.GetItem("Sources", "/W/A.ASM", &level), nullptr);  // letter case ignored
  EXPECT_EQ(level, 0);
  EXPECT_TRUE(index.BoldItem("/w/a.asm"));
  EXPECT_EQ(index.GetBoldedItem(), "/w/a.asm");
  // The file was added with attributes 0 and still reads back as naFile, so callers need not pass
  // that bit.
  EXPECT_EQ(index.GetFileAttr("Sources", "/w/a.asm"), uint32_t(naFile));
}

TEST(FolderIndex, FilesRoundTrip) {
  CFolderIndex index;
  index.DefFolderAttrs = naFolder;
  index.BeginAppendTree(nullptr, -1);
  index.AddFolder("Project", 0, naFolder);
  index.EndAppendTree();
  // Plain lines are files and go into the folder named last, or directly into the group before any
  // folder line. A line in angle brackets names a folder by its path below the group.
  CStringList lines{"/w/b.asm", "/w/a.asm", "<lib>", "/w/lib/c.asm", "<lib/x>", "<lib/x/deep>", "/w/d.asm"};
  int changes = 0;
  index.OnChange = [&](CFolderIndex*) { ++changes; };
  index.SetFiles("Project", lines);
  // The whole list counts as one change, not one for each line.
  EXPECT_EQ(changes, 1);
  CFlatTree* tree = index.Tree();
  // A folder line with two separators makes a folder at level 3 under a level-0 group.
  QTreeWidgetItem* deep = index.GetItem("Project", "/w/d.asm", nullptr);
  ASSERT_NE(deep, nullptr);
  // Project is level 0, lib 1, x 2 and deep 3, so the file inside deep is at level 4.
  EXPECT_EQ(CFlatTree::LevelOf(deep), 4);
  EXPECT_EQ(deep->parent()->text(0), "deep");
  CStringList files;
  index.GetFiles("Project", files);
  // Folders sort before files; the files of a group come before its folders' lines.
  EXPECT_EQ(files.ToVector(),
            (CTextList{"/w/a.asm", "/w/b.asm", "<lib>", "/w/lib/c.asm", "<lib/x>", "<lib/x/deep>", "/w/d.asm"}));
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "lib");
  CStringList items;
  index.GetItems("Project", items);
  // GetItems gives the files of all depths without the folder lines: seven lines less three
  // folders is four.
  EXPECT_EQ(items.Count(), 4);
}

TEST(FolderIndex, IndexListAndTreeInStep) {
  CFolderIndex index;
  CTreeList list;
  list.AddNode("Project", "", 0, naFolder | naAddFiles);
  list.AddNode("main.asm", "/p/main.asm", 1, naFile | naDelete);
  list.AddNode("inc", "", 1, naFolder);
  list.AddNode("regs.inc", "/p/regs.inc", 2, naFile | naReadOnly);
  index.SetIndex(&list);
  CFlatTree* tree = index.Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->NodeCount(), 4);
  // Sorted on the way in: the folder before the file.
  EXPECT_EQ(tree->GetNode(1)->text(0), "inc");
  std::string opened;
  bool ro = false;
  index.OnOpenItem = [&](QObject*, const std::string& item, bool isRO) {
    opened = item;
    ro = isRO;
  };
  // Sorting has made the order Project, inc, regs.inc, main.asm, so index 2 is regs.inc. Its
  // naReadOnly attribute arrives in the handler as the read-only flag.
  index.OpenItem(tree->GetNode(2));
  EXPECT_EQ(opened, "/p/regs.inc");
  EXPECT_TRUE(ro);
  CStrings* back = index.GetIndex();
  EXPECT_EQ(back->Count(), 4);
  EXPECT_EQ(CompareStrings(*back, list) == 0, false);  // reordered: the folder comes first now
  // The lines are loaded into a fresh list to show that they carry levels and file names: the node
  // is found by its path and still has its file.
  CTreeList again;
  again.Assign(*back);
  EXPECT_EQ(again.GetNode("Project\\inc\\regs.inc")->File, "/p/regs.inc");
}

TEST(FolderIndex, DropCopiesWhatCannotMove) {
  CFolderIndex index;
  index.DefFileAttrs = naDelete;
  index.BeginAppendTree(nullptr, -1);
  index.AddFolder("A", 0, naFolder | naAcceptDrop);
  index.AddFile("/x/keep.asm", 1, 0);
  index.AddFolder("B", 0, naFolder | naAcceptDrop);
  index.AddFile("/x/move.asm", 1, naDelete);
  index.EndAppendTree();
  QTreeWidgetItem* a = index.GetNode("A", nullptr);
  QTreeWidgetItem* b = index.GetNode("B", nullptr);
  // Without naDelete the source cannot be taken out of A, so B receives a copy and has two
  // children while A keeps its one. The next drop has naDelete on its source and is a real move: B
  // goes back to one and A grows to two.
  index.DropOn(a->child(0), b);
  EXPECT_EQ(a->childCount(), 1);  // the source stays
  EXPECT_EQ(b->childCount(), 2);
  index.DropOn(index.GetItem("B", "/x/move.asm", nullptr), a);
  EXPECT_EQ(a->childCount(), 2);
  EXPECT_EQ(b->childCount(), 1);
}

TEST(FolderIndex, EmptyCaptionKeepsTheOldOne) {
  CFolderIndex index;
  index.BeginAppendTree(nullptr, -1);
  index.AddFolder("Folder", 0, naFolder | naRename);
  index.EndAppendTree();
  QTreeWidgetItem* node = index.Tree()->GetNode(0);
  // The text is set on the node directly and not through an editor, so the refusal of an empty
  // caption applies to code that renames nodes too.
  node->setText(0, "");
  EXPECT_EQ(node->text(0), "Folder");
  node->setText(0, "Renamed");
  EXPECT_EQ(node->text(0), "Renamed");
}

TEST(FolderIndex, PopupEntriesFollowTheAttributes) {
  CFolderIndex index;
  index.SetDefaultPopup(true);
  index.AddTopFolder = true;
  index.BeginAppendTree(nullptr, -1);
  index.AddFolder("Group", 0, naFolder | naAddFolder | naAddFiles);
  index.AddFile("/f.asm", 1, naDelete | naReadOnly | naEntry10);
  index.EndAppendTree();
  QMenu* menu = index.Popup();
  ASSERT_NE(menu, nullptr);
  // Entries are addressed by position in the menu, and separators count as actions, so adding or
  // moving an entry shifts the numbers used below.
  auto enabled = [menu](int i) { return menu->actions()[i]->isEnabled(); };
  index.PreparePopup(index.Tree()->GetNode(1));
  EXPECT_TRUE(enabled(0));
  EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);
  EXPECT_TRUE(enabled(2));  // its parent lets folders be made
  EXPECT_FALSE(enabled(4));
  EXPECT_TRUE(enabled(7));
  EXPECT_TRUE(enabled(9));
  EXPECT_TRUE(menu->actions()[9]->isChecked());
  EXPECT_TRUE(menu->actions()[10]->isChecked());
  EXPECT_FALSE(enabled(11));
  // With no node under the menu, entries that need one are disabled. Making a folder stays
  // possible because AddTopFolder is set.
  index.PreparePopup(nullptr);
  EXPECT_TRUE(enabled(2));
  EXPECT_FALSE(enabled(0));
  EXPECT_FALSE(enabled(7));

  // Delete removes a deletable node; without the default popup the key is not taken.
  index.Tree()->setCurrentItem(index.Tree()->GetNode(1));
  EXPECT_TRUE(index.DoKeyDown(Qt::Key_Delete));
  EXPECT_EQ(index.Tree()->NodeCount(), 1);
  index.SetDefaultPopup(false);
  // The node that was current has just been deleted, so the remaining one is made current before
  // the next key.
  index.Tree()->setCurrentItem(index.Tree()->GetNode(0));
  EXPECT_FALSE(index.DoKeyDown(Qt::Key_Insert));
}

TEST(FolderIndex, DoubleClickOpensFilesOnly) {
  CFolderIndex index;
  // The control needs a size and has to be shown, and its group expanded, before the row positions
  // used for the clicks mean anything.
  index.resize(200, 200);
  index.show();
  index.BeginAppendTree(nullptr, -1);
  index.AddFolder("Group", 0, naFolder);
  index.AddFile("/g/f.asm", 1, 0);
  index.EndAppendTree();
  index.Tree()->expandAll();
  std::vector<std::string> opened;
  index.OnOpenItem = [&](QObject*, const std::string& item, bool) { opened.push_back(item); };
  CFlatTree* tree = index.Tree();
  auto at = [tree](int i) { return tree->visualItemRect(tree->GetNode(i)).center(); };
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at(1));
  EXPECT_TRUE(opened.empty());  // a single click does not open here
  // The file is clicked before its group, because a double click on a parent can collapse it and
  // hide the file's row. The group click must add nothing to the list.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at(1));
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at(0));
  EXPECT_EQ(opened, (std::vector<std::string>{"/g/f.asm"}));
}

// ---- File index ----

TEST(FileIndex, BuildsFromIndexTexts) {
  CTempDir dir;
  // File names in an index text are relative to the folder of that text, so start.htm resolves
  // into help, and the part after # is kept. Both texts start with "Manual", which must end up as
  // one shared node.
  dir.Write("help/one.ndx", "Manual\n  Start | start.htm\n  Keys | keys/list.htm#f1\n$Name\n");
  dir.Write("two.ndx", "Manual | manual.htm\n");
  CFileIndex index;
  CStringList external{(dir.Path / "help/one.ndx").string(), (dir.Path / "missing.ndx").string(),
                       (dir.Path / "two.ndx").string()};
  // Setting the list builds the tree at once. The missing file in the middle is passed over and
  // does not stop the one after it from being read.
  index.SetExternal(&external);
  CFlatTree* tree = index.Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* manual = tree->topLevelItem(0);
  ASSERT_EQ(manual->childCount(), 2);
  EXPECT_EQ(CFlatTree::DataOf(manual->child(0))->Item, (dir.Path / "help/start.htm").string());
  EXPECT_EQ(CFlatTree::DataOf(manual->child(1))->Item, (dir.Path / "help/keys/list.htm#f1").string());
  // The later file's line gives the shared node its item.
  EXPECT_EQ(CFlatTree::DataOf(manual)->Item, (dir.Path / "manual.htm").string());
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "$Name");  // no name resolver: as written

  // The resolver gets the name without its leading $. Captions are made while building, so it
  // takes effect only after BuildIndex runs again.
  index.OnGetName = [](CFileIndex*, const std::string& name) { return "<" + name + ">"; };
  index.BuildIndex();
  EXPECT_EQ(index.Tree()->topLevelItem(1)->text(0), "<Name>");
}

TEST(DirMenuItem, ListsTheFolderSorted) {
  CTempDir dir;
  for (const char* f : {"Russian.Lng", "English.Lng", "notes.txt"}) dir.Write(f, "x");
  CDirMenuItem item;
  item.Path = QString::fromStdString(dir.Path.string());
  // The extension is given without a dot. It keeps notes.txt out of the menu, and DeleteExtension
  // decides whether it shows in the captions.
  item.Extension = "Lng";
  item.DeleteExtension = true;
  std::string clicked;
  item.OnFileClick = [&](CDirMenuItem*, const std::string& f) { clicked = f; };
  // Reads the folder and fills the menu. A second call replaces the entries instead of adding to
  // them, which is how the changed setting below takes effect.
  item.Loaded();
  EXPECT_EQ(item.Captions(), (std::vector<std::string>{"English", "Russian"}));
  item.actions()[1]->trigger();
  // The handler receives the name as the entry shows it, here without the extension.
  EXPECT_EQ(clicked, "Russian");
  item.DeleteExtension = false;
  item.Loaded();
  EXPECT_EQ(item.Captions(), (std::vector<std::string>{"English.Lng", "Russian.Lng"}));
}

TEST(FolderIndex, StreamsWithItsForm) {
  CForm form;
  // The form is the parent, so it deletes the index and the index is written along with it.
  auto* index = new CFolderIndex(&form);
  index->setObjectName("Project");
  index->DefFolderAttrs = naFolder | naRename;
  CTreeList list;
  list.AddNode("Blinker", "", 0, naFolder);
  list.AddNode("main.asm", "/p/main.asm", 1, naFile | naDelete);
  index->SetIndex(&list);
  index->SelectItem("/p/main.asm");
  std::vector<uint8_t> data;
  WriteComponentStream(&form, data);

  CForm copy;
  CComponentReader reader(data.data(), data.size());
  // Fills an existing empty form. The index inside it is created from the stream and is then found
  // by its object name.
  reader.ReadRoot(&copy);
  auto* read = copy.findChild<CFolderIndex*>("Project");
  ASSERT_NE(read, nullptr);
  // The index makes a view for itself, so a view also read from the stream as a child would give
  // two.
  EXPECT_EQ(copy.findChildren<CFlatTreeView*>().size(), 1u);  // the index's own view only
  ASSERT_NE(read->Tree(), nullptr);
  EXPECT_EQ(read->Tree()->NodeCount(), 2);
  EXPECT_EQ(read->DefFolderAttrs, uint32_t(naFolder | naRename));
  EXPECT_EQ(read->GetItem("Blinker", "/p/main.asm", nullptr), read->Tree()->GetNode(1));
}
