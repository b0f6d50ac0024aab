// The levels view: the item list's expansion, deletion and value colours without a display,
// then the view's keys and its selection marks.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/levelsview.h"

using controls::CFlatLevelsView;
using controls::CLevelItem;
using controls::CLevelTree;
using core::CStringList;

namespace {

// The owner's data: a node with a value and children, named by its path.
struct CNode {
  std::string Name, Value;
  // The tree keeps raw node pointers as its data. Holding the children by unique_ptr keeps those
  // addresses valid when the vector grows.
  std::vector<std::unique_ptr<CNode>> Children;
  CNode* Add(const std::string& name, const std::string& value) {
    Children.push_back(std::make_unique<CNode>());
    Children.back()->Name = name;
    Children.back()->Value = value;
    return Children.back().get();
  }
};

// Plays the program behind the tree, with a (children a0 to a2) and b at level 0. Bind connects
// the handlers: the tree asks for a node first, then passes that pointer back for the child count
// and the value.
struct COwner {
  CNode root;
  int released = 0;
  COwner() {
    CNode* a = root.Add("a", "1");
    a->Add("a0", "10");
    a->Add("a1", "11");
    a->Add("a2", "12");
    root.Add("b", "2");
  }
  void Bind(CLevelTree& t) {
    // Level-0 items come without a parent and are found by name; children are taken by index,
    // which must be below the count reported for that parent. An unknown name gives null data and
    // the name with a question mark, so a failed lookup can be seen in the list.
    t.OnGetLevelData = [this](void* parent, const std::string& name, int idx, void*& data) -> std::string {
      CNode* node = nullptr;
      if (parent)
        node = static_cast<CNode*>(parent)->Children[size_t(idx)].get();
      else
        for (auto& c : root.Children)
          if (c->Name == name) node = c.get();
      data = node;
      return node ? node->Name : name + "?";
    };
    t.OnGetChildsCount = [](void* data) { return data ? int(static_cast<CNode*>(data)->Children.size()) : 0; };
    t.OnGetValue = [](void* data) { return data ? static_cast<CNode*>(data)->Value : std::string(); };
    // Just counts the call: the nodes belong to the owner and are not freed here.
    t.OnDelLevelData = [this](void*) { ++released; };
  }
};

std::string Names(const CLevelTree& t) {
  std::string s;
  for (int i = 0; i < t.Count(); ++i) s += (i ? " " : "") + t.Item(i).Name;
  return s;
}

}  // namespace

TEST(LevelTree, WithoutDataHandlerThereAreNoItems) {
  CLevelTree t;
  CStringList texts{"a", "b"};
  t.ReCreateLevel0(texts);
  EXPECT_EQ(t.Count(), 0);
  // Index -1 names no existing item, so this is the text of a new one. With nobody to supply its
  // data it is dropped.
  t.TextChanged(-1, false, "c");
  EXPECT_EQ(t.Count(), 0);
}

TEST(LevelTree, ExpandCollapseAndDelete) {
  COwner o;
  CLevelTree t;
  o.Bind(t);
  CStringList texts{"a", "b"};
  t.ReCreateLevel0(texts);
  // The tree is kept as one flat list with children right behind their parent. Parent is an index
  // into that list: a1 is item 2 and points to 0.
  t.Expande(0);
  EXPECT_EQ(Names(t), "a a0 a1 a2 b");
  EXPECT_EQ(t.Item(2).Parent, 0);
  EXPECT_EQ(t.Item(2).Indent, 30);
  EXPECT_TRUE(t.Item(3).Flags & CLevelItem::LastChild);
  EXPECT_EQ(t.GetItemsPerLevel(0), 4);
  // Deleting the last child makes the one before it the last.
  EXPECT_EQ(t.Delete(3), 1);
  // The LastChild flag has to move from a2 to a1, since a2 carried it and is gone.
  EXPECT_TRUE(t.Item(2).Flags & CLevelItem::LastChild);
  EXPECT_EQ(t.Item(0).ChildCount, 2);
  EXPECT_EQ(o.released, 1);
  int n;
  t.Collapse(0, n);
  // Collapse reports how many items it removed, here a0 and a1, because a2 was deleted before.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Names(t), "a b");
  t.Expande(0);
  t.CollapseAll();
  EXPECT_EQ(Names(t), "a b");
  EXPECT_EQ(t.Item(0).Flags, 0u);
  t.OnCanDelItem = [](int level, void*) { return level > 0; };
  // Items at level 0 are protected by the handler, so the number of deleted items is 0.
  EXPECT_EQ(t.Delete(0), 0);
}

TEST(LevelTree, ChangedValuesAreMarkedUntilTheyHold) {
  COwner o;
  CLevelTree t;
  o.Bind(t);
  CStringList texts{"a", "b"};
  t.ReCreateLevel0(texts);
  // A fetch compares with the value fetched before, and ValuesChanged starts a new round. a goes
  // from 1 to 5 and is marked while b stays at 2; in the next round a is still 5 and loses its
  // mark.
  for (int i = 0; i < 2; ++i) t.FetchValue(i);
  EXPECT_FALSE(t.Item(0).Flags & CLevelItem::ValueChanged);  // the first fetch marks nothing
  o.root.Children[0]->Value = "5";
  t.ValuesChanged();
  for (int i = 0; i < 2; ++i) t.FetchValue(i);
  EXPECT_TRUE(t.Item(0).Flags & CLevelItem::ValueChanged);
  EXPECT_FALSE(t.Item(1).Flags & CLevelItem::ValueChanged);
  t.ValuesChanged();
  t.FetchValue(0);
  EXPECT_FALSE(t.Item(0).Flags & CLevelItem::ValueChanged);
  // An edited value goes to the owner, who may refuse it.
  t.OnSetValue = [](void*, std::string& v) { return v != "bad"; };
  t.TextChanged(1, true, "bad");
  EXPECT_EQ(t.Item(1).Value, "2");
  t.TextChanged(1, true, "7");
  EXPECT_EQ(t.Item(1).Value, "7");
  EXPECT_TRUE(t.Item(1).Flags & CLevelItem::ValueChanged);
}

TEST(LevelTree, SelectionMarksMove) {
  std::vector<bool> s = {true, false, true, false, false, false};
  // Marks behind row 1 move by 3, as when three rows are inserted there: the one at 2 goes to 5,
  // the one at 0 stays, and the size remains 6. The call with -3 undoes this exactly.
  CLevelTree::MoveSelection(s, 1, 3);
  EXPECT_EQ(s, (std::vector<bool>{true, false, false, false, false, true}));
  CLevelTree::MoveSelection(s, 1, -3);
  EXPECT_EQ(s, (std::vector<bool>{true, false, true, false, false, false}));
}

TEST(FlatLevelsView, KeysExpandAndEditOnlyWhereAllowed) {
  QWidget owner;
  owner.resize(300, 300);
  COwner o;
  auto* view = new CFlatLevelsView(&owner);
  o.Bind(view->Tree());
  view->Tree().OnCanEditName = [](int level, void*) { return level > 0; };
  view->SetBounds(0, 0, 250, 200);
  CStringList texts{"a", "b"};
  view->SetLevel0(&texts);
  EXPECT_EQ(view->List()->count(), 3);  // two items and the new-item row
  owner.show();
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  view->List()->setFocus();
  view->List()->setCurrentRow(0);
  // The selection is set row by row so that the plus key expands a and nothing else.
  view->List()->item(1)->setSelected(false);
  view->List()->item(0)->setSelected(true);
  QTest::keyClick(view->List(), Qt::Key_Plus);
  EXPECT_EQ(view->Tree().Count(), 5);
  // The five items a, a0, a1, a2 and b, plus the new-item row.
  EXPECT_EQ(view->List()->count(), 6);
  // A printable key on a name that may not be edited starts nothing.
  QTest::keyClick(view->List(), Qt::Key_X);
  EXPECT_FALSE(view->Editor()->IsEdit());
  view->List()->setCurrentRow(1);
  QTest::keyClick(view->List(), Qt::Key_Z);
  ASSERT_TRUE(view->Editor()->IsEdit());
  // Row 1 is a0, at level 1, where names may be edited. The key that opens the editor replaces the
  // old name instead of being added to it.
  EXPECT_EQ(view->Editor()->text(), "z");
  // Swapped in before Return, so the new name must have passed through the owner: the item takes
  // the text returned here, not the one typed.
  view->Tree().OnGetLevelData = [](void*, const std::string& name, int, void*& data) {
    data = nullptr;
    return "renamed " + name;
  };
  QTest::keyClick(view->Editor(), Qt::Key_Return);
  EXPECT_FALSE(view->Editor()->IsEdit());
  EXPECT_EQ(view->Tree().Item(1).Name, "renamed z");
  // A tree change drops the children; the level-0 items stay.
  view->Tree().FetchValue(4);
  view->TreeChanged();
  EXPECT_EQ(view->Tree().Count(), 2);
}

// An edit that is open while the items are rebuilt ends without a change: the typed text
// reaches no item (the index it had may name another one, or none, afterwards).
TEST(FlatLevelsView, AnEditOpenWhileTheTreeChangesWritesNowhere) {
  const struct {
    const char* What;
    int Row;  // of the edited value, after the preparation
    // Prepare runs before the edit is opened and Change while it is open.
    std::function<void(CFlatLevelsView&)> Prepare, Change;
  } cases[] = {
      {"the level-0 list shrinks", 1, [](CFlatLevelsView&) {},
       [](CFlatLevelsView& v) {
         CStringList one{"a"};
         v.SetLevel0(&one);
       }},
      {"a scope change collapses the children", 4,
       [](CFlatLevelsView& v) {
         // After expanding a the rows are a, a0, a1, a2, b, so row 4 is b. Once collapsed, the
         // list has two items and index 4 names none.
         v.List()->item(0)->setSelected(true);
         v.ExpandeSelected();
       },
       [](CFlatLevelsView& v) { v.TreeChanged(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    QWidget owner;
    owner.resize(300, 300);
    COwner o;
    auto* view = new CFlatLevelsView(&owner);
    // With new items allowed, stray text could also end up as an added item, which is why the
    // names are searched for a 7 at the end.
    view->CanAddItem = true;
    o.Bind(view->Tree());
    std::vector<std::string> written;
    view->Tree().OnCanEditValue = [](void*, std::string&) { return true; };
    view->Tree().OnSetValue = [&](void* data, std::string& text) {
      written.push_back(static_cast<CNode*>(data)->Name + "=" + text);
      return true;
    };
    view->SetBounds(0, 0, 250, 200);
    CStringList texts{"a", "b"};
    view->SetLevel0(&texts);
    owner.show();
    c.Prepare(*view);
    view->Edit(c.Row, true, '7');
    ASSERT_TRUE(view->Editor()->IsEdit());
    c.Change(*view);
    // The keys are sent even if the rebuild has already closed the editor: late typing followed by
    // Return must not write either.
    QTest::keyClicks(view->Editor(), "7");
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    EXPECT_FALSE(view->Editor()->IsEdit());
    // The message after << is evaluated when the check fails, so front() isn't called on an empty
    // vector.
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_EQ(Names(view->Tree()).find("7"), std::string::npos) << Names(view->Tree());
  }
}
