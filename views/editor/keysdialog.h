// The key-binding dialog of the source editor: the commands with their keys; a command's
// keys are changed by pressing them in the key field.
#pragma once

#include <QDialog>

#include "views/editor/srcconfig.h"

class QKeySequenceEdit;
class QPushButton;
class QTreeWidget;

class TKeyBindings : public QDialog {
  Q_OBJECT
 public:
  explicit TKeyBindings(QWidget* parent = nullptr);
  // Shows the bindings; Keys() gives them back as edited.
  void Fill(const CKeyBindings& keys);
  const CKeyBindings& Keys() const { return FKeys; }
  // OK: refused (with the box naming both commands) while two commands share a key.
  void TryAccept();

  QTreeWidget* List;
  QKeySequenceEdit* KeyEdit;
  QPushButton* Ok;
  QPushButton* Cancel;

 private:
  void ShowSelected();
  void KeysEdited();
  CKeyBindings FKeys;
};

// Runs the dialog over keys; true (and keys changed) on OK. In job mode: Cancel.
bool KeyBindingsExecute(CKeyBindings& keys);
