// The question what to do with a file that the current project does not know: a new
// project for it, adding it to the project, or nothing, with a box that stops the question.
#pragma once

#include "controls/dialogs/dialogsupport.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TAddFileMode : public controls::CDialogForm {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TAddFileMode(QWidget* owner = nullptr);

  QGroupBox* GroupBox1;
  QRadioButton* Modes[3];
  QCheckBox* CheckBox1;
  QPushButton* Button1;
};

// Clears the box, checks the button of the mode (0 first, 1 second, any other third) and
// asks. False (nothing changed) unless OK; on OK mode becomes 0, 1 or 2 and ask the
// negation of the box. In job mode the question is not shown: the default button answers,
// leaving mode and ask as they are.
bool AddFileModeExecute(int& mode, bool& ask);
