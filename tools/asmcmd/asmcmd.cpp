// asmcmd: runs an assembler plug-in from the command line. It loads the plug-in named by -L,
// hands the other options and the source files to its Assemble export, prints every
// diagnostic and a summary, and writes the message file named after the first source.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "asm/engine/assemble_api.h"
#include "asm/engine/tolm_dll.h"
#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_path.h"
#include "platform/big_block.h"
#include "platform/runfiles.h"
#include "toolmsg/tool_message.h"
#include "tools/common/driver_args.h"
#include "tools/common/driver_files.h"
#include "tools/common/message_sink.h"

namespace {

toolmsg::CToolMessageSink* g_sink = nullptr;

// The engine sends 1 for an error and 0 for a warning. Every error is written with kind byte
// 1 and every warning with kind byte 2, the bytes the environment reads as error and warning.
void AsmcmdMessageProc(int kind, int line, int column, const char* text) {
  if (kind == 0)
    g_sink->Warning(toolmsg::kKindWarning, line, column, text);
  else
    g_sink->Error(toolmsg::kKindError, line, column, text);
}

const char kUsage[] =
    "Usage: asmcmd -L<assembler plug-in> [options] [--] source...\n"
    "  -L<file>     the assembler plug-in to run (for example AsmCpu8051.so)\n"
    "  -D<n[=v],..> define names for the sources\n"
    "  -N<folder>   write the object files into folder\n"
    "  -X<.ext>     extension of the object files (.obj when not given)\n"
    "  -E-          print nothing; the message file is still written\n"
    "  --           every later argument is a source, even one beginning with '-'\n"
    "Each source is assembled into an object file; errors and warnings go to the message\n"
    "file named after the first source with the extension .err.\n";

// The object file the engine writes for a source, given its -N and -X options.
std::string ObjectFileOf(const std::string& source, const std::string& outputFolder, const std::string& extension) {
  using namespace Tolm;
  const CString folder = outputFolder.empty() ? GetPathDir(CString(source.c_str())) : CString(outputFolder.c_str());
  const CString object = FolderForm(folder) + SetPathExt(GetPathName(CString(source.c_str())), extension.c_str());
  return std::string(object.View());
}

// The name of the first output that is also a source, or that two outputs share; "" when
// none is.
std::string OverwrittenSource(const std::vector<std::string>& sources, const std::string& messageFile,
                              const std::string& outputFolder, const std::string& extension) {
  std::vector<std::string> outputs{messageFile};
  for (const auto& source : sources) outputs.push_back(ObjectFileOf(source, outputFolder, extension));
  for (const auto& output : outputs)
    if (ReplacedInput(output, sources)) return output;
  // An object file that is the message file: the first such object file is named.
  if (const std::string* object = ReplacedInput(messageFile, std::span(outputs).subspan(1))) return *object;
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  tarlin::ReserveHugePageHeap();
  toolmsg::CToolMessageSink sink;
  g_sink = &sink;
  sink.StartTimer();
  const toolmsg::CDriverArguments args = toolmsg::SplitArguments(argc, argv);
  if (args.empty || args.help) return toolmsg::PrintUsage(args, kUsage);

  Tolm::CDll plugin;
  std::vector<char*> options;
  std::string pluginPath;
  std::string outputFolder;
  std::string extension = ".obj";

  // Options first, wherever they stand.
  for (char* arg : args.options) {
    if (sink.ConsoleOption(arg)) continue;
    if (arg[1] == 'L') {
      pluginPath = toolmsg::UnquoteArgument(arg + 2);
      continue;
    }
    // The engine's own options, read here only to know which files it will write.
    if (arg[1] == 'N') outputFolder = toolmsg::UnquoteArgument(arg + 2);
    if (arg[1] == 'X') extension = arg + 2;
    options.push_back(arg);
  }

  sink.Print("Asmcore :");
  std::vector<std::string> sources;      // as the engine is given them
  std::vector<std::string> sourceFiles;  // as they name files here
  for (const auto& arg : args.inputs) {
    sources.push_back(toolmsg::LibraryInputName(arg));
    sourceFiles.push_back(toolmsg::UnquoteArgument(arg));
    sink.Print(" ");
    sink.Print(arg);
  }
  sink.Print("\n");

  const std::string firstInput = args.inputs.empty() ? std::string() : args.inputs.front();
  const std::string messageFile = toolmsg::MessageFileName(firstInput);
  const std::string overwritten = OverwrittenSource(sourceFiles, messageFile, outputFolder, extension);
  if (!overwritten.empty()) {
    // Refused before anything is opened for writing: the message file itself would destroy
    // the source.
    return sink.Refuse(overwritten + " : an output of this run would replace a source");
  }
  sink.Open(messageFile);

  bool ok = false;
  sink.Guard<Tolm::CException>([&] {
    if (options.size() + sources.size() > toolmsg::kMaxDriverItems)
      throw Tolm::CStrException("Too many options and source files (at most 256)");
    plugin.Load(Tolm::CString(pluginPath.c_str()), /*exact=*/true);
    auto assemble = reinterpret_cast<AssembleProc>(plugin.GetProc(TARLIN_ASSEMBLE_EXPORT));
    if (!assemble) throw Tolm::CStrException(("Can't find 'Assemble' in " + pluginPath).c_str());
    bool readable = true;
    for (const auto& file : sourceFiles) {
      const std::string problem = RegularFileProblem(file);
      if (problem.empty()) continue;
      // A missing file keeps its short message; any other refusal says why.
      const std::string reason = problem == std::strerror(ENOENT) ? std::string() : " : " + problem;
      const std::string text = "Can't open source file " + file + reason;
      sink.Error(toolmsg::kKindError, 0, 0, text.c_str());
      readable = false;
    }
    if (readable) {
      const std::string folder = toolmsg::FolderOf(pluginPath);
      // One call per source, so that the run knows which source failed and can name the ones
      // it did not assemble after it.
      auto call = [&](const std::string* source) {
        std::vector<char*> items = options;
        if (source) items.push_back(const_cast<char*>(source->c_str()));
        const std::uint32_t errorsBefore = sink.ErrorCount();
        const bool result =
            assemble(static_cast<int>(items.size()), items.data(), folder.c_str(), "English", AsmcmdMessageProc, 0, 0);
        // A failure the plug-in did not explain must still fail the build where only the
        // message file is read.
        if (!result && sink.ErrorCount() == errorsBefore) sink.Error(toolmsg::kKindError, 0, 0, "Assemble failed");
        return result && sink.ErrorCount() == errorsBefore;
      };
      ok = true;
      std::size_t done = 0;
      if (sources.empty()) ok = call(nullptr);
      for (; done < sources.size() && ok; ++done) ok = call(&sources[done]);
      if (!ok && done < sources.size()) {
        std::string text = "Not assembled after the errors in " + args.inputs[done - 1] + " :";
        for (std::size_t i = done; i < args.inputs.size(); ++i) text += " " + args.inputs[i];
        // Said beside the run's messages, not among them: the message file keeps the tools' own.
        if (sink.ConsoleOn()) std::fprintf(stderr, "Note : %s\n", text.c_str());
      }
    }
  });

  const int exitCode = sink.Finish(ok);
  plugin.Free();
  return exitCode;
}
