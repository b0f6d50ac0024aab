// loadprobe FILE: loads the shared library FILE the way the programs of the start folder do
// and ends. Exit status kProbeLoaded when it loaded, kProbeRefused when the loader refused it
// (its reason on the standard error), 2 for a wrong command line; a library that takes the
// loader down ends this process by a signal instead of the program that asked, and one that
// ends it from its initialisation gives a status that is no answer.
#include <cstdio>
#include <cstdlib>

#include "platform/library_flags.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: loadprobe library\n");
    return 2;
  }
  if (!::dlopen(argv[1], kLibraryLoadFlags)) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "%s\n", why ? why : "not loaded");
    std::fflush(stderr);
    std::_Exit(kProbeRefused);
  }
  // Only the load is in question: the library's exit code runs in the program.
  std::_Exit(kProbeLoaded);
}
