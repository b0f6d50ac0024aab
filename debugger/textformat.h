// Message texts come from language files, so they are never handed to printf as formats:
// each conversion ("%s", "%d", "%5.2f" ...) takes the next argument's ready text, "%%"
// gives "%", and a conversion without an argument left stays empty.
#pragma once

#include <initializer_list>
#include <string>

inline std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::string("-+ #0123456789.lhzj").find(format[j]) != std::string::npos) ++j;
    if (j < format.size()) {
      if (next != args.end()) out += *next++;
      i = j;
    } else {
      out += format.substr(i);
      break;
    }
  }
  return out;
}
