/*
 * Checks a string list that holds named sections and also shows them as one flat run of lines. The
 * flat form starts with the section count, then gives name, first index and last index for each
 * section, then the data lines; indexes count from zero over the flat list. Section edits show up
 * in that text, and text that is loaded, added or assigned is turned back into sections. The tests
 * go both ways, so writer and reader must change together.
 */
#include "core/sectionslist.h"

#include <gtest/gtest.h>

#include "core/tests/test_util.h"

using core::CSectionsList;
using core::CStringList;
using core::CStrings;
using core::EStringListError;

using Lines = std::vector<std::string>;

namespace {
// Passing false makes the list copy the data, so the two local lists may go out of scope here.
void FillAB(CSectionsList& list) {
  CStringList a{"x", "y"}, b;
  list.AddSection("A", &a, false);
  list.AddSection("B", &b, false);
}
}  // namespace

TEST(SectionsList, NewListIsEmpty) {
  CSectionsList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.SectionsCount(), 0);
}

TEST(SectionsList, FlatFormAndBack) {
  CSectionsList list;
  FillAB(list);
  // Two sections give 1 + 2 * 3 = 7 header lines, so x has index 7 and y index 8. B is empty,
  // which is written as a last index one below the first: 9 and 8.
  const Lines flat{"2", "A", "7", "8", "B", "9", "8", "x", "y"};
  EXPECT_EQ(list.ToVector(), flat);

  CSectionsList back;
  // The bracket lets the flat text arrive as one change; its first line alone promises two
  // sections that are not there yet.
  back.BeginUpdate();
  back.AddStrings(flat);
  back.EndUpdate();
  ASSERT_EQ(back.SectionsCount(), 2);
  EXPECT_EQ(back.GetSectionName(0), "A");
  EXPECT_EQ(back.GetSectionData(0)->ToVector(), (Lines{"x", "y"}));
  EXPECT_EQ(back.GetSectionName(1), "B");
  EXPECT_EQ(back.GetSectionData(1)->GetCount(), 0);
}

TEST(SectionsList, FileRoundTripIsIdentical) {
  TempDir dir;
  // Three sections take ten header lines, so data starts at index 10. The middle section is empty
  // (12, 11) and the next one starts at the same index, 12.
  const std::string text = "3\r\nA\r\n10\r\n11\r\nempty\r\n12\r\n11\r\nC\r\n12\r\n12\r\nx\r\ny\r\nz\r\n";
  dir.Write("s.txt", text);
  CSectionsList list;
  list.LoadFromFile(dir.File("s.txt"));
  ASSERT_EQ(list.SectionsCount(), 3);
  EXPECT_EQ(list.GetSectionData(2)->ToVector(), (Lines{"z"}));
  list.SaveToFile(dir.File("t.txt"));
  EXPECT_EQ(dir.Read("t.txt"), text);

  // Loading into a list that holds sections replaces them.
  dir.Write("u.txt", "1\nQ\n4\n4\nq\n");
  list.LoadFromFile(dir.File("u.txt"));
  ASSERT_EQ(list.SectionsCount(), 1);
  EXPECT_EQ(list.GetSectionName(0), "Q");
  EXPECT_EQ(list.GetText("\n"), "1\nQ\n4\n4\nq\n");
}

TEST(SectionsList, MalformedFlatTextNamesTheLine) {
  TempDir dir;
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"two\nA\n4\n3\n", 1},   // count not a number
      {"5\nA\n4\n3\n", 1},     // more sections than lines
      {"1\nA\nx\n3\n", 3},     // first index not a number
      {"1\nA\n4\n9\nq\n", 4},  // last index beyond the text
      {"1\nA\n2\n2\nq\n", 3},  // data inside the header lines
      {"1\nA\n4\n1\nq\n", 4},  // last before first - 1
      {"-1\n", 1},
  };
  for (const auto& c : cases) {
    dir.Write("bad.txt", c.text);
    CSectionsList list;
    try {
      list.LoadFromFile(dir.File("bad.txt"));
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const EStringListError& e) {
      // Reported line numbers count from one, while the indexes inside the text count from zero.
      // Calling rfind with position 0 is a starts-with test.
      EXPECT_EQ(std::string(e.what()).rfind(dir.File("bad.txt") + ":" + std::to_string(c.line) + ":", 0), 0u)
          << e.what();
    }
    EXPECT_EQ(list.SectionsCount(), 0);
    // A refused load has to close its own update bracket too, or later changes would still count
    // as nested.
    EXPECT_EQ(list.UpdateCount(), 0);
  }
}

TEST(SectionsList, LookupByNameExactAndIgnoringCase) {
  CSectionsList list;
  FillAB(list);
  EXPECT_EQ(list.GetSectionIndex("a"), -1);
  EXPECT_EQ(list.GetSectionIndex("B"), 1);
  EXPECT_EQ(list.GetSectionIndexIC("a"), 0);
  EXPECT_EQ(list.GetSectionIndexIC("c"), -1);
}

TEST(SectionsList, ClearDeleteAndChange) {
  CSectionsList list;
  list.BeginUpdate();
  list.Add("0");
  list.EndUpdate();
  list.Clear();  // no sections: the flat lines stay
  EXPECT_EQ(list.ToVector(), (Lines{"0"}));

  CSectionsList two;
  FillAB(two);
  EXPECT_EQ(two.GetCount(), 9);
  two.Clear();
  EXPECT_EQ(two.GetCount(), 0);

  CSectionsList one;
  CStringList d{"1"};
  one.AddSection("S", &d, false);
  EXPECT_EQ(one.GetCount(), 5);
  one.DelSection(0);
  // Deleting the last section empties the flat form; no "0" line remains.
  EXPECT_EQ(one.GetCount(), 0);

  CSectionsList list3;
  FillAB(list3);
  CStringList repl{"r"};
  list3.ChgSection(1, "Z", &repl, false);
  list3.InsSection(0, "F", nullptr, false);
  // The inserted section raises the header from 7 to 10 lines, so the indexes of A and Z move as
  // well.
  EXPECT_EQ(list3.ToVector(), (Lines{"3", "F", "10", "9", "A", "10", "11", "Z", "12", "12", "x", "y", "r"}));
}

TEST(SectionsList, CopyAndOwnership) {
  CSectionsList list;
  CStringList mine{"a"};
  list.AddSection("copy", &mine, false);
  mine.Add("b");
  EXPECT_EQ(list.GetSectionData(0)->GetCount(), 1);

  // With true the list holds this very object, not a copy, and the test leaves its deletion to the
  // list.
  auto* owned = new CStringList{"o"};
  int calls = 0;
  owned->OnChange = [&](CStrings&) { ++calls; };
  list.AddSection("own", owned, true);
  EXPECT_EQ(list.GetSectionData(1), owned);
  EXPECT_EQ(list.GetCount(), 9);
  owned->Add("o2");  // edits of a section's lines show in the flat form
  // The caller's own handler still runs, even though the list also has to learn of the edit.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(list.ToVector(), (Lines{"2", "copy", "7", "7", "own", "8", "9", "a", "o", "o2"}));
}

TEST(SectionsList, SectionChangesInsideAnUpdateAreKept) {
  CSectionsList list;
  int changes = 0;
  list.OnChange = [&](CStrings&) { ++changes; };
  list.BeginUpdate();
  FillAB(list);
  list.EndUpdate();
  // Closing the bracket must not rebuild the sections from flat text that predates them.
  EXPECT_EQ(list.SectionsCount(), 2);
  EXPECT_EQ(list.GetCount(), 9);
  EXPECT_EQ(changes, 1);

  CSectionsList copy;
  copy.Assign(list);  // the flat text carries the sections
  ASSERT_EQ(copy.SectionsCount(), 2);
  EXPECT_EQ(copy.GetSectionData(0)->ToVector(), (Lines{"x", "y"}));
}
