// The boxes the source view shows. They live apart from the view because the message-box
// answers and the debugger's break actions share names.
#pragma once

#include <string>

class QWidget;

enum class CSrcAnswer { Yes, No, Cancel };

bool SrcJobMode();
void SrcErrorBox(QWidget* owner, const std::string& text, const std::string& caption);
void SrcWarningBox(QWidget* owner, const std::string& text, const std::string& caption);
// Yes/No (Cancel is never answered) or Yes/No/Cancel; without a person the default: No, or
// Cancel.
CSrcAnswer SrcQuestion(QWidget* owner, const std::string& text, const std::string& caption, bool withCancel);
