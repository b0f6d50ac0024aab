// Lists the functions the sources define and never use, leaving out the allowed names.
//   unusedcheck <source-root> <allowed-names>
// Prints one line per finding and exits with 1 when there are any, 2 on a bad list.
#include <cstdio>
#include <exception>

#include "tools/dev/unusedcheck/unusedcheck.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unusedcheck <source-root> <allowed-names>\n");
    return 2;
  }
  try {
    const auto findings = unused::FindUnused(argv[1], unused::ReadAllowed(argv[2]));
    for (const auto& f : findings) std::printf("%s\n", f.ToString().c_str());
    if (!findings.empty()) {
      std::printf("%zu name(s) defined and never used (a name other programs look up goes into %s)\n",
                  findings.size(), argv[2]);
      return 1;
    }
    std::printf("every name defined is used\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unusedcheck: %s\n", e.what());
    return 2;
  }
}
