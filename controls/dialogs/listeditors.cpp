// The check list of named flags and the editor of a list of texts.
#include <QKeyEvent>

#include <algorithm>
#include <utility>

#include "controls/dialogs/dialogforms.h"
#include "controls/forms.h"
#include "gui/messageboxes.h"

using core::CStrings;
using core::CTextList;
using core::CUpdateGuard;

namespace controls {

using gui::JobMode;

// ---- Check list of flags ----

CBoolListGeometry BoolListGeometry(int blankWidth, int blankHeight) {
  // Extra is what a row needs in width beyond its text. RowHeight follows the font but doesn't
  // drop below 13: a blank of 4 by 16 gives Extra 17 and RowHeight 16, while a height of 10 is
  // raised to 13.
  CBoolListGeometry g;
  g.Extra = blankWidth + 13;
  g.RowHeight = std::max(blankHeight, 13);
  return g;
}

TBoolListEdit::TBoolListEdit(QWidget* owner) : CDialogForm("TBoolListEdit", 382, 219) {
  (void)owner;
  Scroll = new QScrollArea(this);
  Scroll->setGeometry(8, 8, 366, 170);
  Scroll->setBackgroundRole(QPalette::Base);
  Box = new QWidget;
  Box->setAutoFillBackground(false);
  // The scroll area takes ownership of Box here, which is why Box is created without a parent.
  Scroll->setWidget(Box);
  Ok = AddButton("Ok", 218, 186);
  Ok->setDefault(true);
  Cancel = AddButton("Отмена", 299, 186);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Ok->setObjectName("Ok");
  Cancel->setObjectName("Cancel");
  RegisterDialogTexts(this, "TBoolListEdit");
}

// Builds one check box per name, in the order of names. Boxes of an earlier call are deleted
// first, so the form can be set up again and again. A name without a state starts unchecked, and
// states beyond the last name are not shown.
void TBoolListEdit::Setup(const std::string& caption, const CTextList& names, const std::vector<bool>& states) {
  setWindowTitle(QString::fromStdString(caption));
  DropBoxes();
  const QFontMetrics fm(Box->font());
  const CBoolListGeometry g = BoolListGeometry(fm.horizontalAdvance(' '), fm.height());
  int right = 0, bottom = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    auto* c = new QCheckBox(QString::fromStdString(names[i]), Box);
    const int w = fm.horizontalAdvance(QString::fromStdString(names[i])) + g.Extra + 8;
    c->setGeometry(2, g.Top(int(i)), w, g.RowHeight + 2);
    c->setChecked(i < states.size() && states[i]);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    c->show();
    Checks.push_back(c);
    // The right edge is the widest row so far, the bottom that of the latest row. With Extra 17, a
    // text 50 wide gives w = 75 and a right edge of 77.
    right = std::max(right, 2 + w);
    bottom = g.Top(int(i)) + g.RowHeight + 2;
  }
  // The scroll area does not resize its widget by default, so Box must be given the full extent of
  // the rows for scrolling to work. With no names it still gets a size of 1 by 1.
  Box->resize(std::max(right, 1), std::max(bottom, 1));
}

// Entry i belongs to name i of the last Setup. After DropBoxes the result is empty, so the states
// must be read before that.
std::vector<bool> TBoolListEdit::States() const {
  std::vector<bool> out;
  for (QCheckBox* c : Checks) out.push_back(c->isChecked());
  return out;
}

// Deleting a box also removes it from its parent Box. The pointers are cleared with it, since
// States and the next call here go through the same vector.
void TBoolListEdit::DropBoxes() {
  for (QCheckBox* c : Checks) delete c;
  Checks.clear();
}

// Runs the form and returns true on Ok. On Cancel, states keeps its old content. In job mode no
// form is opened and JobModeAnswer supplies the result.
bool BoolListEditExecute(const std::string& caption, const CTextList& names, std::vector<bool>& states) {
  if (JobMode()) return JobModeAnswer("Flags", caption, false);
  auto* f = CachedForm<TBoolListEdit>();
  f->Setup(caption, names, states);
  const bool ok = RunDialog(f) == QDialog::Accepted;
  if (ok) {
    std::vector<bool> result = f->States();
    // The vector may grow but is not cut: with 3 names and 5 states the first three are
    // overwritten and the last two stay; with 5 names and 3 states it grows to 5.
    states.resize(std::max(states.size(), result.size()));
    std::copy(result.begin(), result.end(), states.begin());
  }
  f->DropBoxes();
  return ok;
}

// ---- List of texts ----

bool CSetEditorModel::Add(const std::string& text) {
  // An empty text is refused unless AllowEmpty is set; the caller learns this from the result. An
  // accepted text goes to the end and becomes the selected one.
  if (text.empty() && !AllowEmpty) return false;
  Items.push_back(text);
  Selected = int(Items.size()) - 1;
  return true;
}

// Does nothing without a valid selection. From a, b, c with Selected 2, c goes and Selected
// becomes 1; deleting the only item leaves -1, which means no selection.
void CSetEditorModel::Delete() {
  if (Selected < 0 || Selected >= int(Items.size())) return;
  Items.erase(Items.begin() + Selected);
  // The next item takes the place; after the last one the new last.
  if (Selected >= int(Items.size())) Selected = int(Items.size()) - 1;
}

// Swaps the item with the one before it and lets the selection follow, so repeated calls carry the
// same text further up. The first item stays where it is.
void CSetEditorModel::Up() {
  if (Selected <= 0 || Selected >= int(Items.size())) return;
  std::swap(Items[size_t(Selected)], Items[size_t(Selected - 1)]);
  --Selected;
}

// Mirror of Up: the selection moves along with the text, and the last item stays in place.
void CSetEditorModel::Down() {
  if (Selected < 0 || Selected + 1 >= int(Items.size())) return;
  std::swap(Items[size_t(Selected)], Items[size_t(Selected + 1)]);
  ++Selected;
}

void CSetEditorModel::Clear() {
  Items.clear();
  Selected = -1;
}

TSetEditor::TSetEditor(QWidget* owner) : CDialogForm("TSetEditor", 369, 248) {
  (void)owner;
  List = new QListWidget(this);
  List->setGeometry(8, 8, 250, 204);
  Edit = new QLineEdit(this);
  Edit->setGeometry(8, 219, 250, 21);
  Add = AddButton("Добавить", 266, 8, 95);
  Delete = AddButton("Удалить", 266, 38, 95);
  DeleteAll = AddButton("Удалить все", 266, 68, 95);
  Earlier = AddButton("Раньше", 266, 98, 95);
  Later = AddButton("Позже", 266, 128, 95);
  Ok = AddButton("Ok", 266, 185, 95);
  Cancel = AddButton("Отмена", 266, 215, 95);
  // Add is the default button, so Enter adds the typed text instead of closing the dialog;
  // Ctrl+Enter is there for Ok.
  Add->setDefault(true);
  // The model holds the selection the buttons work on, and this handler copies each row change of
  // the list into it. The buttons go the other way: they change the model, then Show redraws the
  // list.
  connect(List, &QListWidget::currentRowChanged, this, [this](int row) { Model.Selected = row; });
  connect(Add, &QPushButton::clicked, this, [this] {
    // A refused text changes nothing, so the list is redrawn only after a successful Add.
    if (Model.Add(Edit->text().toStdString())) Show();
  });
  connect(Delete, &QPushButton::clicked, this, [this] {
    Model.Delete();
    Show();
  });
  connect(DeleteAll, &QPushButton::clicked, this, [this] {
    Model.Clear();
    Show();
  });
  connect(Earlier, &QPushButton::clicked, this, [this] {
    Model.Up();
    Show();
  });
  connect(Later, &QPushButton::clicked, this, [this] {
    Model.Down();
    Show();
  });
  connect(Ok, &QPushButton::clicked, this, [this] {
    if (Model.CanAccept()) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The first element is written as std::pair to fix the element type; the plain braces after it
  // rely on that.
  for (auto [b, name] : {std::pair{Add, "Add"},
                         {Delete, "Delete"},
                         {DeleteAll, "DeleteAll"},
                         {Earlier, "Earlier"},
                         {Later, "Later"},
                         {Ok, "Ok"},
                         {Cancel, "Cancel"}})
    b->setObjectName(name);
  RegisterDialogTexts(this, "TSetEditor");
}

// Rebuilds the list widget from the model. Clearing and filling would emit currentRowChanged, and
// its handler would overwrite Model.Selected with passing rows, so the signals of the list are
// blocked meanwhile and the selection is kept in a local copy.
void TSetEditor::Show() {
  const int selected = Model.Selected;
  QSignalBlocker block(List);
  List->clear();
  for (const std::string& t : Model.Items) List->addItem(QString::fromStdString(t));
  List->setCurrentRow(selected);
  Model.Selected = selected;
}

void TSetEditor::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Enter anywhere presses Ok; the line end it would type is dropped.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
    // click() takes the same way as the mouse, so CanAccept still decides whether the dialog
    // closes.
    Ok->click();
    return;
  }
  CDialogForm::keyPressEvent(event);
}

// Loads a copy of the list, so edits stay in the model until the dialog is accepted. The first
// item is selected, or none (-1) if the list is empty. Show comes last because it draws from the
// finished model.
void TSetEditor::Setup(const std::string& caption, const CStrings& list, bool allowEmpty) {
  setWindowTitle(QString::fromStdString(caption));
  Model.Items = list.ToVector();
  Model.AllowEmpty = allowEmpty;
  Model.Selected = Model.Items.empty() ? -1 : 0;
  Edit->clear();
  Show();
}

bool SetEditorExecute(const std::string& caption, CStrings& list, bool allowEmpty) {
  if (JobMode()) return JobModeAnswer("List", caption, false);
  auto* f = CachedForm<TSetEditor>();
  f->Setup(caption, list, allowEmpty);
  if (RunDialog(f) != QDialog::Accepted) return false;
  // The list is replaced as a whole, and only after Ok. The guard lives until the function returns
  // and so spans both the Clear and the AddStrings.
  CUpdateGuard guard(list);
  list.Clear();
  list.AddStrings(f->Model.Items);
  return true;
}

}  // namespace controls
