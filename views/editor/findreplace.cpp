/*
 * Builds the find dialog, or with replace set the find and replace dialog, and turns its fields
 * into calls on the source view. The searching and the replacing of all matches are the view's
 * work; only the single replacement is done here, on the editor's selection. The dialog is a child
 * of the view and keeps a plain pointer to it.
 */
#include "views/editor/findreplace.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/editor/srcconfig.h"
#include "views/editor/srctexts.h"
#include "views/editor/srcview.h"

namespace {
void Fill(QComboBox* box, const CHistory& history) {
  box->setEditable(true);
  // Typed text is not put into the list by the box itself; the entries are those the history held
  // when the dialog was built.
  box->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& s : history.Items()) box->addItem(QString::fromStdString(s));
  box->setMinimumWidth(260);
}
}  // namespace

CFindDialog::CFindDialog(CSrcView* view, bool replace) : QDialog(view), FView(view) {
  const CSrcTexts& t = SrcTexts();
  setWindowTitle(replace ? SrcPhrase(EPhrase::ReplaceCaption) : SrcPhrase(EPhrase::FindCaption));
  auto* form = new QFormLayout;
  FSearch = new QComboBox(this);
  Fill(FSearch, SrcSearchHistory());
  form->addRow(SrcPhrase(EPhrase::TextToFind), FSearch);
  if (replace) {
    FReplace = new QComboBox(this);
    Fill(FReplace, SrcReplaceHistory());
    form->addRow(SrcPhrase(EPhrase::ReplaceWith), FReplace);
  }
  FCase = new QCheckBox(SrcPhrase(EPhrase::CaseSensitive), this);
  FWord = new QCheckBox(SrcPhrase(EPhrase::WholeWords), this);
  FBackward = new QCheckBox(t.Backward, this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* find = buttons->addButton(SrcPhrase(EPhrase::FindNextButton), QDialogButtonBox::ActionRole);
  find->setDefault(true);
  connect(find, &QPushButton::clicked, this, [this] { FindNext(); });
  if (replace) {
    connect(buttons->addButton(t.ReplaceButton, QDialogButtonBox::ActionRole), &QPushButton::clicked, this,
            [this] { ReplaceOne(); });
    connect(buttons->addButton(SrcPhrase(EPhrase::ReplaceAllButton), QDialogButtonBox::ActionRole),
            &QPushButton::clicked, this, [this] { ReplaceAll(); });
  }
  connect(buttons->addButton(t.CloseButton, QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
          &QDialog::reject);
  auto* box = new QVBoxLayout(this);
  box->addLayout(form);
  box->addWidget(FCase);
  box->addWidget(FWord);
  box->addWidget(FBackward);
  box->addWidget(buttons);
}

void CFindDialog::SetText(const QString& text) { FSearch->setCurrentText(text); }

bool CFindDialog::FindNext() {
  // The view takes a forward flag, so the Backward box is passed negated.
  return FView->Find(FSearch->currentText(), !FBackward->isChecked(), FCase->isChecked(), FWord->isChecked());
}

bool CFindDialog::ReplaceOne() {
  // FReplace exists only in the replace form; a find-only dialog has nothing to put in.
  if (!FReplace) return false;
  QsciScintilla* e = FView->Editor();
  if (e && e->hasSelectedText() && !e->isReadOnly()) {
    // Only a selection equal to the search text is replaced, so the first press may just find a
    // match and the next one replaces it. With case off, a selected "Foo" matches "foo". The
    // result is that of the following search, not of the replacement.
    const bool same = FCase->isChecked() ? e->selectedText() == FSearch->currentText()
                                         : e->selectedText().compare(FSearch->currentText(), Qt::CaseInsensitive) == 0;
    if (same) {
      e->replaceSelectedText(FReplace->currentText());
      SrcReplaceHistory().Add(FReplace->currentText().toStdString());
    }
  }
  return FindNext();
}

int CFindDialog::ReplaceAll() {
  if (!FReplace) return 0;
  // The Backward box plays no part here.
  return FView->ReplaceAll(FSearch->currentText(), FReplace->currentText(), FCase->isChecked(), FWord->isChecked());
}
