#include "gui/messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

#include "core/logsupport.h"

using core::AddLogLine;
using core::CLoadErrorAnswer;

namespace gui {

namespace {
bool Job = false;
CBoxButtonTexts ButtonTexts;
CBoxDriver BoxDriver;

const char* AnswerName(CBoxAnswer a) {
  switch (a) {
    case CBoxAnswer::bxOk: return "OK";
    case CBoxAnswer::bxRetry: return "Retry";
    case CBoxAnswer::bxCancel: return "Cancel";
    case CBoxAnswer::bxYes: return "Yes";
    case CBoxAnswer::bxNo: return "No";
  }
  return "";
}
}  // namespace

void SetBoxButtonTexts(CBoxButtonTexts texts) { ButtonTexts = std::move(texts); }

void ApplyBoxButtonTexts(QMessageBox& box) {
  if (!ButtonTexts) return;
  // clang-format off
  for (auto [button, answer] : {std::pair{QMessageBox::Ok, CBoxAnswer::bxOk}, {QMessageBox::Retry, CBoxAnswer::bxRetry},
                                {QMessageBox::Cancel, CBoxAnswer::bxCancel}, {QMessageBox::Yes, CBoxAnswer::bxYes},
                                {QMessageBox::No, CBoxAnswer::bxNo}})
    // clang-format on
    if (QAbstractButton* b = box.button(button))
      if (const std::string text = ButtonTexts(answer); !text.empty()) b->setText(QString::fromStdString(text));
}

void SetBoxDriver(CBoxDriver driver) { BoxDriver = std::move(driver); }

int ExecMessageBox(QMessageBox& box) {
  ApplyBoxButtonTexts(box);
  if (!BoxDriver) return box.exec();
  box.show();
  BoxDriver(box);
  box.hide();
  return -1;
}

bool JobMode() { return Job; }
void SetJobMode(bool job) { Job = job; }

CBoxAnswer DefaultAnswer(CBoxButtons buttons) {
  switch (buttons) {
    case CBoxButtons::bbOk: return CBoxAnswer::bxOk;
    case CBoxButtons::bbRetryCancel: return CBoxAnswer::bxCancel;
    case CBoxButtons::bbYesNo: return CBoxAnswer::bxNo;
    case CBoxButtons::bbOkCancel: return CBoxAnswer::bxCancel;
  }
  return CBoxAnswer::bxOk;
}

CBoxAnswer ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, CBoxIcon icon,
                          CBoxButtons buttons) {
  if (Job || !qApp) {
    CBoxAnswer a = DefaultAnswer(buttons);
    AddLogLine("%s: %s (%s)", caption.c_str(), text.c_str(), AnswerName(a));
    return a;
  }
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case CBoxIcon::biError: box.setIcon(QMessageBox::Critical); break;
    case CBoxIcon::biWarning: box.setIcon(QMessageBox::Warning); break;
    case CBoxIcon::biQuestion: box.setIcon(QMessageBox::Question); break;
    case CBoxIcon::biInformation: box.setIcon(QMessageBox::Information); break;
    case CBoxIcon::biNone: break;
  }
  switch (buttons) {
    case CBoxButtons::bbOk: box.setStandardButtons(QMessageBox::Ok); break;
    case CBoxButtons::bbRetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Retry);
      break;
    case CBoxButtons::bbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case CBoxButtons::bbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
  }
  switch (ExecMessageBox(box)) {
    case QMessageBox::Retry: return CBoxAnswer::bxRetry;
    case QMessageBox::Yes: return CBoxAnswer::bxYes;
    case QMessageBox::No: return CBoxAnswer::bxNo;
    case QMessageBox::Cancel: return CBoxAnswer::bxCancel;
    case QMessageBox::Ok: return CBoxAnswer::bxOk;
    default: return buttons == CBoxButtons::bbOk ? CBoxAnswer::bxOk : DefaultAnswer(buttons);
  }
}

void CWidgetComponentUI::Fatal(const std::string& text) {
  ShowMessageBox(QApplication::activeWindow(), text, "Error", CBoxIcon::biError, CBoxButtons::bbOk);
}

bool CWidgetComponentUI::Continue(const std::string& text) {
  return ShowMessageBox(QApplication::activeWindow(), text, "Warning", CBoxIcon::biWarning, CBoxButtons::bbYesNo) ==
         CBoxAnswer::bxYes;
}

namespace {
// What a load error says, in the box and in the log: the class, the object's name when it
// has one, and the reader's message.
std::string LoadErrorText(const std::string& className, const std::string& name, const std::string& message) {
  return "Error reading " + className + (name.empty() ? "" : " \"" + name + "\"") + ": " + message;
}
}  // namespace

CLoadErrorAnswer CWidgetComponentUI::Damaged(const std::string& className, const std::string& name,
                                             const std::string& message, bool canDelete) {
  if (Job || !qApp) {
    AddLogLine("%s (damaged)", LoadErrorText(className, name, message).c_str());
    return CLoadErrorAnswer::Abort;
  }
  return LoadError(className, name, message, canDelete);
}

CLoadErrorAnswer CWidgetComponentUI::LoadError(const std::string& className, const std::string& name,
                                               const std::string& message, bool canDelete) {
  const std::string text = LoadErrorText(className, name, message);
  if (Job || !qApp) {
    AddLogLine("%s (ignored)", text.c_str());
    return CLoadErrorAnswer::Ignore;
  }
  QMessageBox box(QApplication::activeWindow());
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle("Error");
  box.setText(QString::fromStdString(text));
  QPushButton* del = canDelete ? box.addButton("Delete", QMessageBox::DestructiveRole) : nullptr;
  QPushButton* ignore = box.addButton("Ignore", QMessageBox::AcceptRole);
  QPushButton* abort = box.addButton("Abort", QMessageBox::RejectRole);
  box.setDefaultButton(ignore);
  box.exec();
  if (del && box.clickedButton() == del) return CLoadErrorAnswer::Delete;
  if (box.clickedButton() == abort) return CLoadErrorAnswer::Abort;
  return CLoadErrorAnswer::Ignore;
}

}  // namespace gui
