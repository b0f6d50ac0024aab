/*
 * Checks the reader and writer of test descriptions from both sides: a sound description must come
 * back line for line after reading and writing, and a damaged one must be refused with a message
 * naming the line or test at fault. The sample mixes both separators, both name styles and empty
 * value sections, so that the round trip covers them.
 */
#include <gtest/gtest.h>

#include "project/tester/testdescription.h"

namespace {
// clang-format off
const std::vector<std::string> kDescription = {
    "Report = Report.txt", "StopOnError = false", "Statistics - true", "",
    "[add]", "Cycles = 100", "CheckCycles = true", "Segment = 0", "Offset - 0", "",
    "a dec: 0", "", "a dec: 5", "b hex: 07", "", "sum dec[2]: 12", "",
    "plain name", "Cycles - 0", "CheckCycles - false", "Segment = 1", "Offset = 0x40", "",
    "", "$R0 hex: 01", "", ""};
// clang-format on

TEST(TestDescription, ReadAndWrittenBackEqual) {
  CTestDescription d;
  std::vector<std::string> messages;
  ASSERT_TRUE(ReadTestDescription(kDescription, d, messages)) << messages.front();
  ASSERT_EQ(d.Tests.size(), 2u);
  EXPECT_EQ(d.Tests[0].Name, "add");
  EXPECT_TRUE(d.Tests[0].CyclesOn && d.Tests[0].CheckCycles);
  // The three value sections are told apart by the empty lines between them: "a dec: 0" stands in
  // the first, so only the two lines of the second appear here.
  EXPECT_EQ(d.Tests[0].Parameters, (std::vector<std::string>{"a dec: 5", "b hex: 07"}));
  // The name style has to be remembered, or the second test would be written back as "[plain
  // name]".
  EXPECT_FALSE(d.Tests[1].Bracketed);
  EXPECT_TRUE(d.Tests[1].OffsetOn);
  // Each default passed here is the opposite of the value in the header, which proves that the
  // header was read.
  EXPECT_FALSE(d.Flag("StopOnError", true));
  EXPECT_TRUE(d.Flag("Statistics", false));  // the value decides; the separator does not
  EXPECT_TRUE(d.Flag("ShowReport", true));
  EXPECT_EQ(WriteTestDescription(d), kDescription);
}

TEST(TestDescription, DamagedDescriptionsGiveMessages) {
  struct Case {
    std::vector<std::string> lines;
    std::string message;
  } cases[] = {
      {{"Report Report.txt", "", "[t]", "Cycles = 1", "CheckCycles = true", "Segment = 0", "Offset - 0", "", "", "",
        ""},
       "Line 1: an option line needs \" = \" or \" - \""},
      {{"", "[t]", "Cycles = 1", "CheckCycles = true", "Segment = 0", "", "", "", ""},
       "Line 3: a test needs four option lines"},
      {{"", "[t]", "Cycles = 1", "Check = true", "Segment = 0", "Offset - 0", "", "", "", ""},
       "Line 4: unknown option Check"},
      {{"", "[t]", "Cycles = many", "CheckCycles = true", "Segment = 0", "Offset - 0", "", "", "", ""},
       "Line 3: Cycles is not a number"},
      {{"", "[t]", "Cycles = 1", "CheckCycles = true", "Segment = 0", "Offset - 0", "", "a 5", "", "", ""},
       "Line 8: a value line needs its format"},
      {{"", "[t]", "Cycles = 1", "CheckCycles = true", "Segment = 0", "Offset - 0", "", "", "a dec: 1"},
       "The description ends inside the test t"},
      {{"Report = x"}, "The header of the description has no empty line after it"},
  };
  for (const Case& c : cases) {
    CTestDescription d;
    std::vector<std::string> messages;
    EXPECT_FALSE(ReadTestDescription(c.lines, d, messages)) << c.message;
    // An assertion that ends the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty()) << c.message;
    EXPECT_EQ(messages.front(), c.message);
  }
}
}  // namespace
