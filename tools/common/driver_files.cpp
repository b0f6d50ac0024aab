/*
 * Sorts a driver's arguments into options and inputs in one pass, and works on names as plain text
 * without looking at the disk. PrintUsage relies on the help flag that SplitArguments sets.
 */
#include "tools/common/driver_files.h"

#include <cstdio>
#include <cstring>

namespace toolmsg {

int PrintUsage(const CDriverArguments& args, const char* usage) {
  std::fputs(usage, stdout);
  return args.help ? 0 : -1;
}

CDriverArguments SplitArguments(int argc, char** argv) {
  CDriverArguments result;
  result.empty = argc <= 1;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (!optionsEnded && arg[0] == '-') {
      if (std::strcmp(arg, "--") == 0) {
        optionsEnded = true;
        continue;
      }
      if (std::strcmp(arg, "--help") == 0) result.help = true;
      // "--help" stays among the options as well, and a lone "-" also lands here.
      result.options.push_back(arg);
      continue;
    }
    result.inputs.emplace_back(arg);
  }
  return result;
}

std::string LibraryInputName(const std::string& input) {
  return !input.empty() && input[0] == '-' ? "./" + input : input;
}

std::string_view ExtensionOf(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last '/' belongs to a folder: "a.b/c" has its dot at 1 and its slash at 3, so
  // the result is empty.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace toolmsg
