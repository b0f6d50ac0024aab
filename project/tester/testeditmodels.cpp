/*
 * Keeps a test description as editable data for the dialogs and turns it back into lines. The list
 * model splits a description into header fields and one raw block of lines per test, and writes
 * the blocks back unchanged. The single-test model takes such a block apart into options and three
 * value lists, and builds a whole new block from them. A test is therefore edited by filling the
 * second model from a block and handing its written block to Replace or Add of the first.
 */
#include "project/tester/testeditmodels.h"

#include <algorithm>

#include "core/textforms.h"

using core::ArrayValueToString;
using core::AssignToString;
using core::StringToArrayValue;
using core::StringToAssign;

namespace {
bool IsTestStart(const std::string& line) { return !line.empty() && line[0] == '['; }
}  // namespace

// Works in two passes over one index: header options up to the first empty line, then the tests.
// From "Report = r.txt", "", "[A]", "Cycles - 5", "" come ReportFile "r.txt" with Report on, and
// one block of three lines.
void CTestsEditModel::Fill(const std::vector<std::string>& d) {
  Tests.clear();
  if (d.empty()) {
    ReportFile = "report.txt";
    Report = StopOnError = Statistics = WatchReport = ShowReport = false;
    return;
  }
  size_t i = 0;
  for (; i < d.size() && !d[i].empty(); ++i) {
    std::string name, value;
    const bool on = StringToAssign(d[i], name, value);
    if (name == "Report") {
      ReportFile = value;
      Report = on;
    } else if (name == "StopOnError") {
      StopOnError = value == "true";
    } else if (name == "Statistics") {
      Statistics = value == "true";
    } else if (name == "WatchReport") {
      WatchReport = value == "true";
    } else if (name == "ShowReport") {
      ShowReport = value == "true";
    }
  }
  for (; i < d.size(); ++i) {
    // A leading '[' alone opens a new block; the closing bracket is not looked at here. Empty
    // lines stay in the block because they separate its groups.
    if (IsTestStart(d[i]))
      Tests.emplace_back();
    else if (Tests.empty())
      continue;  // the empty line after the header
    Tests.back().push_back(d[i]);
  }
}

std::vector<std::string> CTestsEditModel::Write() const {
  auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  std::vector<std::string> out{
      AssignToString("Report", ReportFile, Report),         AssignToString("StopOnError", flag(StopOnError), true),
      AssignToString("Statistics", flag(Statistics), true), AssignToString("WatchReport", flag(WatchReport), true),
      AssignToString("ShowReport", flag(ShowReport), true), ""};
  for (const CTestBlock& t : Tests) out.insert(out.end(), t.begin(), t.end());
  return out;
}

// Gives one name per test in the order of Tests, so a position in this list is a valid index for
// Replace, Remove and Move.
std::vector<std::string> CTestsEditModel::Names() const {
  std::vector<std::string> names;
  for (const CTestBlock& t : Tests) {
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the loop body.
    const std::string& head = t.empty() ? std::string() : t.front();
    names.push_back(head.size() >= 2 && head.front() == '[' && head.back() == ']' ? head.substr(1, head.size() - 2)
                                                                                  : head);
  }
  return names;
}

void CTestsEditModel::Replace(int index, const CTestBlock& block) {
  if (index >= 0 && index < int(Tests.size())) Tests[size_t(index)] = block;
}

void CTestsEditModel::Remove(int index) {
  if (index >= 0 && index < int(Tests.size())) Tests.erase(Tests.begin() + index);
}

int CTestsEditModel::Move(int index, int delta) {
  const int to = index + delta;
  // A move past either end changes nothing and returns the old index: index 0 with delta -1 stays
  // 0.
  if (index < 0 || index >= int(Tests.size()) || to < 0 || to >= int(Tests.size())) return index;
  std::swap(Tests[size_t(index)], Tests[size_t(to)]);
  return to;
}

CTestValueItem CTestEditModel::SplitLine(const std::string& line) {
  CTestValueItem item;
  item.Value = StringToArrayValue(line, item.Object, item.ElementSize, item.Format);
  return item;
}

std::string CTestEditModel::JoinLine(const CTestValueItem& item) {
  return ArrayValueToString(item.Object, item.Value, item.ElementSize, item.Format);
}

void CTestEditModel::Fill(const CTestBlock& block) {
  for (auto& list : Lists) list.clear();
  if (block.empty()) {
    Name.clear();
    Cycles = "1000";
    Segment = Offset = "0";
    CyclesOn = CheckCycles = SegmentOn = OffsetOn = false;
    return;
  }
  const std::string& head = block.front();
  Name = head.size() >= 2 && head.front() == '[' && head.back() == ']' ? head.substr(1, head.size() - 2) : head;
  size_t i = 1;
  for (; i < block.size() && !block[i].empty(); ++i) {
    std::string name, value;
    const bool on = StringToAssign(block[i], name, value);
    if (name == "Cycles") {
      Cycles = value;
      CyclesOn = on;
    } else if (name == "CheckCycles") {
      CheckCycles = value == "true";
    } else if (name == "Segment") {
      Segment = value;
      SegmentOn = on;
    } else if (name == "Offset") {
      Offset = value;
      OffsetOn = on;
    }
  }
  // Steps over the empty line that ends the options. The lists then fill in the order Labels,
  // Parameters, Results, each up to its own empty line, so two empty lines in a row mean an empty
  // list. A block that ends early leaves the remaining lists empty.
  ++i;
  for (auto& list : Lists) {
    for (; i < block.size() && !block[i].empty(); ++i) list.push_back(SplitLine(block[i]));
    ++i;
  }
}

CTestBlock CTestEditModel::Write() const {
  // The CheckCycles line takes its on or off sign from CyclesOn; Fill reads only its value, so the
  // setting survives a round trip.
  CTestBlock out{"[" + Name + "]",
                 AssignToString("Cycles", Cycles, CyclesOn),
                 AssignToString("CheckCycles", CheckCycles ? "true" : "false", CyclesOn),
                 AssignToString("Segment", Segment, SegmentOn),
                 AssignToString("Offset", Offset, OffsetOn),
                 ""};
  for (const auto& list : Lists) {
    for (const CTestValueItem& item : list) out.push_back(JoinLine(item));
    // Written for an empty list too, since Fill tells the lists apart only by these lines.
    out.emplace_back();
  }
  return out;
}
