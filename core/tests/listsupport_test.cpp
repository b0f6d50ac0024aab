/*
 * Checks how string lists are searched, compared and merged. The searches return an index or -1,
 * the comparisons a sign, and the merging calls change their first argument in place while reading
 * the second. Merge results are compared as whole vectors, so the order of the lines counts as
 * much as their text.
 */
#include "core/listsupport.h"

#include <gtest/gtest.h>

using core::CompactAssigns;
using core::CompactStrings;
using core::CompareStrings;
using core::CompareStringsIC;
using core::CStringList;
using core::IndexOfIC;
using core::MatchIndex;
using core::OrStringsIC;

using Lines = std::vector<std::string>;

TEST(ListSupport, MatchAndSearch) {
  // Both lines share "alp" with "ALPS" once case is ignored, and on a tie the first line wins.
  EXPECT_EQ(MatchIndex(CStringList{"Alpha", "alpine"}, "ALPS"), 0);
  EXPECT_EQ(MatchIndex(CStringList{"abc", "abd"}, "abd"), 1);
  EXPECT_EQ(MatchIndex(CStringList{"abc", "abd"}, "xyz"), -1);
  EXPECT_EQ(MatchIndex(CStringList{"xa", "abc", "abz"}, "abq"), 1);
  EXPECT_EQ(MatchIndex(CStringList{"Bx", "bxy"}, "bxy"), 1);
  EXPECT_EQ(MatchIndex(CStringList{}, "a"), -1);
  // With two equal lines the index of the last one is returned.
  EXPECT_EQ(IndexOfIC(CStringList{"a", "A"}, "a"), 1);
  EXPECT_EQ(IndexOfIC(CStringList{"a", "A"}, "b"), -1);
}

TEST(ListSupport, CompareLists) {
  struct Case {
    Lines a, b;
    int cs, ic;
  } cases[] = {
      {{"a", "b"}, {"a", "b"}, 0, 0},  {{"a"}, {"a", "b"}, -1, -1}, {{"a", "b"}, {"a"}, 1, 1},
      {{"a", "B"}, {"a", "b"}, -1, 0}, {{"b"}, {"a", "z"}, 1, 1},   {{}, {}, 0, 0},
  };
  // The first differing line decides before the length does: "b" against "a", "z" gives 1 although
  // its list is shorter.
  for (const auto& c : cases) {
    CStringList a, b;
    a.AddStrings(c.a);
    b.AddStrings(c.b);
    EXPECT_EQ(CompareStrings(a, b), c.cs);
    EXPECT_EQ(CompareStringsIC(a, b), c.ic);
  }
}

TEST(ListSupport, MergingLines) {
  CStringList target{"One", "two"};
  OrStringsIC(target, CStringList{"ONE", "three", "Three", "four"});
  EXPECT_EQ(target.ToVector(), (Lines{"One", "two", "three", "four"}));

  CStringList t2{"a", "b", "c"};
  CompactStrings(t2, CStringList{"B", "x", "x", "a"}, false);
  EXPECT_EQ(t2.ToVector(), (Lines{"a", "b", "c", "x", "x"}));  // appended lines are not searched
  CStringList t3{"a", "b", "c"};
  // "b" and the first "a" cancel their target lines; the second "a" finds none left and is
  // appended like "x".
  CompactStrings(t3, CStringList{"b", "x", "a", "a"}, true);
  EXPECT_EQ(t3.ToVector(), (Lines{"c", "x", "a"}));
}

TEST(ListSupport, MergingAssignments) {
  struct Case {
    Lines source;
    bool remove;
    Lines result;
  } cases[] = {
      {{"x = 2"}, false, {"x = 1"}},
      {{"x = 1"}, true, {}},
      {{"x = 1"}, false, {"x = 1"}},
      {{"y = 3"}, false, {"x = 1", "y = 3"}},
      {{"plain", "other", "plain"}, false, {"x = 1", "plain", "other"}},
  };
  cases[0].result = {"x = 2"};
  // A source line without a name is appended once: the second "plain" finds the first.
  for (const auto& c : cases) {
    CStringList target{"x = 1"};
    CStringList source;
    source.AddStrings(c.source);
    CompactAssigns(target, source, c.remove);
    EXPECT_EQ(target.ToVector(), c.result);
  }
  CStringList target{"a = 1", "b = 1", "a = 2"};
  CompactAssigns(target, CStringList{"a = 3"}, false);  // the last line with the name is replaced
  EXPECT_EQ(target.ToVector(), (Lines{"a = 1", "b = 1", "a = 3"}));
}
