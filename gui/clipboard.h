// The system clipboard for texts of the core (UTF-8).
#pragma once

#include <string>

namespace gui {

// Replaces the clipboard's contents with the text; false when the program has no
// clipboard to use (no graphical application).
bool CopyToClipboard(const std::string& text);

}  // namespace gui
