/*
 * Checks the general string list: searching, text and file conversion, change notifications,
 * sorting, and the object pointers kept beside the lines. Loading and saving go through the same
 * line rules as the text conversions, and errors in files or indexes surface as one exception
 * type. Notifications and loading both depend on the update counter, which has to return to zero
 * even when a load fails.
 */
#include "core/stringlist.h"

#include <gtest/gtest.h>

#include "core/tests/test_util.h"

using core::CStringList;
using core::CStrings;
using core::EStringListError;

using Lines = std::vector<std::string>;

TEST(StringList, SearchIsCaseInsensitiveUnlessAsked) {
  CStringList list{"Alpha", "beta", "alpha"};
  EXPECT_EQ(list.IndexOf("ALPHA"), 0);
  EXPECT_EQ(list.IndexOf("Beta"), 1);
  list.SetCaseSensitive(true);
  // With case respected the first entry no longer matches, so the result moves from index 0 to 2.
  EXPECT_EQ(list.IndexOf("alpha"), 2);
  EXPECT_EQ(list.IndexOf("Beta"), -1);
}

// A line end closes a line instead of starting a new one: "a\r\n\r\n" gives "a" and one empty
// line, not two.
TEST(StringList, TextAcceptsBothLineEndsAndKeepsLastLine) {
  struct Case {
    const char* text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"x\ry\n", {"x\ry"}},  // a lone carriage return belongs to the line
  };
  for (const auto& c : cases) {
    CStringList list;
    list.SetText(c.text);
    EXPECT_EQ(list.ToVector(), c.lines) << c.text;
  }
  CStringList list{"a", "", "b"};
  EXPECT_EQ(list.GetText(), "a\r\n\r\nb\r\n");
  EXPECT_EQ(list.GetText("\n"), "a\n\nb\n");
}

TEST(StringList, UpdateBracketsRaiseOneNotification) {
  CStringList list;
  int changes = 0, changing = 0;
  list.OnChange = [&](CStrings&) { ++changes; };
  list.OnChanging = [&](CStrings&) { ++changing; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  // The changing handler runs once for the single Add and once for the outermost BeginUpdate; the
  // nested bracket and the edits inside it add nothing.
  EXPECT_EQ(changing, 2);
  list.EndUpdate();  // unmatched end is ignored
  EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(StringList, IndexErrorsAreReported) {
  CStringList list{"a"};
  EXPECT_THROW(list.Get(1), EStringListError);
  EXPECT_THROW(list.Get(-1), EStringListError);
  EXPECT_THROW(list.Delete(1), EStringListError);
  EXPECT_THROW(list.Insert(2, "x"), EStringListError);
  // An index equal to the count is valid for Insert and appends, while 2 on the one-item list
  // above is refused.
  list.Insert(1, "b");
  EXPECT_EQ(list.ToVector(), (Lines{"a", "b"}));
}

TEST(StringList, SortedListKeepsOrderAndFinds) {
  CStringList list{"pear", "Apple", "fig"};
  list.SetSorted(true);
  EXPECT_EQ(list.ToVector(), (Lines{"Apple", "fig", "pear"}));
  // A sorted list picks the place itself, so Add returns the sorted position rather than the last
  // index.
  EXPECT_EQ(list.Add("banana"), 1);
  int index;
  EXPECT_TRUE(list.Find("PEAR", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find("grape", index));
  // On a miss the index tells where the text would go: "grape" belongs between fig at 2 and pear
  // at 3.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.IndexOf("FIG"), 2);
}

TEST(StringList, ObjectsFollowTheirLines) {
  // The list is given addresses of local variables, so it must not delete its objects.
  int a = 1, b = 2;
  CStringList list;
  list.AddObject("a", &a);
  list.AddObject("b", &b);
  list.Exchange(0, 1);
  EXPECT_EQ(list.GetObject(0), &b);
  list.Move(0, 1);
  EXPECT_EQ(list.Get(1), "b");
  EXPECT_EQ(list.GetObject(1), &b);
  CStringList copy;
  copy.Assign(list);
  EXPECT_EQ(copy.IndexOfObject(&a), 0);
}

TEST(StringList, FileRoundTripWritesCrLf) {
  TempDir dir;
  CStringList list{"one", "", "three"};
  list.SaveToFile(dir.File("t.txt"));
  EXPECT_EQ(dir.Read("t.txt"), "one\r\n\r\nthree\r\n");
  CStringList back;
  back.LoadFromFile(dir.File("t.txt"));
  EXPECT_TRUE(back.Equals(list));
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.txt")), EStringListError);
  // Saving does not create missing folders.
  EXPECT_THROW(list.SaveToFile(dir.File("no/such/folder.txt")), EStringListError);
  // A failed save leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

namespace {
// A list whose Add rejects some lines, as the computed lists do with malformed lines.
class CPickyList : public CStringList {
 public:
  // This override is reached only if loading adds its lines through the virtual Add.
  int Add(const std::string& line) override {
    if (line == "bad") throw std::runtime_error("malformed line");
    return CStringList::Add(line);
  }
};
}  // namespace

TEST(StringList, MalformedLineNamesFileAndLine) {
  TempDir dir;
  dir.Write("p.txt", "good\r\nok\nbad\n");
  CPickyList list;
  try {
    list.LoadFromFile(dir.File("p.txt"));
    FAIL() << "no error";
  } catch (const EStringListError& e) {
    // The loader catches the plain runtime error and rethrows it with the file name and the line
    // number, counted from one; mixed line ends do not disturb the count.
    EXPECT_EQ(std::string(e.what()), dir.File("p.txt") + ":3: malformed line");
  }
  EXPECT_EQ(list.UpdateCount(), 0);
}
