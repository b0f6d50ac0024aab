/*
 * Gives the source view its error, warning and question boxes, with answers reduced to CSrcAnswer.
 * The boxes go straight to ShowMessageBox except for the three-button question, which builds its
 * own QMessageBox and so has to deal with running without a person itself.
 */
#include "views/editor/srcboxes.h"

#include <QApplication>
#include <QMessageBox>

#include "core/logsupport.h"
#include "gui/messageboxes.h"

using core::AddLogLine;
using gui::CBoxAnswer;
using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::ExecMessageBox;
using gui::JobMode;
using gui::ShowMessageBox;

bool SrcJobMode() { return JobMode(); }

void SrcErrorBox(QWidget* owner, const std::string& text, const std::string& caption) {
  ShowMessageBox(owner, text, caption, CBoxIcon::biError, CBoxButtons::bbOk);
}

void SrcWarningBox(QWidget* owner, const std::string& text, const std::string& caption) {
  ShowMessageBox(owner, text, caption, CBoxIcon::biWarning, CBoxButtons::bbOk);
}

CSrcAnswer SrcQuestion(QWidget* owner, const std::string& text, const std::string& caption, bool withCancel) {
  // Whatever comes back other than bxYes counts as No, so Cancel cannot reach a caller that did
  // not ask for it.
  if (!withCancel)
    return ShowMessageBox(owner, text, caption, CBoxIcon::biQuestion, CBoxButtons::bbYesNo) == CBoxAnswer::bxYes
               ? CSrcAnswer::Yes
               : CSrcAnswer::No;
  // Yes, No and Cancel; without a person the answer that loses nothing: Cancel.
  if (JobMode() || !qApp) {
    // A QMessageBox needs a QApplication, and in job mode it would wait for an answer; the log
    // keeps the question and the answer given.
    AddLogLine("%s: %s (Cancel)", caption.c_str(), text.c_str());
    return CSrcAnswer::Cancel;
  }
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  box.setIcon(QMessageBox::Question);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape and the window's close button give Cancel, while Enter gives Yes at first.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (ExecMessageBox(box)) {
    case QMessageBox::Yes: return CSrcAnswer::Yes;
    case QMessageBox::No: return CSrcAnswer::No;
    default: return CSrcAnswer::Cancel;
  }
}
