// langfile SCRIPT OUTPUT: writes OUTPUT as a language file holding the lines of SCRIPT
// (UTF-8 text, LF or CR LF line ends) as the language engine's script.
#include <cstdio>
#include <exception>

#include "core/components/componentfile.h"
#include "core/components/language.h"

using core::CConfiguration;
using core::CStringList;
using core::SafeWriteComponentResFile;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: langfile SCRIPT OUTPUT\n");
    return 2;
  }
  try {
    CConfiguration language;
    CStringList lines;
    lines.LoadFromFile(argv[1]);
    language.SetList(&lines);
    SafeWriteComponentResFile(argv[2], &language, CConfiguration::FileSignature, 0, nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "langfile: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
