// Marks a function or class as exported from a shared library or plug-in.
// Everything else is hidden (-fvisibility=hidden).
#pragma once

#define TARLIN_EXPORT __attribute__((visibility("default")))
#define TARLIN_EXTERN_C extern "C" TARLIN_EXPORT

namespace platform {

// The body of an extern "C" export or of a method a plug-in's caller reaches through its
// interface: the caller need not be C++ and may not expect an exception, so whatever the
// body throws (std::bad_alloc included) becomes the export's failure result.
template <class R, class Body>
R GuardExport(R failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <class Body>
void GuardExport(Body&& body) noexcept {
  try {
    body();
  } catch (...) {}
}

}  // namespace platform
