// The modal windows that come up while a test drives the main window, really shown (no job
// mode) and answered by a timer.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/messageboxes.h"

namespace shelltest {

// The modal windows a person meets on the way, answered as the test says: the answer for a
// window is looked up by its class; a box is written down and closed; anything else is
// written down and cancelled.
class CDialogAnswers {
 public:
  using CAnswer = std::function<void(QDialog&)>;
  CDialogAnswers() {
    gui::SetJobMode(false);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      const std::string cls = modal->metaObject()->className();
      Seen.push_back(cls + " \"" + modal->windowTitle().toStdString() + "\"");
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Texts.push_back(box->text().toStdString());
        box->reject();
        return;
      }
      auto* dialog = qobject_cast<QDialog*>(modal);
      if (!dialog) {
        modal->close();
        return;
      }
      // Answers are kept by the class name without its namespace.
      auto answer = Answers.find(cls.substr(cls.rfind(':') == std::string::npos ? 0 : cls.rfind(':') + 1));
      if (answer == Answers.end()) {
        dialog->reject();
        return;
      }
      answer->second(*dialog);
    });
    Timer.start(5);
  }
  ~CDialogAnswers() { gui::SetJobMode(true); }
  std::map<std::string, CAnswer> Answers;
  std::vector<std::string> Seen, Texts;
  std::string All() const {
    std::string all;
    for (const std::string& s : Seen) all += s + "\n";
    return all;
  }

 private:
  QTimer Timer;
};

}  // namespace shelltest
