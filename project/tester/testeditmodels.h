// What the test editing dialogs hold, without a window: the list of tests with the header
// options, and one test with its options and its three lists of values.
#pragma once

#include <string>
#include <vector>

#include "core/keywords.h"

using CTestBlock = std::vector<std::string>;

class CTestsEditModel {
 public:
  bool Report = false;
  std::string ReportFile = "report.txt";
  bool StopOnError = false, Statistics = false, WatchReport = false, ShowReport = false;
  // The tests in list order, each its lines from the name line to the next test.
  std::vector<CTestBlock> Tests;

  // An empty description resets the header fields; otherwise the options it names set
  // theirs and the others keep what they showed.
  void Fill(const std::vector<std::string>& description);
  std::vector<std::string> Write() const;
  std::vector<std::string> Names() const;
  // A new test appended from the block that the test dialog returned.
  void Add(const CTestBlock& block) { Tests.push_back(block); }
  void Replace(int index, const CTestBlock& block);
  void Remove(int index);
  void Clear() { Tests.clear(); }
  // Moves the test one place up (-1) or down (+1); returns its new index.
  int Move(int index, int delta);
};

struct CTestValueItem {
  std::string Object, Value, ElementSize = "1";
  core::CValueFormat Format = core::CValueFormat::vfHex;
};

class CTestEditModel {
 public:
  std::string Name;
  bool CyclesOn = false, CheckCycles = false, SegmentOn = false, OffsetOn = false;
  std::string Cycles = "1000", Segment = "0", Offset = "0";
  enum { Labels, Parameters, Results };
  std::vector<CTestValueItem> Lists[3];

  void Fill(const CTestBlock& block);
  CTestBlock Write() const;
  // The dialog closes with OK only when the test has a name.
  bool CanAccept() const { return !Name.empty(); }
  static CTestValueItem SplitLine(const std::string& line);
  static std::string JoinLine(const CTestValueItem& item);
};
