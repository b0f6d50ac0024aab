// A stand-in linker library: checks the output name, removes the old message file named
// after it (as the linker does before it links) and sends the messages its inputs script.
#include <string>

#include <unistd.h>

#include "link/link_api.h"
#include "toolmsg/tool_message.h"
#include "tools/tests/stub_script.h"

TARLIN_EXTERN_C bool Link(int argc, char** argv, const char* name, const char* libraryFolder, const char* language,
                          ToolMessageProc proc) {
  stub::RecordCall(argc, argv,
                   "name=" + std::string(name) + "\nfolder=" + libraryFolder + "\nlanguage=" + language + "\n");
  if (!*name) {
    if (proc) proc(1, 0, 0, "Output file name not specified!");
    return false;
  }
  unlink(toolmsg::MessageFileName(name).c_str());
  return stub::RunItems(argc, argv, proc);
}
