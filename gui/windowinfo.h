// A window's class name and caption as short texts, for logs and diagnostics: at most 255
// characters each, longer ones are cut.
#pragma once

#include <string>

class QWidget;

namespace gui {

constexpr size_t MaxWindowInfoText = 255;
std::string GetWindowClassName(const QWidget* window);
std::string GetWindowText(const QWidget* window);

}  // namespace gui
