// What the main window's source files share.
#pragma once

#include <cstdint>
#include <string>

#include "core/textforms.h"

namespace mainform {

// The version of the window's part of a desktop file.
inline constexpr uint32_t DesktopSignature = 4;
inline constexpr char UnknownException[] = "Unknown exception";

// A format of a language table with its "%s" arguments.
inline std::string Format(const std::string& format, const std::string& a, const std::string& b = {}) {
  return core::FormatText(format, {a, b});
}

}  // namespace mainform
