/*
 * Checks the two models behind the editing of a description: one holds the header and the list of
 * tests, the other the fields of a single test block. Both are filled from lines, changed through
 * their members and written back to lines, and the tests compare those lines.
 */
#include <gtest/gtest.h>

#include "project/tester/testeditmodels.h"

namespace {
// clang-format off
const CTestBlock kTest = {"[add]", "Cycles = 100", "CheckCycles = true", "Segment = 0", "Offset - 0x40", "",
                          "a dec: 0", "", "a dec: 5", "buf hex[2]: 0102 0304", "", "sum dec[2]: 12", ""};
// clang-format on

TEST(TestsEditModel, EmptyDescriptionGivesTheDefaultHeader) {
  CTestsEditModel m;
  m.Statistics = true;
  // An empty description resets the header, so the flag set just before must come out as false.
  m.Fill({});
  EXPECT_EQ(m.Write(), (std::vector<std::string>{"Report - report.txt", "StopOnError = false", "Statistics = false",
                                                 "WatchReport = false", "ShowReport = false", ""}));
}

TEST(TestsEditModel, ListCommandsKeepTheHeader) {
  std::vector<std::string> d = {"Report = r.txt", "StopOnError = true", ""};
  d.insert(d.end(), kTest.begin(), kTest.end());
  d.insert(d.end(), {"[two]", "Cycles - 0", "CheckCycles - false", "Segment = 0", "Offset - 0", "", "", "", ""});
  CTestsEditModel m;
  m.ShowReport = true;  // not named by the description: kept
  m.Fill(d);
  EXPECT_EQ(m.Names(), (std::vector<std::string>{"add", "two"}));
  EXPECT_TRUE(m.Report && m.StopOnError && m.ShowReport);
  // Move returns the new index of the test, here 1 to 0; at the edge of the list the index and the
  // order stay as they are.
  EXPECT_EQ(m.Move(1, -1), 0);
  EXPECT_EQ(m.Move(0, -1), 0);  // already first
  EXPECT_EQ(m.Names(), (std::vector<std::string>{"two", "add"}));
  // After the move "add" is at index 1, so the copy lands at index 2 and equals kTest.
  m.Add(m.Tests[1]);  // a new test starts as a copy of the selected one
  EXPECT_EQ(m.Tests[2], kTest);
  m.Remove(0);
  EXPECT_EQ(m.Names(), (std::vector<std::string>{"add", "add"}));
  m.Clear();
  EXPECT_EQ(m.Write(), (std::vector<std::string>{"Report = r.txt", "StopOnError = true", "Statistics = false",
                                                 "WatchReport = false", "ShowReport = true", ""}));
}

TEST(TestEditModel, BlockReadAndWrittenBack) {
  CTestEditModel m;
  m.Fill(kTest);
  EXPECT_EQ(m.Name, "add");
  ASSERT_EQ(m.Lists[CTestEditModel::Parameters].size(), 2u);
  // "buf hex[2]: 0102 0304" is split into the object, the format and the element size, which stays
  // text.
  EXPECT_EQ(m.Lists[CTestEditModel::Parameters][1].Object, "buf");
  EXPECT_EQ(m.Lists[CTestEditModel::Parameters][1].ElementSize, "2");
  EXPECT_EQ(m.Write(), kTest);

  // With the limit off both cycle lines take " - ", whatever the check box shows.
  m.CyclesOn = false;
  const CTestBlock written = m.Write();
  EXPECT_EQ(written[1], "Cycles - 100");
  EXPECT_EQ(written[2], "CheckCycles - true");

  // Filling from an empty block must replace what the former test left: the name is gone, which
  // the model does not accept, and the limit goes from 100 to 1000.
  m.Fill({});
  EXPECT_FALSE(m.CanAccept());
  EXPECT_EQ(m.Cycles, "1000");
  m.Name = "new";
  EXPECT_EQ(m.Write(),
            (CTestBlock{"[new]", "Cycles - 1000", "CheckCycles - false", "Segment - 0", "Offset - 0", "", "", "", ""}));
}
}  // namespace
