// msgfilter: the output filter of outside translators as a program between a tool's output
// and the environment (see project/outputfilter.h). With -a every other non-empty line is
// passed on as a plain message.
#include <cstring>
#include <iostream>

#include "project/outputfilter.h"

int main(int argc, char** argv) {
  bool all = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-a") == 0) all = true;
  std::ios::sync_with_stdio(false);
  FilterToolOutput(std::cin, std::cout, all);
  return 0;
}
