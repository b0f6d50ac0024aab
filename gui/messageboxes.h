// Standard message boxes. In job mode (a run without a person: command-line jobs, tests)
// no box is shown: each is answered by its default button and written to the log.
#pragma once

#include <functional>
#include <string>

#include "core/components/componentmodel.h"

class QMessageBox;
class QWidget;

namespace gui {

enum class CBoxIcon { biNone, biError, biWarning, biQuestion, biInformation };
enum class CBoxButtons { bbOk, bbRetryCancel, bbYesNo, bbOkCancel };
enum class CBoxAnswer { bxOk, bxRetry, bxCancel, bxYes, bxNo };

bool JobMode();
void SetJobMode(bool job);

// The default answer: OK, and for questions the answer that changes nothing (No, Cancel).
CBoxAnswer DefaultAnswer(CBoxButtons buttons);
CBoxAnswer ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, CBoxIcon icon,
                          CBoxButtons buttons);

// The captions of the standard buttons in the user's language; an empty text keeps the
// toolkit's own. Every box of the program takes them (ApplyBoxButtonTexts).
using CBoxButtonTexts = std::function<std::string(CBoxAnswer button)>;
void SetBoxButtonTexts(CBoxButtonTexts texts);
void ApplyBoxButtonTexts(QMessageBox& box);

// Runs a box modally: exec, or with a driver set (tests) shows it, lets the driver look at
// it and closes it; the result is then that of a box closed without a choice (-1).
using CBoxDriver = std::function<void(QMessageBox& box)>;
void SetBoxDriver(CBoxDriver driver);
int ExecMessageBox(QMessageBox& box);

// The message boxes of the component model (file errors, version questions, load errors).
class CWidgetComponentUI : public core::IComponentUI {
 public:
  void Fatal(const std::string& text) override;
  bool Continue(const std::string& text) override;
  core::CLoadErrorAnswer LoadError(const std::string& className, const std::string& name, const std::string& message,
                                   bool canDelete) override;
  core::CLoadErrorAnswer Damaged(const std::string& className, const std::string& name, const std::string& message,
                                 bool canDelete) override;
};

}  // namespace gui
