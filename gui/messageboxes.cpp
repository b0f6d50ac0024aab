#include "gui/messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

#include "core/logsupport.h"

namespace {
bool Job = false;
CBoxButtonTexts ButtonTexts;
CBoxDriver BoxDriver;

const char* AnswerName(CBoxAnswer a) {
  switch (a) {
    case bxOk: return "OK";
    case bxRetry: return "Retry";
    case bxCancel: return "Cancel";
    case bxYes: return "Yes";
    case bxNo: return "No";
  }
  return "";
}
}  // namespace

void SetBoxButtonTexts(CBoxButtonTexts texts) { ButtonTexts = std::move(texts); }

void ApplyBoxButtonTexts(QMessageBox& box) {
  if (!ButtonTexts) return;
  // clang-format off
  for (auto [button, answer] : {std::pair{QMessageBox::Ok, bxOk}, {QMessageBox::Retry, bxRetry},
                                {QMessageBox::Cancel, bxCancel}, {QMessageBox::Yes, bxYes}, {QMessageBox::No, bxNo}})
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
    case bbOk: return bxOk;
    case bbRetryCancel: return bxCancel;
    case bbYesNo: return bxNo;
    case bbOkCancel: return bxCancel;
  }
  return bxOk;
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
    case biError: box.setIcon(QMessageBox::Critical); break;
    case biWarning: box.setIcon(QMessageBox::Warning); break;
    case biQuestion: box.setIcon(QMessageBox::Question); break;
    case biInformation: box.setIcon(QMessageBox::Information); break;
    case biNone: break;
  }
  switch (buttons) {
    case bbOk: box.setStandardButtons(QMessageBox::Ok); break;
    case bbRetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Retry);
      break;
    case bbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case bbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
  }
  switch (ExecMessageBox(box)) {
    case QMessageBox::Retry: return bxRetry;
    case QMessageBox::Yes: return bxYes;
    case QMessageBox::No: return bxNo;
    case QMessageBox::Cancel: return bxCancel;
    case QMessageBox::Ok: return bxOk;
    default: return buttons == bbOk ? bxOk : DefaultAnswer(buttons);
  }
}

void CWidgetComponentUI::Fatal(const std::string& text) {
  ShowMessageBox(QApplication::activeWindow(), text, "Error", biError, bbOk);
}

bool CWidgetComponentUI::Continue(const std::string& text) {
  return ShowMessageBox(QApplication::activeWindow(), text, "Warning", biWarning, bbYesNo) == bxYes;
}

CLoadErrorAnswer CWidgetComponentUI::LoadError(const std::string& className, const std::string& name,
                                               const std::string& message, bool canDelete) {
  std::string text = "Error reading " + className + (name.empty() ? "" : " \"" + name + "\"") + ": " + message;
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
