// A stand-in assembler plug-in that sends the messages its sources script.
#include <fstream>
#include <string>

#include "asm/engine/assemble_api.h"
#include "tools/tests/stub_script.h"

TARLIN_EXTERN_C bool Assemble(int argc, char** argv, const char* directory, const char* language, ToolMessageProc proc,
                              int reserved1, int reserved2) {
  std::string record;
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == 'R') record = argv[i] + 2;
  }
  if (!record.empty()) {
    std::ofstream out(record, std::ios::binary);
    out << "argc=" << argc << "\n";
    for (int i = 0; i < argc; ++i) out << "item=" << argv[i] << "\n";
    out << "directory=" << directory << "\nlanguage=" << language << "\nreserved=" << reserved1 << "," << reserved2
        << "\n";
  }
  bool ok = true;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      if (arg[1] == 'M') stub::DirectMessage(arg + 2, proc);
      continue;
    }
    if (!stub::RunScript(arg, proc)) ok = false;
  }
  return ok;
}
