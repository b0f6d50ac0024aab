// The flags every load of a plug-in or helper library uses.
#pragma once

#include <dlfcn.h>

// Under the fuzzer an instrumented library must stay mapped after it is released: its
// coverage counters are read after every input, and a library mapped again lands elsewhere.
#ifdef TARLIN_FUZZING
inline constexpr int kLibraryLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
inline constexpr int kLibraryLoadFlags = RTLD_NOW | RTLD_LOCAL;
#endif

// The exit statuses of the program "loadprobe": the library loaded, or the loader refused it.
// Distinct from the 0 and 1 a library's own code would end the process with while it loads.
inline constexpr int kProbeLoaded = 96;
inline constexpr int kProbeRefused = 97;
