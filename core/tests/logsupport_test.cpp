/*
 * Checks the two ways of writing text files: plain line appending to a given file, and the program
 * log, whose name is kept between calls. StartLogFile derives that name from the program's path
 * and has to run before lines are logged.
 */
#include "core/logsupport.h"

#include <regex>

#include <gtest/gtest.h>

#include "core/stringlist.h"
#include "core/tests/test_util.h"

using core::AddFileLine;
using core::AddFileLines;
using core::AddLogLine;
using core::CStringList;
using core::GetLogFileName;
using core::SetLogFileName;
using core::StartLogFile;

TEST(LogFile, FileLinesEndWithCrLfAndCutAtLineFeeds) {
  TempDir dir;
  const std::string f = dir.File("r.txt");
  AddFileLine(f, "a");  // creates the file
  AddFileLine(f, "b\nc");
  // The trailing line feed yields an empty line of its own, and the empty text below adds another.
  AddFileLine(f, "d\n");
  AddFileLine(f, "");
  AddFileLine(f, "e\rf");
  CStringList lines{"g", "h\ni"};
  AddFileLines(f, lines);
  EXPECT_EQ(dir.Read("r.txt"), "a\r\nb\r\nc\r\nd\r\n\r\n\r\ne\rf\r\ng\r\nh\r\ni\r\n");
  AddFileLine(dir.File("missing/x.txt"), "lost");  // cannot be opened: ignored
}

TEST(LogFile, LogLinesCarryTimeStampsAndRestartDeletesOldLog) {
  TempDir dir;
  dir.Write("prog.log", "old run\r\n");
  StartLogFile(dir.File("prog.bin"));
  EXPECT_EQ(GetLogFileName(), dir.File("prog.log"));
  // Starting only removes the old log; the first logged line creates the new one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("prog.log")));
  AddLogLine("first %d", 1);
  AddLogLine("second\nwrapped");
  std::string big(5000, 'z');
  AddLogLine("%s", big.c_str());
  std::string log = dir.Read("prog.log");
  // One stamp per call: "wrapped" follows its line break without one.
  std::regex form(
      "\\[[-0-9]+ [:0-9]+\\] first 1\r\n"
      "\\[[-0-9]+ [:0-9]+\\] second\r\nwrapped\r\n"
      "\\[[-0-9]+ [:0-9]+\\] z{5000}\r\n");
  EXPECT_TRUE(std::regex_match(log, form)) << log.substr(0, 200);
  StartLogFile(dir.File("prog"));
  EXPECT_EQ(GetLogFileName(), dir.File("prog.log"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("prog.log")));
  // Clears the kept name, so later calls do not write to this test's path.
  SetLogFileName("");
  AddLogLine("nowhere");
}
