/*
 * Builds a dialog of three radio buttons, a check box and an OK button, and asks it as a question
 * whose answer goes back through two reference arguments. A button's index in Modes is the mode
 * number, so the order of the texts and the mapping in AddFileModeExecute must stay in step.
 */
#include "shell/addfilemode.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/forms.h"
#include "gui/messageboxes.h"

using controls::CachedForm;
using controls::CDialogForm;
using controls::JobModeAnswer;
using controls::RunDialog;

using gui::JobMode;

TAddFileMode::TAddFileMode(QWidget*) : CDialogForm("TAddFileMode", 380, 176) {
  // The texts as designed; the language file gives them in the user's language.
  setWindowTitle(QString::fromUtf8("Что сделать после открытия?"));
  GroupBox1 = new QGroupBox(QString::fromUtf8("Действия"), this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 6, 364, 100);
  auto* column = new QVBoxLayout(GroupBox1);
  const char* const texts[3] = {"Создать новый проект и добавить в него файл", "Добавить файл в текущий проект",
                                "Ничего"};
  for (int i = 0; i < 3; ++i) {
    // The buttons share GroupBox1 as parent, which makes Qt keep them mutually exclusive.
    Modes[i] = new QRadioButton(QString::fromUtf8(texts[i]), GroupBox1);
    // Object names count from 1: Modes[0] is RadioButton1.
    Modes[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
    column->addWidget(Modes[i]);
  }
  CheckBox1 = new QCheckBox(QString::fromUtf8("Больше это не показывать"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(12, 114, 260, 22);
  Button1 = AddButton("Ok", 297, 142);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  // Comes last, when the controls exist with their names and designed texts.
  ApplyLanguage();
}

bool AddFileModeExecute(int& mode, bool& ask) {
  // Without a person the default button answers: the current mode, asked again next time.
  if (JobMode()) return JobModeAnswer("Add file", "TAddFileMode", true);
  auto* f = CachedForm<TAddFileMode>();
  f->CheckBox1->setChecked(false);
  f->Modes[mode == 0 || mode == 1 ? mode : 2]->setChecked(true);
  if (RunDialog(f) != QDialog::Accepted) return false;
  // A mode of 7 selects the third button above, so an unchanged OK returns it as 2.
  mode = f->Modes[0]->isChecked() ? 0 : f->Modes[1]->isChecked() ? 1 : 2;
  ask = !f->CheckBox1->isChecked();
  return true;
}
