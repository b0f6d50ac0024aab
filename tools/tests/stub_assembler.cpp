// A stand-in assembler plug-in that sends the messages its sources script.
#include <string>

#include "asm/engine/assemble_api.h"
#include "tools/tests/stub_script.h"

TARLIN_EXTERN_C bool Assemble(int argc, char** argv, const char* directory, const char* language, ToolMessageProc proc,
                              int reserved1, int reserved2) {
  stub::RecordCall(argc, argv,
                   "directory=" + std::string(directory) + "\nlanguage=" + language +
                       "\nreserved=" + std::to_string(reserved1) + "," + std::to_string(reserved2) + "\n");
  return stub::RunItems(argc, argv, proc);
}
