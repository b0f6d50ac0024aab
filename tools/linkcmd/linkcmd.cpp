// linkcmd: runs the linker library from the command line. It loads Linkcore (or the library
// named by -L), hands the linker options, the output name (-P) and the object files to its
// Link export, prints every diagnostic and a summary, and writes the message file named after
// the output.
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "asm/engine/tolm_dll.h"
#include "asm/engine/tolm_exception.h"
#include "link/link_api.h"
#include "platform/big_block.h"
#include "platform/modules.h"
#include "platform/runfiles.h"
#include "toolmsg/tool_message.h"
#include "tools/common/driver_args.h"
#include "tools/common/driver_files.h"
#include "tools/common/message_sink.h"

namespace {

toolmsg::CToolMessageSink* g_sink = nullptr;

// Only errors (1) and warnings (2) are reported; other kinds, such as the post-link step's
// -1, leave no trace.
void LinkcmdMessageProc(int kind, int line, int column, const char* text) {
  if (kind == 1)
    g_sink->Error(toolmsg::kKindError, line, column, text);
  else if (kind == 2)
    g_sink->Warning(toolmsg::kKindWarning, line, column, text);
}

const char kUsage[] =
    "Usage: linkcmd -P<linked file> [options] [--] object...\n"
    "  -P<file>          the linked file (.esi is added when it has no extension)\n"
    "  -H<MEMORY=ext,..> write an Intel HEX image of each named memory, for example\n"
    "                    -HCODE=hex writes the code memory into <linked file>.hex\n"
    "  -B<folder>        folder the source names in the linked file are relative to\n"
    "  -A<library>       post-link step run on the linked file\n"
    "  -L<library>       the linker library (Linkcore.so beside this program when not given)\n"
    "  -E-               print nothing; the message file is still written\n"
    "  --                every later argument is an object file, even one beginning with '-'\n"
    "Errors and warnings go to the message file named after the linked file with the\n"
    "extension .err.\n";

// True when the file's first bytes are prefix, or when it is empty.
bool StartsWithOrEmpty(const std::string& path, std::string_view prefix) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return true;
  std::string head(prefix.size(), '\0');
  const std::size_t n = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  return n == 0 || std::string_view(head.data(), n) == prefix.substr(0, n);
}

struct COutputFile {
  std::string name;
  std::string_view kind;  // what the link writes into it
  std::string_view head;  // the first bytes of such a file; "" when any content is ours
};

// The refusal for the first output this link must not write: one that is also an input,
// one that two outputs share, or an existing file of another kind (a source beside the
// linked file, say). "" when every output may be written.
std::string OutputProblem(const std::vector<COutputFile>& outputs, const std::vector<std::string>& inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const COutputFile& out = outputs[i];
    for (const auto& input : inputs)
      if (IsSameFile(out.name, input))
        return out.name + " : the " + std::string(out.kind) + " would replace an input";
    for (std::size_t k = 0; k < i; ++k)
      if (IsSameFile(out.name, outputs[k].name))
        return out.name + " : the " + std::string(out.kind) + " and the " + std::string(outputs[k].kind) +
               " would be the same file";
    struct stat st {};
    if (out.head.empty() || ::stat(out.name.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || !StartsWithOrEmpty(out.name, out.head))
      return out.name + " : not replaced by the " + std::string(out.kind) + ", it holds something else";
  }
  return std::string();
}

// The "memory=extension" items of -H values, split at ','; an item without '=' has no extension.
std::vector<std::pair<std::string, std::string>> ImageItems(const std::vector<std::string>& options) {
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& option : options) {
    std::size_t pos = 0;
    for (;;) {
      const std::size_t comma = option.find(',', pos);
      const std::string item = option.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      const std::size_t eq = item.find('=');
      items.emplace_back(item.substr(0, eq), eq == std::string::npos ? std::string() : item.substr(eq + 1));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  return items;
}

// Memory names are upper case; a name with a lower-case letter matches no memory.
bool HasLowerCase(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tarlin::ReserveHugePageHeap();
  toolmsg::CToolMessageSink sink;
  g_sink = &sink;
  sink.StartTimer();
  const toolmsg::CDriverArguments args = toolmsg::SplitArguments(argc, argv);
  if (args.empty || args.help) return toolmsg::PrintUsage(args, kUsage);

  Tolm::CDll library;
  std::vector<char*> items;
  std::string libraryPath;
  std::string outputName;
  std::vector<std::string> imageOptions;  // the -H values
  bool postLink = false;

  for (char* arg : args.options) {
    if (sink.ConsoleOption(arg)) continue;
    if (arg[1] == 'L') {
      libraryPath = toolmsg::UnquoteArgument(arg + 2);
      continue;
    }
    if (arg[1] == 'P') {
      outputName = toolmsg::UnquoteArgument(arg + 2);
      continue;
    }
    if (arg[1] == 'H') imageOptions.emplace_back(arg + 2);
    if (arg[1] == 'A') postLink = true;
    items.push_back(arg);
  }
  // A name without an extension gets the linked file's own, as the environment names it.
  if (!outputName.empty() && toolmsg::ExtensionOf(outputName).empty() && outputName.back() != '/') outputName += ".esi";

  sink.Print("Linkcore :");
  std::vector<std::string> inputs;  // as the linker is given them
  for (const auto& arg : args.inputs) {
    inputs.push_back(toolmsg::LibraryInputName(arg));
    sink.Print(" ");
    sink.Print(arg);
  }
  for (const auto& input : inputs) items.push_back(const_cast<char*>(input.c_str()));
  sink.Print("\n");

  const std::string messageFile = toolmsg::MessageFileName(outputName);
  if (!outputName.empty()) {
    std::vector<COutputFile> outputs{{outputName, "linked file", std::string_view("\xAB\xC5\xFE\x07", 4)},
                                     {messageFile, "message file", ""}};
    // "prog.err" less "err": the images are named as the message file is, by extension.
    const std::string imageBase = messageFile.substr(0, messageFile.size() - 3);
    for (const auto& [memory, extension] : ImageItems(imageOptions))
      if (!extension.empty()) outputs.push_back({imageBase + extension, "HEX image", ":"});
    std::vector<std::string> inputFiles;
    for (const auto& arg : args.inputs) inputFiles.push_back(toolmsg::UnquoteArgument(arg));
    const std::string problem = OutputProblem(outputs, inputFiles);
    if (!problem.empty()) return sink.Refuse(problem);
  }

  sink.Open(messageFile);
  for (const auto& [memory, extension] : ImageItems(imageOptions)) {
    if (!HasLowerCase(memory)) continue;
    const std::string text = "-H" + memory + "=" + extension + " : memory names are upper case, no memory is named " +
                             memory + " and no HEX image is written for it";
    sink.Warning(toolmsg::kKindWarning, 0, 0, text.c_str());
  }
  // A link without images is what the environment asks for (it writes its own): a note beside
  // the messages, not a warning among them.
  if (imageOptions.empty() && !postLink && sink.ConsoleOn())
    std::fputs("Note : no -H option, so no Intel HEX image is written (-HCODE=hex writes the code memory)\n", stderr);

  // The default linker is the one beside this program.
  bool exact = true;
  if (libraryPath.empty()) {
    const std::string folder = ProgramFolder();
    libraryPath = folder.empty() ? std::string("Linkcore.so") : folder + "/Linkcore.so";
    exact = false;
  }

  bool ok = false;
  sink.Guard<Tolm::CException>([&] {
    if (items.size() > toolmsg::kMaxDriverItems)
      throw Tolm::CStrException("Too many options and object files (at most 256)");
    for (const auto& arg : args.inputs) {
      const std::string file = toolmsg::UnquoteArgument(arg);
      const std::string problem = RegularFileProblem(file);
      if (!problem.empty()) throw Tolm::CStrException(("Can't open object file " + file + " : " + problem).c_str());
    }
    library.Load(Tolm::CString(libraryPath.c_str()), exact);
    auto link = reinterpret_cast<LinkProc>(library.GetProc(TARLIN_LINK_EXPORT));
    if (!link) throw Tolm::CStrException(("Can't find 'Link' in " + libraryPath).c_str());
    const std::string folder = toolmsg::FolderOf(libraryPath);
    ok = link(static_cast<int>(items.size()), items.data(), outputName.c_str(), folder.c_str(), "English",
              LinkcmdMessageProc);
    if (!ok && sink.ErrorCount() == 0) sink.Error(toolmsg::kKindError, 0, 0, "Link failed");
  });

  const int exitCode = sink.Finish(ok);
  library.Free();
  return exitCode;
}
