// The scheme file reader on arbitrary text: a damaged file gives an error naming its line
// and leaves the document as it was, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "schematic/scheme.h"
#include "schematic/schemefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  schematic::CSchDocument doc;
  std::string error;
  if (schematic::SchemeFromText(std::string(reinterpret_cast<const char*>(data), size), doc, error)) {
    // What was read is written back the same way.
    const std::string text = schematic::SchemeToText(doc);
    schematic::CSchDocument again;
    if (!schematic::SchemeFromText(text, again, error) || schematic::SchemeToText(again) != text) __builtin_trap();
  }
  return 0;
}
