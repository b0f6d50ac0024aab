// The texts Qt itself shows (its file dialogs, the buttons of its standard boxes) and those
// of the editor component, in the user's language: the translations that Qt and the
// component ship are loaded for it, by the language's English name ("Russian").
#pragma once

#include <string>

namespace gui {

// Replaces the translations loaded for the previous language. A language without shipped
// translations (English, or one Qt does not know) leaves Qt's own English texts. True when
// Qt's own translation was found for the language (always for English).
bool SetToolkitLanguage(const std::string& language);

}  // namespace gui
