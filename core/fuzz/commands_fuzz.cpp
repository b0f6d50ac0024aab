// Fuzz target: one text expanded by the command language of translator command lines. The
// answers hold "$", quotes, ", " and parentheses, so an expansion that read its own results
// again, or lost track of nesting, shows here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/stringsupport.h"

using core::CTextList;
using core::ParseCommands;
using core::StringToList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int calls = 0;
  const std::string expanded = ParseCommands(text, [&](const std::string& name, const CTextList* args) {
    ++calls;
    std::string value = "$" + name + "(\"a, b\", c)";
    if (args)
      for (const std::string& a : *args) value += "[" + a + "]";
    return value;
  });
  // Every call answers a "$" of the input: the results are never expanded again.
  std::size_t dollars = 0;
  for (char c : text) dollars += c == '$';
  if (static_cast<std::size_t>(calls) > dollars) __builtin_trap();
  CTextList list;
  StringToList(expanded, list, ", ", '"', '"');
  return 0;
}
