// A stand-in linker library: checks the output name, removes the old message file named
// after it (as the linker does before it links) and sends the messages its inputs script.
#include <fstream>
#include <string>

#include <unistd.h>

#include "link/link_api.h"
#include "toolmsg/tool_message.h"
#include "tools/tests/stub_script.h"

TARLIN_EXTERN_C bool Link(int argc, char** argv, const char* name, const char* libraryFolder, const char* language,
                          ToolMessageProc proc) {
  std::string record;
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == 'R') record = argv[i] + 2;
  }
  if (!record.empty()) {
    std::ofstream out(record, std::ios::binary);
    out << "argc=" << argc << "\n";
    for (int i = 0; i < argc; ++i) out << "item=" << argv[i] << "\n";
    out << "name=" << name << "\nfolder=" << libraryFolder << "\nlanguage=" << language << "\n";
  }
  if (!*name) {
    if (proc) proc(1, 0, 0, "Output file name not specified!");
    return false;
  }
  unlink(toolmsg::MessageFileName(name).c_str());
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
