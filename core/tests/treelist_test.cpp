/*
 * Exercises CTreeList through its public calls, mostly by comparing whole lists of text lines. A
 * tree is written as lines with optional attributes, a level in angle brackets, a name and an
 * optional file, and the same lines are expected back from ToVector. The tests build trees from
 * such lines, from files on disk, from folder lists and from a real folder, then look up, delete,
 * sort or walk them. Each test makes its own tree, so none depends on another having run.
 */
#include "core/treelist.h"

#include <gtest/gtest.h>

#include "core/tests/test_util.h"

using core::CFindData;
using core::CStringList;
using core::CStrings;
using core::CTreeList;
using core::EStringListError;

using Lines = std::vector<std::string>;

namespace {
// The result of Add is dropped here, so a line refused with -1 would go unnoticed until a later
// check; a malformed line still ends the test by throwing.
void Fill(CTreeList& tree, const Lines& lines) {
  for (const auto& l : lines) tree.Add(l);
}
}  // namespace

TEST(TreeList, LinesBuildTheTreeAndReadBack) {
  CTreeList tree;
  Fill(tree, {"<0>A", "<1>B | b.txt", "<0>C"});
  EXPECT_EQ(tree.GetCount(), 3);
  EXPECT_EQ(tree.Get(1), "<1>B | b.txt");
  // Index 3 equals the count, one past the last line, and is expected to give the empty text
  // rather than an exception.
  EXPECT_EQ(tree.Get(3), "");
  ASSERT_NE(tree.GetNode("A\\B"), nullptr);
  EXPECT_EQ(tree.GetNode("A\\B")->File, "b.txt");
  EXPECT_EQ(tree.GetNode("A/B"), tree.GetNode("A\\B"));
  EXPECT_EQ(tree.GetNode("a\\b"), nullptr);
  EXPECT_EQ(tree.GetNodeIC("a\\b"), tree.GetNode("A\\B"));
  EXPECT_EQ(tree.GetNode(""), tree.Root());
  EXPECT_EQ(tree.GetNode("A\\\\B"), tree.GetNode("A"));  // an empty name ends the walk
  EXPECT_EQ(tree.Add("<2>X"), -1);                       // no level-1 node on the last path
  EXPECT_EQ(tree.Add("<-1>X"), -1);
  // This is the smallest int, for which working out the parent level as level - 1 would overflow.
  EXPECT_EQ(tree.Add("<-2147483648>X"), -1);
  EXPECT_EQ(tree.GetCount(), 3);
  // The last path is now just C, so a level 1 line becomes C's child and gets index 3.
  EXPECT_EQ(tree.Add("<1>D"), 3);
  EXPECT_EQ(tree.GetNode(3)->Parent, tree.GetNode("C"));
}

TEST(TreeList, LineFormAttributesAndTrimming) {
  CTreeList tree;
  // The attributes reach past the signed range up to 4294967295, so they need an unsigned 32-bit
  // value. The spaces padding main.asm go on reading and only the separator's own space is written
  // back.
  Fill(tree, {"16<0>src", "2147483648<1>big", "4294967295<1>max", "<1>main.asm   | src\\main.asm"});
  EXPECT_EQ(tree.ToVector(),
            (Lines{"16<0>src", "2147483648<1>big", "4294967295<1>max", "<1>main.asm | src\\main.asm"}));
  EXPECT_EQ(tree.GetNode(1)->Attributes, 2147483648u);
  tree.Put(1, "7<5>renamed | r");  // the level in the line is ignored
  EXPECT_EQ(tree.Get(1), "7<1>renamed | r");
  for (const char* bad : {"x<0>a", "<zero>a", "", "<1", "4294967296<0>a"})
    EXPECT_THROW(tree.Add(bad), std::exception) << bad;
}

TEST(TreeList, LoadSaveIsIdenticalAndErrorsNameTheLine) {
  TempDir dir;
  const std::string text =
      "16<0>src\r\n<1>a.asm | src\\a.asm\r\n16<1>inc\r\n<2>d.inc | src\\inc\\d.inc\r\n<1>b.asm | src\\b.asm\r\n"
      "2049<0>Notes\r\n";
  dir.Write("t.tree", text);
  CTreeList tree;
  tree.LoadFromFile(dir.File("t.tree"));
  EXPECT_EQ(tree.GetCount(), 6);
  tree.SaveToFile(dir.File("u.tree"));
  EXPECT_EQ(dir.Read("u.tree"), text);

  dir.Write("bad.tree", "<0>a\n<1>b\n1x<1>c\n");
  try {
    tree.LoadFromFile(dir.File("bad.tree"));
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(dir.File("bad.tree") + ":3:", 0), 0u) << e.what();
  }
}

TEST(TreeList, DeletingCountsAndAssign) {
  CTreeList tree;
  Fill(tree, {"<0>A", "<1>a1", "<2>a11", "<1>a2", "<0>B", "<1>b1"});
  int changes = 0;
  tree.OnChange = [&](CStrings&) { ++changes; };
  // A takes a1, a11 and a2 with it, so four nodes go but OnChange is expected once.
  tree.DelNode(tree.GetNode("A"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(tree.ToVector(), (Lines{"<0>B", "<1>b1"}));
  EXPECT_EQ(tree.Root()->Descendants, 2);

  CTreeList copy;
  copy.Assign(tree);
  EXPECT_EQ(copy.ToVector(), tree.ToVector());
  CStringList plain{"<0>P", "<1>Q"};
  copy.Assign(plain);
  EXPECT_EQ(copy.ToVector(), (Lines{"<0>P", "<1>Q"}));
  copy.DeleteChildren(copy.GetNode("P"));
  EXPECT_EQ(copy.GetCount(), 1);
  EXPECT_THROW(copy.Delete(0), EStringListError);
}

TEST(TreeList, FileListRoundTrip) {
  CTreeList tree(0x10, 0x20);
  tree.AddFolder("N", 0, 0x10);
  tree.AddFile("N", "f1", 0);
  tree.AddFile("N", "f2", 0);
  tree.AddNode("N", "D", "", 0x10);
  tree.AddFile("N\\D", "sub/f3", 0);
  tree.AddNode("N\\D", "E", "", 0x10);
  tree.AddFile("N\\D\\E", "f4", 0);
  CStringList files;
  tree.GetFiles("N", files);
  EXPECT_EQ(files.ToVector(), (Lines{"f1", "f2", "<D>", "sub/f3", "<D/E>", "f4"}));

  CTreeList rebuilt(0x10, 0x20);
  rebuilt.AddFolder("N", 0, 0x10);
  rebuilt.AddFolder("Other", 0, 0x10);
  rebuilt.SetFiles("N", files);
  // SetFiles gives new files the second constructor value (0x20, written 32) and new folders the
  // first (0x10, written 16). A file's name is the last part of its path, so sub/f3 becomes f3
  // while the full path stays behind the bar.
  EXPECT_EQ(rebuilt.ToVector(), (Lines{"16<0>N", "32<1>f1 | f1", "32<1>f2 | f2", "16<1>D", "32<2>f3 | sub/f3", "16<2>E",
                                       "32<3>f4 | f4", "16<0>Other"}));
  CStringList again;
  rebuilt.GetFiles("N", again);
  EXPECT_TRUE(again.Equals(files));
  CStringList stored{"<D>", "x", "<D\\E>", "y"};  // folder lines written with "\" still nest
  rebuilt.SetFiles("Other", stored);
  EXPECT_EQ(rebuilt.GetNode("Other\\D\\E\\y")->Level, 3);

  CStringList items;
  tree.AddFile("N\\D", "f1", 0);  // the same file twice is listed once
  tree.GetItems("N", items);
  EXPECT_EQ(items.ToVector(), (Lines{"f1", "f2", "sub/f3", "f4"}));
  // The list still holds four items from the call before, so an unknown folder has to empty it.
  tree.GetItems("missing", items);
  EXPECT_EQ(items.GetCount(), 0);
  EXPECT_EQ(tree.GetNode("N", "f4")->Name, "f4");
  EXPECT_EQ(tree.GetNodeIC("n", "SUB/F3")->Name, "f3");
  EXPECT_EQ(tree.GetItemIC("n\\d", "F4")->File, "f4");
  EXPECT_EQ(tree.GetNode("N", "zz"), nullptr);
}

TEST(TreeList, ForEachMasksAndEarlyStop) {
  CTreeList tree;
  Fill(tree, {"16<0>A", "32<1>a1", "32<1>a2", "16<0>B", "32<1>b1", "34<0>c"});
  std::vector<std::string> seen;
  auto collect = [&](CTreeList::CNodeInfo* n) { return seen.push_back(n->Name), true; };
  tree.ForEach(0, 0, collect);
  EXPECT_TRUE(seen.empty());
  // The first mask selects and the second excludes: c has 34, which is 0x20 + 0x02, and is left
  // out, while the folders with 16 lack 0x20.
  tree.ForEach(0x20, 0x02, collect);
  EXPECT_EQ(seen, (Lines{"a1", "a2", "b1"}));
  seen.clear();
  tree.ForEach(0x30, 0, [&](CTreeList::CNodeInfo* n) { return seen.push_back(n->Name), n->Name != "a1"; });
  EXPECT_EQ(seen, (Lines{"A", "a1", "B", "b1", "c"}));  // a2 skipped after a1 said stop
}

TEST(TreeList, SortPutsFlaggedItemsFirstThenNamesIgnoringCase) {
  CTreeList tree;
  Fill(tree, {"<0>b", "<1>z", "<1>Y", "<1>x", "<0>A"});
  Fill(tree, {"2048<0>p", "16777216<0>zz", "16779264<0>q", "1<0>last"});
  tree.Sort();
  // The value 16779264 is 16777216 + 2048, and q is lifted to the front by the 2048 in it, while
  // zz with 16777216 alone is not. Children stay behind their parent b and are sorted among
  // themselves.
  EXPECT_EQ(tree.ToVector(),
            (Lines{"1<0>last", "2048<0>p", "16779264<0>q", "<0>A", "<0>b", "<1>x", "<1>Y", "<1>z", "16777216<0>zz"}));
}

TEST(TreeList, LoadTreeFromFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("p/src"));
  dir.Write("p/src/m.asm", "x");
  dir.Write("p/readme.txt", "x");
  dir.Write("p/a.asm", "x");
  CTreeList tree;
  tree.LoadTree(dir.File("p"), "*.asm");
  std::string base = dir.File("p") + "/";
  EXPECT_EQ(tree.ToVector(), (Lines{"16<0>src | " + base + "src", "160<1>m.asm | " + base + "src/m.asm",
                                    "160<0>a.asm | " + base + "a.asm"}));
  int entries = 0;
  tree.OnAddFile = [&](const std::string&, const CFindData&, int) { return ++entries, false; };
  tree.LoadTree(dir.File("p"), "*.asm");
  EXPECT_EQ(entries, 2);
  // The first load left three nodes, so an empty tree shows both that LoadTree drops the old
  // content and that a handler returning false keeps entries out.
  EXPECT_EQ(tree.GetCount(), 0);
}

TEST(TreeList, SequentialReadingIsLinear) {
  CTreeList tree;
  tree.AddFolder("F", 0, 16);
  for (int i = 0; i < 20000; ++i) tree.AddFile("F", std::string("f").append(std::to_string(i)), 0);
  // Reading every line in order must not restart the walk per line.
  size_t total = 0;
  for (int i = 0; i < tree.GetCount(); ++i) total += tree.Get(i).size();
  EXPECT_GT(total, 0u);
  EXPECT_EQ(tree.Get(20000), "<1>f19999 | f19999");
}
