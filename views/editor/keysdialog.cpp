/*
 * Shows the editor's commands with their keys and lets the user change them. The dialog works on
 * its own copy of the bindings: selecting a row loads its keys into the edit field, and each edit
 * goes straight back to the copy and the row. Only an accepted dialog without conflicts hands the
 * copy to the caller, through KeyBindingsExecute.
 */
#include "views/editor/keysdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/dialogs/dialogsupport.h"
#include "gui/messageboxes.h"
#include "views/editor/srctexts.h"

using controls::JobModeAnswer;
using controls::RunDialog;

using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::JobMode;
using gui::ShowMessageBox;

TKeyBindings::TKeyBindings(QWidget* parent) : QDialog(parent) {
  setWindowTitle(SrcPhrase(EPhrase::KeysCaption));
  auto* box = new QVBoxLayout(this);
  box->addWidget(new QLabel(SrcPhrase(EPhrase::CommandsLabel), this));
  List = new QTreeWidget(this);
  List->setColumnCount(2);
  List->setHeaderHidden(true);
  List->setRootIsDecorated(false);
  List->setMinimumSize(340, 200);
  List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  box->addWidget(List);
  box->addWidget(new QLabel(SrcPhrase(EPhrase::AssignedKeysLabel), this));
  KeyEdit = new QKeySequenceEdit(this);
  KeyEdit->setClearButtonEnabled(true);
  box->addWidget(KeyEdit);
  auto* buttons = new QDialogButtonBox(this);
  Ok = buttons->addButton(SrcPhrase(EPhrase::OkButton), QDialogButtonBox::AcceptRole);
  Cancel = buttons->addButton(SrcPhrase(EPhrase::CancelButton), QDialogButtonBox::RejectRole);
  Ok->setDefault(true);
  box->addWidget(buttons);
  connect(Ok, &QPushButton::clicked, this, &TKeyBindings::TryAccept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(List, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });
  connect(KeyEdit, &QKeySequenceEdit::keySequenceChanged, this, [this] { KeysEdited(); });
}

void TKeyBindings::Fill(const CKeyBindings& keys) {
  FKeys = keys;
  List->clear();
  int i = 0;
  for (const CKeyBindings::CBinding& b : keys.Items()) {
    auto* item = new QTreeWidgetItem(List);
    // The row shows a display name chosen by position and command; the command itself is kept as
    // item data, since the later lookups need it.
    item->setText(0, SrcTexts().CommandName(i++, b.Command));
    item->setText(1, QKeySequence(QString::fromStdString(b.Keys)).toString(QKeySequence::NativeText));
    item->setData(0, Qt::UserRole, QString::fromStdString(b.Command));
  }
  List->setCurrentItem(List->topLevelItem(0));
  // Called directly as well, because an empty list changes no current item and so sends no signal;
  // the field is then cleared and disabled.
  ShowSelected();
}

void TKeyBindings::ShowSelected() {
  const QTreeWidgetItem* item = List->currentItem();
  // Without the block, loading the keys would fire keySequenceChanged, and KeysEdited would write
  // them back as if the user had typed them.
  const QSignalBlocker block(KeyEdit);
  KeyEdit->setKeySequence(
      item ? QKeySequence(QString::fromStdString(FKeys.Keys(item->data(0, Qt::UserRole).toString().toStdString())))
           : QKeySequence());
  KeyEdit->setEnabled(item != nullptr);
}

void TKeyBindings::KeysEdited() {
  QTreeWidgetItem* item = List->currentItem();
  if (!item) return;
  const QKeySequence keys = KeyEdit->keySequence();
  // The copy keeps the portable text, which does not depend on platform or language; the native
  // form is for display only.
  FKeys.SetKeys(item->data(0, Qt::UserRole).toString().toStdString(),
                keys.toString(QKeySequence::PortableText).toStdString());
  item->setText(1, keys.toString(QKeySequence::NativeText));
}

void TKeyBindings::TryAccept() {
  std::string a, b;
  // Two commands with the same keys keep the dialog open with the edits intact, and the message
  // names both.
  if (FKeys.FindConflict(a, b)) {
    // CommandName wants the position too, so it is looked up; a command not in the list is shown
    // as it is.
    auto name = [this](const std::string& command) {
      const auto& items = FKeys.Items();
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Command == command) return SrcTexts().CommandName(int(i), command).toStdString();
      return command;
    };
    ShowMessageBox(this, SrcPhrase(EPhrase::KeyConflict).toStdString() + "\n" + name(a) + "\n" + name(b),
                   SrcPhrase(EPhrase::KeysCaption).toStdString(), CBoxIcon::biWarning, CBoxButtons::bbOk);
    return;
  }
  accept();
}

bool KeyBindingsExecute(CKeyBindings& keys) {
  // In job mode no dialog is run and the bindings stay as they were.
  if (JobMode()) return JobModeAnswer("Key bindings", SrcTexts().KeysCaption.toStdString(), false);
  TKeyBindings dialog;
  dialog.Fill(keys);
  if (RunDialog(&dialog) != QDialog::Accepted) return false;
  // Reached only after acceptance, so a cancelled dialog leaves the caller's bindings unchanged.
  keys = dialog.Keys();
  return true;
}
