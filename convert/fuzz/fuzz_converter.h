// What both converter fuzzers do with an input: read it with each translator and save what
// was read into a scratch folder, so that the reader and the writer both see every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "convert/esiwriter.h"
#include "tools/dev/scratch.h"

namespace convfuzz {

// The file the converted objects are saved to, in a fresh folder named after `prefix`;
// empty when no folder could be made.
inline std::string OutputFile(const char* prefix) {
  const std::string dir = devscratch::MakeFolder(prefix);
  return dir.empty() ? std::string() : dir + "/out.esi";
}

// Reads `data` with translators 0 and 1; `prepare` sets the converter's own options for
// the translator at hand.
template <class Converter, class Prepare>
void ReadWithBothTranslators(const std::uint8_t* data, std::size_t size, const char* name, const std::string& out,
                             Prepare prepare) {
  for (int translator : {0, 1}) {
    std::ostringstream messages;
    try {
      Converter c(esi::CreateFileObject(true), messages);
      c.Translator = translator;
      prepare(c, translator);
      c.ReadImage(data, size, name);
      if (!out.empty()) c.Save(out);
    } catch (const conv::CConvertError&) {}
  }
}

}  // namespace convfuzz
