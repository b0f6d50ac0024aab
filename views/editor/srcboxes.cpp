#include "views/editor/srcboxes.h"

#include "gui/messageboxes.h"

bool SrcJobMode() { return JobMode(); }

void SrcErrorBox(QWidget* owner, const std::string& text, const std::string& caption) {
  ShowMessageBox(owner, text, caption, biError, bbOk);
}

void SrcWarningBox(QWidget* owner, const std::string& text, const std::string& caption) {
  ShowMessageBox(owner, text, caption, biWarning, bbOk);
}

CSrcAnswer SrcQuestion(QWidget* owner, const std::string& text, const std::string& caption, bool withCancel) {
  switch (ShowMessageBox(owner, text, caption, biQuestion, withCancel ? bbYesNoCancel : bbYesNo)) {
    case baYes: return CSrcAnswer::Yes;
    case baNo: return CSrcAnswer::No;
    default: return CSrcAnswer::Cancel;
  }
}
