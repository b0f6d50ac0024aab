// The list operations of the dialogs on real list boxes and list views, and default names
// of controls placed on one owner.
#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

#include "controls/listcontrols.h"
#include "controls/textgrid.h"
#include "core/components/componentmodel.h"

using controls::CFlatText;
using controls::CompactItems;
using controls::DelItem;
using controls::DownItem;
using controls::FocusItem;
using controls::MoveAllItems;
using controls::MoveSelItems;
using controls::UpItem;
using core::ComponentClassName;
using core::CreateComponent;
using core::SetUniqueNameIfNeed;

namespace {

// Each character of items becomes one item, and each character of selected marks the item with
// exactly that text. A letter in selected must therefore occur in items, because first() needs a
// non-empty result.
void Fill(QListWidget& box, const char* items, const char* selected = "") {
  box.clear();
  for (const char* p = items; *p; ++p) box.addItem(QString(QChar(*p)));
  for (const char* p = selected; *p; ++p)
    box.findItems(QString(QChar(*p)), Qt::MatchExactly).first()->setSelected(true);
}

// Joins the one-letter texts in row order. With withSelection a '*' follows each selected item, so
// "AC*" means two rows with the second one selected.
std::string Items(const QListWidget& box, bool withSelection = false) {
  std::string s;
  for (int i = 0; i < box.count(); ++i) {
    s += box.item(i)->text().toStdString();
    if (withSelection && box.item(i)->isSelected()) s += '*';
  }
  return s;
}

}  // namespace

TEST(ListControls, UpAndDownMoveSelectedBlocks) {
  QListWidget box;
  box.setSelectionMode(QAbstractItemView::ExtendedSelection);
  // In the "CD" up case, C passes B first (ACBD) and then D passes B (ACDB), so the block keeps
  // its inner order while B ends up below it.
  struct {
    const char* selected;
    bool up;
    const char* expected;
  } cases[] = {
      {"ABD", true, "A*B*D*C"},  // the block at the top stays, D moves
      {"CD", false, "ABC*D*"},   // the block at the bottom stays
      {"CD", true, "AC*D*B"},
      {"B", false, "ACB*D"},
  };
  for (auto& c : cases) {
    Fill(box, "ABCD", c.selected);
    if (c.up)
      UpItem(&box);
    else
      DownItem(&box);
    EXPECT_EQ(Items(box, true), c.expected) << c.selected << (c.up ? " up" : " down");
  }
}

TEST(ListControls, MoveAndDeleteKeepTheCurrentPlace) {
  QListWidget source, target;
  Fill(source, "ABC");
  // In the default single selection mode, making a row current also selects it, so C is the item
  // that moves.
  source.setCurrentRow(2);
  MoveSelItems(&source, &target);
  EXPECT_EQ(Items(source), "AB");
  EXPECT_EQ(Items(target), "C");
  EXPECT_EQ(source.currentRow(), 1);  // the new last item
  source.setCurrentRow(0);
  // A goes from row 0 and B slides into its place, so the current row stays 0. The next deletion
  // empties the box and leaves -1.
  DelItem(&source);
  EXPECT_EQ(Items(source), "B");
  EXPECT_EQ(source.currentRow(), 0);
  DelItem(&source);
  EXPECT_EQ(source.currentRow(), -1);
  Fill(source, "XYZ");
  // Needs no selection. The three items are appended behind the C that target already holds.
  MoveAllItems(&source, &target);
  EXPECT_EQ(Items(source), "");
  EXPECT_EQ(Items(target), "CXYZ");

  QListWidget multi, other;
  multi.setSelectionMode(QAbstractItemView::ExtendedSelection);
  Fill(multi, "ABCD", "BD");
  // B and D leave together in their old order. Two items remain, and the last of them, C, ends up
  // selected.
  MoveSelItems(&multi, &other);
  EXPECT_EQ(Items(multi, true), "AC*");
  EXPECT_EQ(Items(other), "BD");
  // Focusing row 0 also takes the selection away from C, even in extended selection mode.
  FocusItem(&multi, 0);
  EXPECT_EQ(Items(multi, true), "A*C");
}

TEST(ListControls, CompactByName) {
  QListWidget box, other;
  Fill(box, "ABC");
  other.addItem("B \"second\"");
  other.addItem("Q \"missing\"");
  // The entry B "second" matches the plain B by the name before the quoted part, so B leaves the
  // box. The other list shrinks as well, from two entries to one.
  CompactItems(&box, &other, true);
  EXPECT_EQ(Items(box), "AC");
  EXPECT_EQ(other.count(), 1);
}

TEST(ListControls, ListViewItemsSwapTheirTexts) {
  QTreeWidget view;
  view.setColumnCount(2);
  // The second column holds the name plus "1", so the checks below can tell whether both columns
  // moved together.
  for (const char* name : {"a", "b", "c"}) view.addTopLevelItem(new QTreeWidgetItem({name, QString(name) + "1"}));
  FocusItem(&view, 2);
  // Row 2 trades its texts with row 1, and the current item follows to row 1.
  UpItem(&view);
  EXPECT_EQ(view.topLevelItem(1)->text(0), "c");
  EXPECT_EQ(view.topLevelItem(1)->text(1), "c1");
  EXPECT_EQ(view.topLevelItem(2)->text(1), "b1");
  EXPECT_EQ(view.indexOfTopLevelItem(view.currentItem()), 1);
  DelItem(&view);
  EXPECT_EQ(view.topLevelItemCount(), 2);
  EXPECT_EQ(view.indexOfTopLevelItem(view.currentItem()), 1);
  // An index of -1 clears the current item.
  FocusItem(&view, -1);
  EXPECT_EQ(view.currentItem(), nullptr);
}

TEST(ComponentNames, UnnamedControlsOfOneOwner) {
  QWidget owner;
  auto* first = new CFlatText(&owner);
  auto* second = new CFlatText(&owner);
  EXPECT_EQ(first->objectName(), "FlatText");
  EXPECT_EQ(second->objectName(), "");
  // The default name is taken by the first control, so the second gets it with a number, counted
  // from 0.
  SetUniqueNameIfNeed(second);
  EXPECT_EQ(second->objectName(), "FlatText0");
}

TEST(ComponentNames, GridsAndListsAreCreatedByClassName) {
  QWidget owner;
  for (const char* name : {"CFlatText", "CFlatScrollBar", "CFlatListBox", "CFlatSimpleListBox", "CFlatSimpleListView",
                           "CFlatSeparator", "CFlatLevelsView", "CFlatValues", "CNumSystems"}) {
    QObject* c = CreateComponent(name, &owner);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(ComponentClassName(c), name);
    EXPECT_EQ(c->parent(), &owner);
  }
}
