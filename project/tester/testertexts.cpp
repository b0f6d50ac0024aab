#include "project/tester/testertexts.h"

const std::vector<std::string>& DefaultTestMessages() {
  static const std::vector<std::string> table = {
      "",
      "",
      "",
      "The cycle limit was reached",
      "",
      "Test passed",
      "",
      "The test description is empty",
      "Real time: %.3f s, simulated time: %.6f s, real/simulated: %.3f, simulated/real: %.3f, cycles: %.0f, "
      "instructions: %.0f, cycles per second: %.0f, instructions per second: %.0f",
      "",
      "The test can only end by failing: no stop point, no offset and no cycle limit to end it",
      "",
      "",
      "The test has no results to check",
      "Could not set a label",
      "Build error: ",
      " (line %s): ",
      "Could not load the debugger",
      "Label mismatch",
      "Program run error: ",
      "Test failed",
      "Tarlin: program exception",
      "Variable %s is not declared",
      "The array %s must have at least %d bytes",
      "The variable %s must have %d byte",
      "s",
      "The value of %s is too long",
      "Line %d: an option line needs \" = \" or \" - \"",
      "Line %d: a test needs four option lines",
      "Line %d: unknown option %s",
      "Line %d: %s is not a number",
      "Line %d: a value line needs its format",
      "The description ends inside the test %s",
      "The header of the description has no empty line after it",
      ", found hex: %s",
  };
  return table;
}

std::string TestMessage(const std::vector<std::string>& table, int index) {
  if (index >= 0 && index < int(table.size()) && !table[size_t(index)].empty()) return table[size_t(index)];
  const auto& def = DefaultTestMessages();
  return index >= 0 && index < int(def.size()) ? def[size_t(index)] : std::string();
}
