// A test description as the editing dialogs and the command line see it: a header of
// options, then tests, each a name, four options and three groups of value lines. Read
// from lines, it writes back the same lines; damaged descriptions give messages.
#pragma once

#include <string>
#include <vector>

struct CTestOption {
  std::string Name, Value;
  bool On = true;  // " = " on, " - " off
};

struct CTestCase {
  std::string Name;
  bool Bracketed = true;
  bool CyclesOn = false;
  std::string Cycles = "0";
  bool CheckCycles = false;
  std::string Segment = "0";
  bool OffsetOn = false;
  std::string Offset = "0";
  std::vector<std::string> Labels, Parameters, Results;
};

struct CTestDescription {
  std::vector<CTestOption> Header;
  std::vector<CTestCase> Tests;

  // The header option of that name, or null.
  const CTestOption* Find(const std::string& name) const;
  void Set(const std::string& name, const std::string& value, bool on);
  // A Boolean header option: true only for " = true" or " - true" written exactly.
  bool Flag(const std::string& name, bool absent) const;
};

// Reads the lines; every damage found adds a message (texts of the TestMessages table).
// False when there was any.
bool ReadTestDescription(const std::vector<std::string>& lines, CTestDescription& description,
                         std::vector<std::string>& messages, const std::vector<std::string>& table = {});
// The option lines of one test from index i up to the empty line that ends them, read by
// name in any order into test (the others keep what test held). Returns the index of that
// empty line, or the end of lines; count gets the number of option lines, messages (when
// given) the damage found. The test run and the description reader share it.
size_t ReadTestOptions(const std::vector<std::string>& lines, size_t i, CTestCase& test, int* count = nullptr,
                       std::vector<std::string>* messages = nullptr, const std::vector<std::string>& table = {});
std::vector<std::string> WriteTestDescription(const CTestDescription& description);
// Boolean option values are true only when exactly "true".
inline bool TestFlag(const std::string& value) { return value == "true"; }
