/*
 * Exercises a list of text lines that is also seen as numbered sections, each starting at a header
 * line such as [A] or, for an include, [$A]. Expected results are whole line lists, so order,
 * headers and blanks count. Include sections draw on files in a temporary folder, and reading one
 * merges the file's lines with the section's own, while writing back keeps the differences.
 * Reading a section leaves the stored lines as they are, which the final load and save comparison
 * relies on.
 */
#include "core/inilist.h"

#include <gtest/gtest.h>

#include "core/tests/test_util.h"

using core::AppContext;
using core::CBaseDir;
using core::CIniList;
using core::CStringList;

using Lines = std::vector<std::string>;

namespace {
// Turns a null result into a marker line, so a section that cannot be read differs from an empty
// one in the comparisons.
Lines Data(const CIniList& ini, int n) {
  CStringList out;
  return ini.GetSectionData(n, out) ? out.ToVector() : Lines{"<null>"};
}
}  // namespace

TEST(IniList, SectionsHeadersAndRanges) {
  CIniList ini;
  // The line before the first header belongs to no section, and the $ of an include header is not
  // part of the name.
  ini.AddStrings(Lines{"x", "[A]", "a", "[$B]", "b"});
  EXPECT_EQ(ini.GetSectionsCount(), 2);
  EXPECT_EQ(ini.GetSectionName(1), "B");
  EXPECT_EQ(ini.GetSectionName(2), "");
  EXPECT_EQ(ini.GetSectionIndex("b"), 1);
  EXPECT_EQ(ini.GetSectionIndex(""), -1);
  int last;
  EXPECT_EQ(ini.GetSectionRange(0, last), 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(ini.GetSectionRange(1, last), 3);
  EXPECT_EQ(last, 4);
  // A missing section gives first -1 and last -2. The length last - first + 1 is then 0, and a
  // loop from first to last does not run.
  EXPECT_EQ(ini.GetSectionRange(5, last), -1);
  EXPECT_EQ(last, -2);
  EXPECT_EQ(ini.GetSectionRange(-1, last), -1);
  CStringList names;
  ini.GetSectionsList(names);
  EXPECT_EQ(names.ToVector(), (Lines{"A", "B"}));

  CIniList odd;
  // A header must fill its line from the first character to the last, so blanks on either side
  // disqualify it, and so does an empty pair of brackets. [$] does count, as an include with an
  // empty name.
  odd.AddStrings(Lines{" [A]", "[A] ", "[]", "[$]", "q"});
  EXPECT_EQ(odd.GetSectionsCount(), 1);
  EXPECT_EQ(odd.GetSectionName(0), "");
  EXPECT_TRUE(odd.IsIncludeSection(0));
  EXPECT_EQ(odd.GetSectionRange(0, last), 3);
}

TEST(IniList, RangeCacheFollowsEdits) {
  CIniList ini;
  ini.AddStrings(Lines{"[A]", "a", "[B]", "b", "[C]"});
  int last;
  EXPECT_EQ(ini.GetSectionRange(1, last), 2);
  EXPECT_EQ(ini.GetSectionRange(2, last), 4);  // continues from the cached section
  ini.Insert(0, "[Z]");                        // plain edits empty the cache
  EXPECT_EQ(ini.GetSectionRange(2, last), 3);
  EXPECT_EQ(last, 4);
  ini.AddSectionData(3, "c");
  ini.AddStrings(Lines{"c2"});  // lines appended after the cache was filled
  EXPECT_EQ(ini.GetSectionRange(3, last), 5);
  EXPECT_EQ(last, 7);
}

TEST(IniList, EditingSections) {
  CIniList ini;
  ini.AddSection("A");
  // The range 0 to -1 is empty, so q is not copied and just the header is added.
  ini.AddSection("no name", CStringList{"q"}, 0, -1);
  CStringList src{"s0", "s1", "s2"};
  // The end of the range is cut to the last line of the source, which leaves s1 and s2.
  ini.AddSection("S", src, 1, 5);
  ini.AddInclude("Inc");
  EXPECT_EQ(ini.ToVector(), (Lines{"[A]", "[no name]", "[S]", "s1", "s2", "[$Inc]"}));
  // The first section cannot go up and the last cannot go down, so both calls leave the list
  // alone.
  ini.UpSection(0);
  ini.DownSection(3);
  EXPECT_EQ(ini.GetSectionName(0), "A");
  ini.UpSection(2);
  EXPECT_EQ(ini.ToVector(), (Lines{"[A]", "[S]", "s1", "s2", "[no name]", "[$Inc]"}));
  ini.DownSection(0);
  EXPECT_EQ(ini.ToVector(), (Lines{"[S]", "s1", "s2", "[A]", "[no name]", "[$Inc]"}));
  ini.DelSection(0);
  EXPECT_EQ(ini.ToVector(), (Lines{"[A]", "[no name]", "[$Inc]"}));
  // SetSectionData replaces the header along with the lines, which renames the section to N.
  ini.SetSectionData(1, CStringList{"[N]", "n"});
  ini.DelSection(7);
  EXPECT_EQ(ini.ToVector(), (Lines{"[A]", "[N]", "n", "[$Inc]"}));
  CStringList own;
  // CopySectionData leaves the header out, and for a section that does not exist it empties the
  // target.
  ini.CopySectionData(1, own);
  EXPECT_EQ(own.ToVector(), (Lines{"n"}));
  ini.CopySectionData(9, own);
  EXPECT_EQ(own.GetCount(), 0);

  CIniList blanks;
  blanks.AddStrings(Lines{"a", "", " ", "", "b"});
  // Only lines of length zero go. A line holding a blank stays.
  blanks.RemoveEmptyLines();
  EXPECT_EQ(blanks.ToVector(), (Lines{"a", " ", "b"}));
}

TEST(IniList, IncludeSectionsMergeWithOwnLines) {
  TempDir dir;
  dir.Write("inc/Common.src", "a = 1\r\nb = 2\r\n");
  dir.Write("inc/Plain.src", "one\ntwo\n");
  CIniList ini(CBaseDir::bdNone, dir.File("inc"), ".src", true);
  ini.AddStrings(Lines{"[$Common]", "b = 3", "c = 4", "[Own]", "k = 1", "k = 2", "[$Missing]", "m = 1"});
  // With the last constructor argument true, lines are matched by the name before the equals sign.
  // The section's own b = 3 takes the place of b = 2 from the file, and c = 4 is added at the end.
  EXPECT_EQ(Data(ini, 0), (Lines{"[$Common]", "a = 1", "b = 3", "c = 4"}));
  EXPECT_EQ(Data(ini, 1), (Lines{"[Own]", "k = 2"}));
  // Without its include file the section has no merged data, but its own lines can still be
  // copied, as the check below shows.
  EXPECT_EQ(Data(ini, 2), (Lines{"<null>"}));
  CStringList own, inc;
  EXPECT_EQ(ini.CopySectionData(2, own).ToVector(), (Lines{"m = 1"}));
  EXPECT_EQ(ini.GetIncludeData(2, inc).GetCount(), 0);
  EXPECT_EQ(ini.GetIncludeData(0, inc).ToVector(), (Lines{"a = 1", "b = 2"}));
  EXPECT_EQ(ini.GetIncludeData(1, inc).GetCount(), 0);

  CIniList plain(CBaseDir::bdNone, dir.File("inc/"), ".src", false);
  plain.AddStrings(Lines{"[$Plain]", "TWO", "three", "three"});
  // With the argument false, whole lines are compared without regard to case. TWO is already there
  // as two and is not added, while the repeated three stays twice.
  EXPECT_EQ(Data(plain, 0), (Lines{"[$Plain]", "one", "two", "three", "three"}));
  CStringList strict;
  strict.SetCaseSensitive(true);
  ASSERT_NE(plain.GetSectionData(0, strict), nullptr);
  // If the case setting of the target list governed the merge, TWO would be added as a sixth line.
  EXPECT_EQ(strict.GetCount(), 5);
}

TEST(IniList, ChangeSectionKeepsOnlyWhatDiffersFromTheInclude) {
  TempDir dir;
  dir.Write("Common.src", "a = 1\nb = 2\n");
  CIniList ini(CBaseDir::bdNone, dir.Path(), ".src", true);
  ini.AddStrings(Lines{"[$Common]", "[Next]", "x"});
  CStringList edited{"[$Common]", "a = 1", "b = 5", "c = 6"};
  ini.ChangeSection(0, edited);
  EXPECT_EQ(edited.Get(0), "a = 1");  // the caller's list lost its header
  // a = 1 equals the line in the include file and is not stored, so a later change to that file
  // still reaches this section.
  EXPECT_EQ(ini.ToVector(), (Lines{"[$Common]", "b = 5", "c = 6", "[Next]", "x"}));
  EXPECT_EQ(Data(ini, 0), (Lines{"[$Common]", "a = 1", "b = 5", "c = 6"}));

  CStringList replaced{"[Renamed]", "y"};
  ini.ChangeSection(1, replaced);  // an ordinary section is replaced whole
  EXPECT_EQ(ini.ToVector(), (Lines{"[$Common]", "b = 5", "c = 6", "[Renamed]", "y"}));
}

TEST(IniList, IncludeFolderRelativeToBase) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("start/lib"));
  dir.Write("start/lib/Part.inc", "p\n");
  // StartPath is shared by the whole process, so it is saved here and put back at the end.
  std::string saved = AppContext().StartPath;
  AppContext().StartPath = dir.File("start");
  CIniList ini(CBaseDir::bdStartPath, "lib", ".inc", false);
  ini.AddStrings(Lines{"[$Part]"});
  EXPECT_EQ(Data(ini, 0), (Lines{"[$Part]", "p"}));
  CIniList backslash(CBaseDir::bdStartPath, "lib\\", ".inc", false);  // stored folder names may use "\"
  backslash.AddStrings(Lines{"[$Part]"});
  EXPECT_EQ(Data(backslash, 0), (Lines{"[$Part]", "p"}));
  AppContext().StartPath = saved;
}

TEST(IniList, LoadSaveWithIncludesIsIdentical) {
  TempDir dir;
  // The text holds what a careless save would lose: a line before the first header, a blank line,
  // blanks around an entry, and [] as an ordinary line.
  const std::string text = "; head\r\n[$Common]\r\nb = 3\r\n\r\n[Tools]\r\n a = 1 \r\n[]\r\n";
  dir.Write("p.ini", text);
  dir.Write("Common", "b = 2\r\n");
  CIniList ini(CBaseDir::bdNone, dir.Path(), "", true);
  ini.LoadFromFile(dir.File("p.ini"));
  EXPECT_EQ(ini.GetSectionsCount(), 2);
  EXPECT_EQ(Data(ini, 0), (Lines{"[$Common]", "b = 3", ""}));
  ini.SaveToFile(dir.File("q.ini"));
  // The merged data read above must not have leaked into the stored lines.
  EXPECT_EQ(dir.Read("q.ini"), text);
}
