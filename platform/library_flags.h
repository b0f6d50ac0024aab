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
