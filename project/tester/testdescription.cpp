/*
 * Reads the lines of a test description into header options and tests, and writes them back. Empty
 * lines carry the structure: one ends the header, and within a test one ends the options and each
 * of the three value groups, so the reader moves a single index from block to block. Damaged lines
 * add messages without stopping the reading, and what was read stays in the description.
 */
#include "project/tester/testdescription.h"

#include <cstdlib>

#include "core/keywords.h"
#include "core/textforms.h"
#include "project/tester/testertexts.h"

using core::AssignToString;
using core::CValueFormat;
using core::FormatText;
using core::StringToArrayValue;
using core::StringToAssign;

// The first entry of a name wins, since reading keeps duplicates. The pointer leads into Header,
// so a Set that appends an entry can invalidate it.
const CTestOption* CTestDescription::Find(const std::string& name) const {
  for (const CTestOption& o : Header)
    if (o.Name == name) return &o;
  return nullptr;
}

void CTestDescription::Set(const std::string& name, const std::string& value, bool on) {
  for (CTestOption& o : Header)
    if (o.Name == name) {
      o.Value = value;
      o.On = on;
      return;
    }
  Header.push_back({name, value, on});
}

// An entry that is present decides by its value, whatever its On says.
bool CTestDescription::Flag(const std::string& name, bool absent) const {
  const CTestOption* o = Find(name);
  return o ? TestFlag(o->Value) : absent;
}

namespace {
bool HasSeparator(const std::string& line) {
  return line.find(" = ") != std::string::npos || line.find(" - ") != std::string::npos;
}
// Base 0 takes decimal, 0x hexadecimal and leading-zero octal, and the whole text must be used up:
// "0x1F" passes, "08" does not, because parsing stops at the 8.
bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  (void)std::strtoll(text.c_str(), &end, 0);
  return end && *end == 0;
}
std::string Fill(const std::vector<std::string>& table, int index, int line, const std::string& text = {}) {
  const std::string f = TestMessage(table, index);
  // Both values always: a message of the language file may name the text even where it is
  // empty (an option line with no name), and a missing argument would be read from nowhere.
  return FormatText(f, {std::to_string(line), text});
}
}  // namespace

size_t ReadTestOptions(const std::vector<std::string>& lines, size_t i, CTestCase& t, int* count,
                       std::vector<std::string>* messages, const std::vector<std::string>& table) {
  const size_t n = lines.size();
  auto note = [&](std::string text) {
    if (messages) messages->push_back(std::move(text));
  };
  int options = 0;
  // Damaged and unknown lines count too, because the increment also runs after a continue.
  for (; i < n && !lines[i].empty(); ++i, ++options) {
    std::string name, value;
    if (!HasSeparator(lines[i])) {
      note(Fill(table, testmsg::NoSeparator, int(i + 1)));
      continue;
    }
    const bool on = StringToAssign(lines[i], name, value);
    if (name == "Cycles") {
      t.CyclesOn = on;
      t.Cycles = value;
    } else if (name == "CheckCycles") {
      // A flag, not a number, so it skips the check below; its on mark is dropped.
      t.CheckCycles = TestFlag(value);
      continue;
    } else if (name == "Segment") {
      t.Segment = value;
    } else if (name == "Offset") {
      t.OffsetOn = on;
      t.Offset = value;
    } else {
      note(Fill(table, testmsg::UnknownOption, int(i + 1), name));
      continue;
    }
    if (!IsNumber(value)) note(Fill(table, testmsg::NotANumber, int(i + 1), name));
  }
  if (count) *count = options;
  return i;
}

bool ReadTestDescription(const std::vector<std::string>& lines, CTestDescription& d, std::vector<std::string>& messages,
                         const std::vector<std::string>& table) {
  d = CTestDescription();
  // The caller's list may already hold messages; only those added here make the result false.
  const size_t before = messages.size();
  const size_t n = lines.size();
  size_t i = 0;
  for (; i < n && !lines[i].empty(); ++i) {
    std::string name, value;
    if (!HasSeparator(lines[i])) {
      messages.push_back(Fill(table, testmsg::NoSeparator, int(i + 1)));
      continue;
    }
    const bool on = StringToAssign(lines[i], name, value);
    d.Header.push_back({name, value, on});
  }
  // Input with no lines at all gives no message and reads as an empty description.
  if (i >= n && n > 0) messages.push_back(TestMessage(table, testmsg::NoHeaderEnd));
  ++i;
  // One group of value lines up to its empty line; false when the lines end first.
  auto group = [&](std::vector<std::string>& out) {
    for (; i < n && !lines[i].empty(); ++i) {
      std::string name, count;
      CValueFormat format = CValueFormat::vfUnknown;
      // A line starting with "$" goes unchecked; for the others the comma expression fills format
      // before it is compared.
      if (lines[i][0] != '$' && (StringToArrayValue(lines[i], name, count, format), format == CValueFormat::vfUnknown))
        messages.push_back(Fill(table, testmsg::NoFormat, int(i + 1)));
      out.push_back(lines[i]);
    }
    if (i >= n) return false;
    ++i;
    return true;
  };
  while (i < n) {
    if (lines[i].empty()) {
      ++i;
      continue;
    }
    CTestCase t;
    const std::string& head = lines[i];
    t.Bracketed = head.size() >= 2 && head.front() == '[' && head.back() == ']';
    t.Name = t.Bracketed ? head.substr(1, head.size() - 2) : head;
    ++i;
    const size_t first = i;
    int options = 0;
    i = ReadTestOptions(lines, i, t, &options, &messages, table);
    if (options != 4) messages.push_back(Fill(table, testmsg::FewOptions, int(first + 1)));
    // The order matters: the empty line after the options is stepped over first, then each group
    // starts where the one before it ended. When the lines run out, the later groups stay empty.
    const bool complete = i < n && (++i, group(t.Labels) && group(t.Parameters) && group(t.Results));
    if (!complete) messages.push_back(FormatText(TestMessage(table, testmsg::Unfinished), {t.Name}));
    d.Tests.push_back(std::move(t));
  }
  return messages.size() == before;
}

std::vector<std::string> WriteTestDescription(const CTestDescription& d) {
  std::vector<std::string> out;
  for (const CTestOption& o : d.Header) out.push_back(AssignToString(o.Name, o.Value, o.On));
  out.emplace_back();
  for (const CTestCase& t : d.Tests) {
    out.push_back(t.Bracketed ? "[" + t.Name + "]" : t.Name);
    out.push_back(AssignToString("Cycles", t.Cycles, t.CyclesOn));
    out.push_back(AssignToString("CheckCycles", t.CheckCycles ? "true" : "false", t.CyclesOn));
    out.push_back(AssignToString("Segment", t.Segment, true));
    out.push_back(AssignToString("Offset", t.Offset, t.OffsetOn));
    out.emplace_back();
    // An empty group still writes its empty line; without it the reader would take the next
    // group's lines for this one.
    for (const auto* group : {&t.Labels, &t.Parameters, &t.Results}) {
      out.insert(out.end(), group->begin(), group->end());
      out.emplace_back();
    }
  }
  return out;
}
