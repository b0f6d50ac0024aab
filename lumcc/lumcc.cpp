// lumcc: the console C compiler of the Lumcpu processor.
//   lumcc source.c [-o output.esi] [-b] [-t] [-r] [-esionly]
#include <iostream>
#include <string>

#include "lumcc/compiler.h"
#include "lumcc/messages.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cout << lumcc::Msg(lumcc::kNoArguments) << '\n';
    return 1;
  }
  std::string source, output;
  bool outputGiven = false;
  lumcc::COptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.empty() || a[0] != '-') {
      source = a;
    } else if (a == "-o") {
      if (i + 1 >= argc) {
        std::cout << lumcc::Msg(lumcc::kEsiNotSpecified) << '\n';
        return 3;
      }
      output = argv[++i];
      outputGiven = true;
    } else if (a == "-b") {
      options.LineRecords = true;
    } else if (a == "-t") {
      options.TestMode = true;
      options.LineRecords = true;
    } else if (a == "-r") {
      lumcc::UseRussian();
    }
    // "-esionly" and any other option are accepted and change nothing.
  }
  if (source.empty()) {
    std::cout << lumcc::Msg(lumcc::kNoSourceFile) << '\n';
    return 2;
  }
  if (!outputGiven) {
    // The source's own name with the extension ".esi", in the current folder.
    output = source.substr(source.find_last_of("/\\") == std::string::npos ? 0 : source.find_last_of("/\\") + 1);
    const auto dot = output.rfind('.');
    if (dot != std::string::npos) output.erase(dot);
    output += ".esi";
  }
  return lumcc::Compile(source, output, options, std::cout);
}
