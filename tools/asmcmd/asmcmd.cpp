// asmcmd: runs an assembler plug-in from the command line. It loads the plug-in named by -L,
// hands the other options and the source files to its Assemble export, prints every
// diagnostic and a summary, and writes the message file named after the first source.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "asm/engine/assemble_api.h"
#include "asm/engine/tolm_dll.h"
#include "asm/engine/tolm_exception.h"
#include "tools/common/driver_args.h"
#include "tools/common/message_sink.h"
#include "toolmsg/tool_message.h"

namespace {

toolmsg::CToolMessageSink* g_sink = nullptr;

// The engine sends 1 for an error and 0 for a warning. Every error is written with kind byte
// 1 and every warning with kind byte 2, the bytes the environment reads as error and warning.
void AsmcmdMessageProc(int kind, int line, int column, const char* text) {
  if (kind == 0) g_sink->Warning(toolmsg::kKindWarning, line, column, text);
  else g_sink->Error(toolmsg::kKindError, line, column, text);
}

bool IsReadableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  toolmsg::CToolMessageSink sink;
  g_sink = &sink;
  sink.StartTimer();
  Tolm::CDll plugin;
  std::vector<char*> items;
  std::string pluginPath;

  // Options first, wherever they stand.
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg[0] != '-') continue;
    if (arg[1] == 'E') {
      if (std::strcmp(arg, "-E-") == 0) sink.SetConsole(false);
      continue;
    }
    if (arg[1] == 'L') {
      pluginPath = toolmsg::UnquoteArgument(arg + 2);
      continue;
    }
    items.push_back(arg);
  }

  sink.Print("Asmcore :");
  std::string firstInput;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg[0] == '-') continue;
    items.push_back(arg);
    inputs.push_back(toolmsg::UnquoteArgument(arg));
    if (firstInput.empty()) firstInput = arg;
    sink.Print(" ");
    sink.Print(arg);
  }
  sink.Print("\n");

  sink.Open(toolmsg::MessageFileName(firstInput));

  bool ok = false;
  try {
    if (items.size() > toolmsg::kMaxDriverItems)
      throw Tolm::CStrException("Too many options and source files (at most 256)");
    plugin.Load(Tolm::CString(pluginPath.c_str()), /*exact=*/true);
    auto assemble = reinterpret_cast<AssembleProc>(plugin.GetProc(TARLIN_ASSEMBLE_EXPORT));
    if (!assemble)
      throw Tolm::CStrException(("Can't find 'Assemble' in " + pluginPath).c_str());
    bool readable = true;
    for (const auto& input : inputs) {
      if (!IsReadableFile(input)) {
        sink.Error(toolmsg::kKindError, 0, 0, ("Can't open source file " + input).c_str());
        readable = false;
      }
    }
    if (readable) {
      const std::string folder = toolmsg::FolderOf(pluginPath);
      ok = assemble(static_cast<int>(items.size()), items.data(), folder.c_str(), "English",
                    AsmcmdMessageProc, 0, 0);
      // A failure the plug-in did not explain must still fail the build where only the
      // message file is read.
      if (!ok && sink.ErrorCount() == 0) sink.Error(toolmsg::kKindError, 0, 0, "Assemble failed");
    }
  } catch (const Tolm::CException& e) {
    sink.Error(toolmsg::kKindError, 0, 0, e.Text());
  } catch (const std::exception& e) {
    sink.Error(toolmsg::kKindError, 0, 0, e.what());
  }

  sink.PrintSummary();
  const int exitCode = (sink.ErrorCount() != 0 || !ok) ? -1 : 0;
  plugin.Free();
  return exitCode;
}
