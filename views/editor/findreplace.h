// The find and replace dialog of a source view; its fields offer the process-wide
// histories.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class CSrcView;

class CFindDialog : public QDialog {
  Q_OBJECT
 public:
  CFindDialog(CSrcView* view, bool replace);
  void SetText(const QString& text);
  // The actions of the buttons, also for tests.
  bool FindNext();
  bool ReplaceOne();
  int ReplaceAll();

 private:
  CSrcView* FView;
  QComboBox* FSearch;
  QComboBox* FReplace = nullptr;
  QCheckBox* FCase;
  QCheckBox* FWord;
  QCheckBox* FBackward;
};
