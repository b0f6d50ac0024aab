// Message texts come from language files, so they are never handed to printf as formats:
// each conversion ("%s", "%d", "%5.2f" ...) takes the next argument's ready text, "%%"
// gives "%", and a conversion without an argument left stays empty.
#pragma once

#include <initializer_list>
#include <string>

#include "core/textforms.h"

inline std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  return core::FormatText(format, core::CTextList(args));
}
