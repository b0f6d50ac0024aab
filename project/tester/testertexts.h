// The texts of the batch tester: the application's TestMessages table, line 1 at index 1.
// One row per code of English and Russian text (testertexts.cpp); the English column is
// built in, and the language files' TestMessages lists are written from the table.
#pragma once

#include <string>
#include <vector>

namespace testmsg {
// Indices into the table.
enum : int {
  CycleLimit = 3,
  Passed = 5,
  EmptyDescription = 7,
  Statistics = 8,  // eight floating-point values
  NoWayToStop = 10,
  NoResults = 13,
  LabelNotSet = 14,
  BuildError = 15,  // followed by the message
  SourceLine = 16,  // " (line %s): " before the source line
  NotLoaded = 17,
  LabelMismatch = 18,
  RunError = 19,  // followed by the message
  TestFailed = 20,
  Exception = 21,
  NotDeclared = 22,    // %s object
  ArraySize = 23,      // %s object, %d bytes given
  VariableSize = 24,   // %s object, %d bytes given
  PluralEnding = 25,   // appended to VariableSize when more than one byte was given
  ValueTooLong = 26,   // %s object
  NoSeparator = 27,    // %d line: an option line with neither " = " nor " - "
  FewOptions = 28,     // %d line: a test with fewer than four option lines
  UnknownOption = 29,  // %d line, %s name
  NotANumber = 30,     // %d line, %s name
  NoFormat = 31,       // %d line: a value line without its format
  Unfinished = 32,     // %s test: the description ends inside the test
  NoHeaderEnd = 33,    // the header has no empty line after it
  Found = 34,          // %s: the bytes found where a result differs, after the line
  Count
};
}  // namespace testmsg

const std::vector<std::string>& DefaultTestMessages();
// The table's column of one language, as the language file lists it.
std::vector<std::string> TestMessagesIn(bool russian);
// Entry index of the table, or the built-in English one when the table lacks it.
std::string TestMessage(const std::vector<std::string>& table, int index);
