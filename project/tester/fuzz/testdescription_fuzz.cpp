// The test description reader on arbitrary text: the header, the tests' option lines and
// their value lines, with the messages filled in from a language table whose texts are
// themselves hostile. Bad input gives messages, never a crash, a hang or a read past a line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/stringlist.h"
#include "project/tester/testdescription.h"

using core::CStringList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CStringList lines;
  lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
  static const std::vector<std::string> hostile(64, "%s%n%x%d%s%n");
  for (const std::vector<std::string>* table : {&hostile, static_cast<const std::vector<std::string>*>(nullptr)}) {
    CTestDescription description;
    std::vector<std::string> messages;
    if (table)
      ReadTestDescription(lines.ToVector(), description, messages, *table);
    else
      ReadTestDescription(lines.ToVector(), description, messages);
  }
  return 0;
}
