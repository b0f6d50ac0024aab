#pragma once
// The scheme generator's two windows: the progress window shown while a scheme is built, and the editor
// window that offers the three commands. Thin widgets: the commands and their texts live in the generator.
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace seqtor::scheme {

class TGUIshow : public QWidget {
 public:
  TGUIshow();
  // Shows the running step's text at once, before the step's work starts.
  void SetStep(const QString& text);

  QLabel* Label1;
  QLabel* Label2;
  QProgressBar* ProgressBar;
};

// Modal; its result is the button's command: 101 build, 102 clear, 103 add contacts, 0 when closed.
class TGUIeditor : public QDialog {
 public:
  TGUIeditor();

  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
};

}  // namespace seqtor::scheme
