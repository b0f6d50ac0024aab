// Command lines and files of the console drivers: which arguments are options, how input
// names reach a tool library that reads every '-' argument as an option, and the checks
// made before anything is written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace toolmsg {

// The arguments after the program name, split once. An argument that begins with '-' is an
// option until a lone "--"; every argument after "--" is an input, whatever it begins with.
struct CDriverArguments {
  std::vector<char*> options;       // in command-line order, "--" itself not included
  std::vector<std::string> inputs;  // as given, in command-line order
  bool help = false;                // "--help" among the options
  bool empty = true;                // no argument at all
};
CDriverArguments SplitArguments(int argc, char** argv);

// For a command line without arguments or with --help: prints usage on standard output and
// gives the exit code (0 after --help, -1 otherwise). Nothing runs, so no message file is
// written either.
int PrintUsage(const CDriverArguments& args, const char* usage);

// The name under which an input reaches a tool library: a name that begins with '-' gets
// "./" in front, so the library cannot take it for an option.
std::string LibraryInputName(const std::string& input);

// The path's extension without its '.', "" when the file name has none.
std::string_view ExtensionOf(std::string_view path);

}  // namespace toolmsg
