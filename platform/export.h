// Marks a function or class as exported from a shared library or plug-in.
// Everything else is hidden (-fvisibility=hidden).
#pragma once

#define TARLIN_EXPORT __attribute__((visibility("default")))
#define TARLIN_EXTERN_C extern "C" TARLIN_EXPORT
