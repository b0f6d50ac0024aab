/*
 * Builds the device dialogs in code and gives each a function that loads the caller's values, runs
 * the form and copies the fields back only after Ok. The two list forms leave the editing of an
 * item to callbacks from the caller, which can open a second dialog on top. The views also use the
 * conversions here: colour numbers to QColor and back, and key events to 16-bit shortcut codes.
 * RegisterDialog gives a form its name, its parent and its texts in the chosen language.
 */
#include "devices/standard/views/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>

#include "controls/forms.h"
#include "controls/listcontrols.h"
#include "core/components/language.h"
#include "core/keywords.h"
#include "core/paths.h"
#include "devices/standard/framework.h"
#include "devices/standard/views/viewbase.h"

using controls::CDialogForm;
using controls::CFileDialogTexts;
using controls::CQtFileDialog;
using controls::DeleteForms;
using controls::DownItem;
using controls::RunDialog;
using controls::UpItem;
using core::AppContext;
using core::OpenSaveFile;
using core::ShortCutToString;
using core::ShortCutToText;

namespace bp {

namespace {

// Shared by all swatches. While it is empty a click opens Qt's colour dialog; a picker set here
// answers in its place.
CColorPicker ColorPicker;

template <class T>
T* Dialog() {
  return DeviceDialog<T>();
}

bool Run(QDialog* d) { return RunDialog(d) == QDialog::Accepted; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Positions count from the parent's corner, so a control inside a group box is placed relative to
// the box and not to the form. The same holds for the helpers below.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 90) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, 20);
  return l;
}

// The range is set before the value because QSpinBox clamps a value to the range in force, which
// is 0 to 99 at first.
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int value, int x, int y, int w = 70) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(min, max);
  s->setValue(value);
  s->setGeometry(x, y, w, 22);
  return s;
}

QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, 22);
  return e;
}

// Qt makes radio buttons with the same parent exclude one another, so independent choices need
// separate parents.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 120) {
  auto* r = new QRadioButton(text, parent);
  r->setObjectName(name);
  r->setGeometry(x, y, w, 20);
  return r;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 200) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  c->setGeometry(x, y, w, 20);
  return c;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* g = new QGroupBox(text, parent);
  g->setObjectName(name);
  g->setGeometry(x, y, w, h);
  return g;
}

// Ok (default, accepts) and Cancel (rejects), named Button1 and Button2 unless told.
void OkCancel(CDialogForm* form, QPushButton*& ok, QPushButton*& cancel, int x, int y, const char* okName = "Button1",
              const char* cancelName = "Button2") {
  ok = new QPushButton("Ok", form);
  ok->setObjectName(okName);
  ok->setGeometry(x, y, 75, 25);
  ok->setDefault(true);
  // Placed 85 to the right of Ok, which is 75 wide, so a gap of 10 remains: with x = 88 it starts
  // at 173.
  cancel = new QPushButton(QString::fromUtf8("Отмена"), form);
  cancel->setObjectName(cancelName);
  cancel->setGeometry(x + 85, y, 75, 25);
  // An auto-default button becomes the default when it gets the focus; switching this off leaves
  // Enter with Ok.
  cancel->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
}

void SetTahoma(QWidget* w) { w->setFont(QFont("Tahoma", 8)); }

// A position read back as a 16-bit signed number, as the forms keep them.
int Pos16(const QSpinBox* s) { return static_cast<std::int16_t>(s->value()); }

}  // namespace

// ---- shared pieces

QColor ToQColor(std::int32_t color) {
  // The number is 0x00BBGGRR, red in the lowest byte: 0x0000FF is red and 0xFF0000 blue. The
  // unsigned copy keeps the sign bit out of the shifts and comparisons below.
  const auto c = static_cast<std::uint32_t>(color);
  // A top byte of FF selects a system colour by the lowest byte, so 0xFF00000F gives the palette's
  // button colour. Numbers not listed fall back to the window text colour. Any other top byte is
  // ignored.
  if ((c & 0xFF000000u) == 0xFF000000u) {
    // System colours: the ones the views use, from the application palette.
    switch (c & 0xFF) {
      case 5: return QApplication::palette().color(QPalette::Base);
      case 8: return QApplication::palette().color(QPalette::Text);
      case 15: return QApplication::palette().color(QPalette::Button);
      default: return QApplication::palette().color(QPalette::WindowText);
    }
  }
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The reverse of ToQColor for plain colours. The top byte is 0 in the result, so a system colour
// that went through QColor comes back as the fixed colour it had at that moment, and alpha is
// dropped.
std::int32_t FromQColor(const QColor& color) {
  return static_cast<std::int32_t>(std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 |
                                   std::uint32_t(color.blue()) << 16);
}

void SetColorPicker(CColorPicker picker) { ColorPicker = std::move(picker); }

CColorSwatch::CColorSwatch(QWidget* parent) : QFrame(parent) {
  setCursor(Qt::PointingHandCursor);
  // The colour is shown through the Window role of the palette, which Qt paints for a child widget
  // only with this switched on.
  setAutoFillBackground(true);
  SetColor(0);
}

// The number is kept as given and just the palette gets the translated colour. A system colour
// therefore survives a dialog in which nobody picks a new one.
void CColorSwatch::SetColor(std::int32_t color) {
  FColor = color;
  QPalette p = palette();
  p.setColor(QPalette::Window, ToQColor(color));
  setPalette(p);
  update();
}

// Both ways of picking start from the current colour. The picker changes a local copy, so a
// refused choice leaves the swatch as it was; Qt's dialog reports Cancel by an invalid colour.
void CColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  std::int32_t color = FColor;
  bool accepted;
  if (ColorPicker) {
    accepted = ColorPicker(color);
  } else {
    QColor chosen = QColorDialog::getColor(ToQColor(FColor), this);
    accepted = chosen.isValid();
    if (accepted) color = FromQColor(chosen);
  }
  if (accepted) SetColor(color);
}

// The low byte is the key, the top bits are the modifiers. Ctrl+Shift+F5 is 0x70 + 4 = 0x74 with
// 0x4000 and 0x2000 added, which makes 0x6074. The views compare the result with the codes stored
// for the buttons, so press and release events must be coded alike.
std::uint16_t KeyEventToShortCut(const QKeyEvent* event) {
  const int key = event->key();
  std::uint16_t code = 0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    code = std::uint16_t(0x41 + key - Qt::Key_A);
  else if (key >= Qt::Key_0 && key <= Qt::Key_9)
    code = std::uint16_t(0x30 + key - Qt::Key_0);
  else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    code = std::uint16_t(0x70 + key - Qt::Key_F1);
  else {
    switch (key) {
      case Qt::Key_Backspace: code = 0x08; break;
      case Qt::Key_Tab: code = 0x09; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: code = 0x0D; break;
      case Qt::Key_Escape: code = 0x1B; break;
      case Qt::Key_Space: code = 0x20; break;
      case Qt::Key_PageUp: code = 0x21; break;
      case Qt::Key_PageDown: code = 0x22; break;
      case Qt::Key_End: code = 0x23; break;
      case Qt::Key_Home: code = 0x24; break;
      case Qt::Key_Left: code = 0x25; break;
      case Qt::Key_Up: code = 0x26; break;
      case Qt::Key_Right: code = 0x27; break;
      case Qt::Key_Down: code = 0x28; break;
      case Qt::Key_Insert: code = 0x2D; break;
      case Qt::Key_Delete: code = 0x2E; break;
      // Zero means "no shortcut". A modifier key pressed by itself ends here too, so it is not
      // taken for a combination.
      default: return 0;
    }
  }
  const Qt::KeyboardModifiers m = event->modifiers();
  if (m & Qt::ShiftModifier) code |= 0x2000;
  if (m & Qt::ControlModifier) code |= 0x4000;
  if (m & Qt::AltModifier) code |= 0x8000;
  return code;
}

CHotKeyEdit::CHotKeyEdit(QWidget* parent) : QLineEdit(parent) { SetHotKey(0); }

// Stores the code and shows its text; 0 gives an empty field. When ShortCutToText has no text for
// a code, the form from ShortCutToString is shown, so the field does not look unset.
void CHotKeyEdit::SetHotKey(std::uint16_t key) {
  FHotKey = key;
  const std::string text = ShortCutToText(key);
  setText(key == 0 ? QString() : Q(text.empty() ? ShortCutToString(key) : text));
}

// Nothing is passed to QLineEdit, so keys choose a combination and do not edit text: Backspace and
// Delete become the hot key themselves. A key without a code leaves the old choice. Accepting the
// event keeps Enter and Escape from reaching the dialog, where they would close it.
void CHotKeyEdit::keyPressEvent(QKeyEvent* event) {
  if (const std::uint16_t code = KeyEventToShortCut(event)) SetHotKey(code);
  event->accept();
}

// Accepted for the same reason as the press, so that the parent does not see half of a keystroke.
void CHotKeyEdit::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

// ---- layout dialogs

TAligns::TAligns(QWidget* owner) : CDialogForm(nullptr, 330, 170) {
  (void)owner;
  // The form is built without a parent and the owner argument is not used; RegisterDialog is where
  // the main window becomes the parent. The other forms here are built in the same way.
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Выровнять"));
  // Two boxes, so that the horizontal and the vertical choice exclude one another only within
  // their own direction.
  GroupBox1 = Group(this, "GroupBox1", QString::fromUtf8("По горизонтали"), 8, 8, 152, 110);
  RadioButton1 = Radio(GroupBox1, "RadioButton1", QString::fromUtf8("Без изменений"), 10, 22, 135);
  RadioButton2 = Radio(GroupBox1, "RadioButton2", QString::fromUtf8("По сетке"), 10, 48, 135);
  // The smallest grid is 2, because AlignDialog uses 1 for "no grid".
  Edit1 = Spin(GroupBox1, "Edit1", 2, 10000, 4, 28, 74);
  GroupBox2 = Group(this, "GroupBox2", QString::fromUtf8("По вертикали"), 170, 8, 152, 110);
  RadioButton3 = Radio(GroupBox2, "RadioButton3", QString::fromUtf8("Без изменений"), 10, 22, 135);
  RadioButton4 = Radio(GroupBox2, "RadioButton4", QString::fromUtf8("По сетке"), 10, 48, 135);
  Edit2 = Spin(GroupBox2, "Edit2", 2, 10000, 4, 28, 74);
  OkCancel(this, Button1, Button2, 88, 132);
}

TSizes::TSizes(QWidget* owner) : CDialogForm(nullptr, 330, 200) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Размеры"));
  const char* texts[4] = {"Без изменений", "Наименьшая", "Наибольшая", "Вот такая"};
  GroupBox1 = Group(this, "GroupBox1", QString::fromUtf8("Ширина"), 8, 8, 152, 146);
  GroupBox2 = Group(this, "GroupBox2", QString::fromUtf8("Высота"), 170, 8, 152, 146);
  static const char* const names[8] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4",
                                       "RadioButton5", "RadioButton6", "RadioButton7", "RadioButton8"};
  // The names run through both columns: i = 1 makes RadioButton2 for the width and RadioButton6
  // for the height. ShowChoice and ReadChoice depend on the order of the rows: unchanged,
  // smallest, largest, exact size.
  for (int i = 0; i < 4; ++i) {
    Width[i] = Radio(GroupBox1, names[i], QString::fromUtf8(texts[i]), 10, 20 + 24 * i, 135);
    Height[i] = Radio(GroupBox2, names[4 + i], QString::fromUtf8(texts[i]), 10, 20 + 24 * i, 135);
  }
  // No negative sizes can be entered, since negative numbers stand for the first three choices.
  Edit1 = Spin(GroupBox1, "Edit1", 0, 10000, 32, 28, 116);
  Edit2 = Spin(GroupBox2, "Edit2", 0, 10000, 32, 28, 116);
  OkCancel(this, Button1, Button2, 88, 164);
}

// A grid below 2 means that positions stay unchanged, and that choice is returned as 1. A gridX of
// 8 checks the grid button and shows 8; choosing the other button then gives back 1.
bool AlignDialog(int& gridX, int& gridY) {
  TAligns* d = Dialog<TAligns>();
  (gridX >= 2 ? d->RadioButton2 : d->RadioButton1)->setChecked(true);
  // Without a grid the box keeps the number it already shows, ready for a switch to the grid.
  if (gridX >= 2) d->Edit1->setValue(gridX);
  (gridY >= 2 ? d->RadioButton4 : d->RadioButton3)->setChecked(true);
  if (gridY >= 2) d->Edit2->setValue(gridY);
  if (!Run(d)) return false;
  gridX = d->RadioButton2->isChecked() ? d->Edit1->value() : 1;
  gridY = d->RadioButton4->isChecked() ? d->Edit2->value() : 1;
  return true;
}

namespace {
// Maps a size to a choice: -1, -2 and -3 check buttons 0, 1 and 2, and 0 or more is an exact size.
// For -2 the index is 2 - 1 = 1, the smallest. Values below -3 are shown as unchanged, which keeps
// the index inside the array.
void ShowChoice(QRadioButton* const* buttons, QSpinBox* edit, int value) {
  if (value >= 0) {
    buttons[3]->setChecked(true);
    edit->setValue(value);
  } else if (value >= -3) {
    buttons[-value - 1]->setChecked(true);
  } else {
    buttons[0]->setChecked(true);
  }
}
// The reverse of ShowChoice: button 1 gives -1 - 1 = -2. The fourth button needs no test, since it
// is what remains when none of the others is checked.
int ReadChoice(QRadioButton* const* buttons, const QSpinBox* edit) {
  for (int i = 0; i < 3; ++i)
    if (buttons[i]->isChecked()) return -1 - i;
  return edit->value();
}
}  // namespace

bool SizesDialog(int& width, int& height) {
  TSizes* d = Dialog<TSizes>();
  ShowChoice(d->Width, d->Edit1, width);
  ShowChoice(d->Height, d->Edit2, height);
  if (!Run(d)) return false;
  width = ReadChoice(d->Width, d->Edit1);
  height = ReadChoice(d->Height, d->Edit2);
  return true;
}

// ---- list dialogs

TDeviceProperties::TDeviceProperties(QWidget* owner) : CDialogForm(nullptr, 370, 290) {
  (void)owner;
  SetTahoma(this);
  Label1 = Label(this, "Label1", QString(), 8, 6, 220);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(8, 28, 220, 254);
  ListBox1->installEventFilter(this);
  // The captions are UTF-8 literals, so they go through fromUtf8 here, while the object names are
  // plain ASCII.
  auto button = [this](const char* name, const char* text, int y) {
    auto* b = AddButton(QString::fromUtf8(text), 238, y, 124, 25);
    b->setObjectName(name);
    return b;
  };
  Button4 = button("Button4", "Добавить...", 28);
  Button5 = button("Button5", "Удалить", 58);
  Button6 = button("Button6", "Раньше", 88);
  Button7 = button("Button7", "Позже", 118);
  Button1 = button("Button1", "Дополнительно...", 158);
  Button2 = button("Button2", "Ok", 226);
  Button3 = button("Button3", "Отмена", 256);
  Button2->setDefault(true);
  connect(Button4, &QPushButton::clicked, this, &TDeviceProperties::AddItem);
  connect(Button5, &QPushButton::clicked, this, &TDeviceProperties::DeleteSelected);
  connect(Button6, &QPushButton::clicked, this, [this] { UpItem(ListBox1); });
  connect(Button7, &QPushButton::clicked, this, [this] { DownItem(ListBox1); });
  // Extra is looked up at the click and not when connecting, because ListDialog sets it after the
  // form has been built.
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (Extra) Extra();
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { EditSelected(); });
}

// The editor works on a copy of the text, and the item changes only when it returns true. Without
// a selected item or an editor the call does nothing.
void TDeviceProperties::EditSelected() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item || !Editor) return;
  std::string text = item->text().toStdString();
  if (Editor(text)) item->setText(Q(text));
}

// The editor starts from the selected item's text, so a new line begins as a copy of that one. In
// an empty list it gets an empty string, which the device editors take as a request for defaults.
// The new line goes to the end and is selected.
void TDeviceProperties::AddItem() {
  if (!Editor) return;
  QListWidgetItem* item = ListBox1->currentItem();
  std::string text = item ? item->text().toStdString() : std::string();
  if (!Editor(text)) return;
  ListBox1->addItem(Q(text));
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TDeviceProperties::DeleteSelected() {
  const int row = ListBox1->currentRow();
  if (row < 0) return;
  // takeItem removes the item from the list and hands its ownership to the caller, hence the
  // delete.
  delete ListBox1->takeItem(row);
  // The selection stays on the same row, or moves up if the last one went: deleting row 2 of three
  // leaves two items, and min(2, 1) selects row 1.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(std::min(row, ListBox1->count() - 1));
}

std::vector<std::string> TDeviceProperties::Items() const {
  std::vector<std::string> out;
  for (int i = 0; i < ListBox1->count(); ++i) out.push_back(ListBox1->item(i)->text().toStdString());
  return out;
}

// Gives the list its keys: Enter edits, Insert adds, Delete removes. Returning true matters most
// for Enter, which could otherwise go on to the dialog and press the default Ok button.
bool TDeviceProperties::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: EditSelected(); return true;
      case Qt::Key_Insert: AddItem(); return true;
      case Qt::Key_Delete: DeleteSelected(); return true;
      default: break;
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

// Returns true only when Ok was pressed and the lines really differ, so callers can apply the
// result without comparing. In all other cases lines is left as it was.
bool ListDialog(const std::string& caption, const std::string& label, std::vector<std::string>& lines,
                const CItemEditor& editor, const CExtraCommand& extra) {
  TDeviceProperties* d = Dialog<TDeviceProperties>();
  d->setWindowTitle(Q(caption));
  d->Label1->setText(Q(label));
  d->ListBox1->clear();
  for (const std::string& l : lines) d->ListBox1->addItem(Q(l));
  if (!lines.empty()) d->ListBox1->setCurrentRow(0);
  d->Editor = editor;
  d->Extra = extra;
  // Without an extra command the button stays visible but cannot be pressed.
  d->Button1->setEnabled(bool(extra));
  d->ListBox1->setFocus();
  const bool ok = Run(d);
  // The callbacks may refer to local variables of the caller, so the form must not keep them after
  // the run. They are dropped before the result is looked at, on Cancel as well.
  d->Editor = nullptr;
  d->Extra = nullptr;
  if (!ok) return false;
  std::vector<std::string> items = d->Items();
  if (items == lines) return false;
  lines = std::move(items);
  return true;
}

TViewProperties::TViewProperties(QWidget* owner) : CDialogForm(nullptr, 370, 290) {
  (void)owner;
  SetTahoma(this);
  Label1 = Label(this, "Label1", QString(), 8, 6, 220);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  CheckListBox1->setGeometry(8, 28, 220, 254);
  CheckListBox1->installEventFilter(this);
  auto button = [this](const char* name, const char* text, int y) {
    auto* b = AddButton(QString::fromUtf8(text), 238, y, 124, 25);
    b->setObjectName(name);
    return b;
  };
  Button1 = button("Button1", "Фон...", 28);
  Button4 = button("Button4", "Дополнительно...", 58);
  Button2 = button("Button2", "Ok", 226);
  Button3 = button("Button3", "Отмена", 256);
  Button2->setDefault(true);
  // The kinds of picture a view can show as its background.
  PictureDialog = new CFileDialogTexts(this, "OpenPictureDialog1", CQtFileDialog::CKind::fdOpen, std::string(),
                                       "All (*.png;*.jpg;*.jpeg;*.bmp;*.ico)|*.png;*.jpg;*.jpeg;*.bmp;*.ico|"
                                       "PNG (*.png)|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|"
                                       "Icons (*.ico)|*.ico",
                                       std::string(), true);
  connect(Button1, &QPushButton::clicked, this, &TViewProperties::ChoosePicture);
  // As in TDeviceProperties, the command is looked up at the click, since it is set for each run.
  connect(Button4, &QPushButton::clicked, this, [this] {
    if (Extra) Extra();
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  connect(CheckListBox1, &QListWidget::itemDoubleClicked, this, [this] { EditSelected(); });
}

// A line carries its visibility in its text. Here the two are parted: the check box shows the
// flag, and the item shows the text that remains.
void TViewProperties::AddLine(const std::string& line) {
  bool visible;
  const std::string text = StringToVisible(line, visible);
  auto* item = new QListWidgetItem(Q(text), CheckListBox1);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
}

// Puts each check box state back into its line, the reverse of AddLine.
std::vector<std::string> TViewProperties::ItemLines() const {
  std::vector<std::string> out;
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    const QListWidgetItem* item = CheckListBox1->item(i);
    out.push_back(VisibleToString(item->text().toStdString(), item->checkState() == Qt::Checked));
  }
  return out;
}

// The editor expects a whole line, so text and check state are joined first and parted again
// afterwards. This way an editor may change the visibility too. A refused edit leaves the item
// alone.
void TViewProperties::EditSelected() {
  QListWidgetItem* item = CheckListBox1->currentItem();
  if (!item || !Editor) return;
  std::string line = VisibleToString(item->text().toStdString(), item->checkState() == Qt::Checked);
  if (!Editor(line)) return;
  bool visible;
  item->setText(Q(StringToVisible(line, visible)));
  item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
}

// The choice is just remembered in PictureName; ViewListDialog puts it into the lines when the
// form is accepted.
void TViewProperties::ChoosePicture() {
  CQtFileDialog& picker = PictureDialog->Dialog();
  if (OpenSaveFile(picker, AppContext().StartPath, PictureName)) PictureName = picker.FileName;
}

// Handles Enter only. There is no adding or deleting here, unlike in TDeviceProperties; a line can
// be hidden by its check box.
bool TViewProperties::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CheckListBox1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      EditSelected();
      return true;
    }
  }
  return CDialogForm::eventFilter(watched, event);
}

bool ViewListDialog(const std::string& caption, const std::string& label, std::vector<std::string>& lines,
                    std::size_t first, const CItemEditor& editor, const CExtraCommand& extra) {
  TViewProperties* d = Dialog<TViewProperties>();
  d->setWindowTitle(Q(caption));
  d->Label1->setText(Q(label));
  d->PictureName = lines.empty() ? std::string() : lines[0];
  d->CheckListBox1->clear();
  for (std::size_t i = first; i < lines.size(); ++i) d->AddLine(lines[i]);
  if (d->CheckListBox1->count() > 0) d->CheckListBox1->setCurrentRow(0);
  d->CheckListBox1->setFocus();
  d->Editor = editor;
  d->Extra = extra;
  d->Button4->setEnabled(bool(extra));
  const bool ok = Run(d);
  // Cleared for the same reason as in ListDialog: the callbacks can refer to the caller's local
  // variables.
  d->Editor = nullptr;
  d->Extra = nullptr;
  if (!ok) return false;
  std::vector<std::string> out{d->PictureName};
  // Read after the run and not before, so that changes the extra command made to these lines are
  // included. The order of picture, settings and items must be kept, because the views address
  // lines by index.
  for (std::size_t i = 1; i < first && i < lines.size(); ++i) out.push_back(lines[i]);
  for (std::string& l : d->ItemLines()) out.push_back(std::move(l));
  if (out == lines) return false;
  lines = std::move(out);
  return true;
}

// ---- one item

TIndicatorProperties::TIndicatorProperties(QWidget* owner) : CDialogForm(nullptr, 260, 110) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Индикатор"));
  Label1 = Label(this, "Label1", QString::fromUtf8("Имя"), 8, 10, 110);
  Edit2 = Edit(this, "Edit2", 124, 10, 128);
  Label2 = Label(this, "Label2", QString::fromUtf8("Размер (в битах)"), 8, 42, 110);
  // The range also limits what is shown: a width of 40 would appear as 32 and be returned as 32
  // after Ok.
  Edit1 = Spin(this, "Edit1", 1, 32, 1, 124, 42);
  OkCancel(this, Button1, Button2, 50, 78);
}

// The name is passed back as typed, without a check; the width is within 1 to 32 because the box
// enforces it.
bool IndicatorPropertiesExecute(const std::string& caption, std::string& name, int& width) {
  TIndicatorProperties* d = Dialog<TIndicatorProperties>();
  d->setWindowTitle(Q(caption));
  d->Edit2->setText(Q(name));
  d->Edit1->setValue(width);
  d->Edit2->setFocus();
  if (!Run(d)) return false;
  name = d->Edit2->text().toStdString();
  width = d->Edit1->value();
  return true;
}

TIndicatorViewProperties::TIndicatorViewProperties(QWidget* owner) : CDialogForm(nullptr, 250, 150) {
  (void)owner;
  SetTahoma(this);
  Label4 = Label(this, "Label4", "X", 8, 10, 20);
  // The box raises a negative position to 0, so an indicator at x = -5 is shown at 0 and moves
  // there on Ok.
  Edit3 = Spin(this, "Edit3", 0, 10000, 0, 30, 10);
  Label5 = Label(this, "Label5", "Y", 120, 10, 20);
  Edit4 = Spin(this, "Edit4", 0, 10000, 0, 142, 10);
  Label3 = Label(this, "Label3", QString::fromUtf8("Цвет"), 8, 44, 60);
  Shape1 = new CColorSwatch(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Shape1->setGeometry(70, 42, 40, 24);
  CheckBox1 = Check(this, "CheckBox1", QString::fromUtf8("Знаковый"), 8, 80);
  OkCancel(this, Button1, Button2, 45, 116);
}

// The colour travels as a number through the swatch, so it comes back unchanged unless a new one
// was picked.
bool IndicatorViewPropertiesExecute(const std::string& caption, std::int32_t& color, bool& sign, int& x, int& y) {
  TIndicatorViewProperties* d = Dialog<TIndicatorViewProperties>();
  d->setWindowTitle(Q(caption));
  d->Shape1->SetColor(color);
  d->Edit3->setValue(x);
  d->Edit4->setValue(y);
  d->CheckBox1->setChecked(sign);
  if (!Run(d)) return false;
  color = d->Shape1->Color();
  sign = d->CheckBox1->isChecked();
  x = Pos16(d->Edit3);
  y = Pos16(d->Edit4);
  return true;
}

TButtonProperties::TButtonProperties(QWidget* owner) : CDialogForm(nullptr, 280, 140) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Кнопка"));
  Label1 = Label(this, "Label1", QString::fromUtf8("Имя"), 8, 10, 120);
  Edit2 = Edit(this, "Edit2", 134, 10, 138);
  Label6 = Label(this, "Label6", QString::fromUtf8("Код нажатой"), 8, 40, 120);
  Edit6 = Edit(this, "Edit6", 134, 40, 138);
  Label2 = Label(this, "Label2", QString::fromUtf8("Код отпущенной"), 8, 70, 120);
  Edit1 = Edit(this, "Edit1", 134, 70, 138);
  OkCancel(this, Button1, Button2, 60, 106);
}

// Edit2 is the name, Edit6 the press code and Edit1 the release code; the numbers do not follow
// the order on the form. Codes are plain text here, and whether they are integers is decided
// later, when the device takes the buttons.
bool ButtonPropertiesExecute(std::string& name, std::string& press, std::string& release) {
  TButtonProperties* d = Dialog<TButtonProperties>();
  d->Edit2->setText(Q(name));
  d->Edit6->setText(Q(press));
  d->Edit1->setText(Q(release));
  d->Edit2->setFocus();
  if (!Run(d)) return false;
  name = d->Edit2->text().toStdString();
  press = d->Edit6->text().toStdString();
  release = d->Edit1->text().toStdString();
  return true;
}

TButtonViewProperties::TButtonViewProperties(QWidget* owner) : CDialogForm(nullptr, 290, 190) {
  (void)owner;
  SetTahoma(this);
  Label4 = Label(this, "Label4", "X", 8, 10, 60);
  Edit3 = Spin(this, "Edit3", 0, 10000, 0, 70, 10);
  Label5 = Label(this, "Label5", "Y", 150, 10, 60);
  Edit4 = Spin(this, "Edit4", 0, 10000, 0, 212, 10);
  Label2 = Label(this, "Label2", QString::fromUtf8("Ширина"), 8, 40, 60);
  Edit1 = Spin(this, "Edit1", 0, 10000, 24, 70, 40);
  Label3 = Label(this, "Label3", QString::fromUtf8("Высота"), 150, 40, 60);
  Edit5 = Spin(this, "Edit5", 0, 10000, 24, 212, 40);
  Label7 = Label(this, "Label7", QString::fromUtf8("Комбинация клавиш"), 8, 74, 130);
  // This field records a key combination instead of text, so its value is read with HotKey() and
  // not with text().
  HotKey1 = new CHotKeyEdit(this);
  HotKey1->setObjectName("HotKey1");
  HotKey1->setGeometry(140, 74, 142, 22);
  CheckBox1 = Check(this, "CheckBox1", QString::fromUtf8("Режим тригера"), 8, 110);
  OkCancel(this, Button1, Button2, 60, 154);
}

bool ButtonViewPropertiesExecute(const std::string& caption, int& x, int& y, int& width, int& height,
                                 std::uint16_t& hotKey, bool& trigger) {
  TButtonViewProperties* d = Dialog<TButtonViewProperties>();
  d->setWindowTitle(Q(caption));
  // Edit3 and Edit4 are the position, Edit1 the width and Edit5 the height; the same pairs must be
  // used when reading back below.
  d->Edit3->setValue(x);
  d->Edit4->setValue(y);
  d->Edit1->setValue(width);
  d->Edit5->setValue(height);
  d->HotKey1->SetHotKey(hotKey);
  d->CheckBox1->setChecked(trigger);
  if (!Run(d)) return false;
  x = Pos16(d->Edit3);
  y = Pos16(d->Edit4);
  width = Pos16(d->Edit1);
  height = Pos16(d->Edit5);
  hotKey = d->HotKey1->HotKey();
  trigger = d->CheckBox1->isChecked();
  return true;
}

TKeyboardViewProperties::TKeyboardViewProperties(QWidget* owner) : CDialogForm(nullptr, 260, 170) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Дополнительно"));
  CGroupBox1 = Group(this, "CGroupBox1", QString::fromUtf8("Поле ввода"), 8, 6, 244, 120);
  CheckBox1 = Check(CGroupBox1, "CheckBox1", QString::fromUtf8("Показать"), 10, 20);
  Label1 = Label(CGroupBox1, "Label1", "X", 10, 50, 50);
  // 32767 is the largest number that Pos16 returns unchanged; one more would come back as -32768.
  Edit1 = Spin(CGroupBox1, "Edit1", 0, 32767, 0, 60, 50, 60);
  Label2 = Label(CGroupBox1, "Label2", "Y", 128, 50, 40);
  Edit2 = Spin(CGroupBox1, "Edit2", 0, 32767, 0, 172, 50, 60);
  Label3 = Label(CGroupBox1, "Label3", QString::fromUtf8("Ширина"), 10, 82, 50);
  Edit3 = Spin(CGroupBox1, "Edit3", 0, 32767, 24, 60, 82, 60);
  Label4 = Label(CGroupBox1, "Label4", QString::fromUtf8("Высота"), 128, 82, 44);
  Edit4 = Spin(CGroupBox1, "Edit4", 0, 32767, 24, 172, 82, 60);
  OkCancel(this, Button1, Button2, 50, 136);
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
  // A new check box is unchecked and toggled has not fired yet, so the fields are disabled by a
  // direct call.
  CheckBox1Click();
}

// The position and size fields, with their labels, can be used only while the field is to be
// shown. Their numbers stay and are returned even when disabled.
void TKeyboardViewProperties::CheckBox1Click() {
  const bool on = CheckBox1->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{Label1, Edit1, Label2, Edit2, Label3, Edit3, Label4, Edit4})
    w->setEnabled(on);
}

bool KeyboardViewPropertiesExecute(bool& show, int& x, int& y, int& width, int& height) {
  TKeyboardViewProperties* d = Dialog<TKeyboardViewProperties>();
  d->CheckBox1->setChecked(show);
  // setChecked emits toggled only when the state changes, so the enabled state is set explicitly
  // as well.
  d->CheckBox1Click();
  d->Edit1->setValue(x);
  d->Edit2->setValue(y);
  d->Edit3->setValue(width);
  d->Edit4->setValue(height);
  if (!Run(d)) return false;
  show = d->CheckBox1->isChecked();
  x = Pos16(d->Edit1);
  y = Pos16(d->Edit2);
  width = Pos16(d->Edit3);
  height = Pos16(d->Edit4);
  return true;
}

TSDIndicatorsProperties::TSDIndicatorsProperties(QWidget* owner) : CDialogForm(nullptr, 300, 110) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Параметры индикаторов"));
  Label1 = Label(this, "Label1", QString::fromUtf8("Количество индикаторов"), 8, 10, 160);
  // Limits the number of digits to 1 to 100; a larger count is shown, and on Ok returned, as 100.
  Edit1 = Spin(this, "Edit1", 1, 100, 1, 172, 10, 120);
  Label2 = Label(this, "Label2", QString::fromUtf8("Имя ресурса"), 8, 42, 160);
  Edit2 = Edit(this, "Edit2", 172, 42, 120);
  OkCancel(this, Button1, Button2, 70, 78);
}

bool SDIndicatorsPropertiesExecute(int& count, std::string& name) {
  TSDIndicatorsProperties* d = Dialog<TSDIndicatorsProperties>();
  d->Edit1->setValue(count);
  d->Edit2->setText(Q(name));
  if (!Run(d)) return false;
  count = d->Edit1->value();
  name = d->Edit2->text().toStdString();
  return true;
}

TSDIndicatorsViewProperties::TSDIndicatorsViewProperties(QWidget* owner) : CDialogForm(nullptr, 250, 200) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Параметры"));
  Label1 = Label(this, "Label1", QString::fromUtf8("Длина"), 8, 10, 80);
  // The lower limits, 1 for length and width and 0 for the interval, are the same ones CSDWindow
  // enforces on its settings.
  Edit1 = Spin(this, "Edit1", 1, 32767, 8, 100, 10);
  Label2 = Label(this, "Label2", QString::fromUtf8("Ширина"), 8, 38, 80);
  Edit2 = Spin(this, "Edit2", 1, 32767, 2, 100, 38);
  Label3 = Label(this, "Label3", QString::fromUtf8("Интервал"), 8, 66, 80);
  Edit3 = Spin(this, "Edit3", 0, 32767, 1, 100, 66);
  Label4 = Label(this, "Label4", QString::fromUtf8("Цвет"), 8, 98, 80);
  Shape1 = new CColorSwatch(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Shape1->setGeometry(100, 96, 40, 24);
  Label5 = Label(this, "Label5", QString::fromUtf8("Фон"), 8, 130, 80);
  Shape2 = new CColorSwatch(this);
  Shape2->setObjectName("Shape2");
  Shape2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Shape2->setGeometry(100, 128, 40, 24);
  OkCancel(this, Button1, Button2, 45, 166);
}

// Shape1 is the segment colour and Shape2 the background. The numbers are read only after Ok, so
// the caller's values survive a Cancel even if a swatch was changed.
bool SDIndicatorsViewPropertiesExecute(int& length, int& width, int& interval, std::int32_t& segment,
                                       std::int32_t& background) {
  TSDIndicatorsViewProperties* d = Dialog<TSDIndicatorsViewProperties>();
  d->Edit1->setValue(length);
  d->Edit2->setValue(width);
  d->Edit3->setValue(interval);
  d->Shape1->SetColor(segment);
  d->Shape2->SetColor(background);
  if (!Run(d)) return false;
  length = Pos16(d->Edit1);
  width = Pos16(d->Edit2);
  interval = Pos16(d->Edit3);
  segment = d->Shape1->Color();
  background = d->Shape2->Color();
  return true;
}

TTerminalOptions::TTerminalOptions(QWidget* owner) : CDialogForm(nullptr, 380, 270) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle(QString::fromUtf8("Параматеры терминала"));
  // Receive and transmit each have a box of their own, which keeps the two pairs of radio buttons
  // independent.
  GroupBox1 = Group(this, "GroupBox1", QString::fromUtf8("Режим приема"), 8, 6, 178, 74);
  RadioButton1 = Radio(GroupBox1, "RadioButton1", "0 -> 1", 10, 20);
  RadioButton2 = Radio(GroupBox1, "RadioButton2", "1 -> 0", 10, 44);
  GroupBox2 = Group(this, "GroupBox2", QString::fromUtf8("Режим передачи"), 194, 6, 178, 74);
  RadioButton3 = Radio(GroupBox2, "RadioButton3", "0 -> 1", 10, 20);
  RadioButton4 = Radio(GroupBox2, "RadioButton4", "1 -> 0", 10, 44);
  Label1 = Label(this, "Label1", QString::fromUtf8("Входной файл"), 8, 88, 200);
  Edit1 = Edit(this, "Edit1", 8, 108, 330);
  Button3 = AddButton("...", 344, 107, 28, 24);
  Button3->setObjectName("Button3");
  CheckBox2 = Check(this, "CheckBox2", QString::fromUtf8("Открывать как текстовый файл"), 8, 134, 300);
  Label2 = Label(this, "Label2", QString::fromUtf8("Выходной файл"), 8, 160, 200);
  Edit2 = Edit(this, "Edit2", 8, 180, 330);
  Button4 = AddButton("...", 344, 179, 28, 24);
  Button4->setObjectName("Button4");
  CheckBox3 = Check(this, "CheckBox3", QString::fromUtf8("Открывать как текстовый файл"), 8, 206, 300);
  CheckBox1 = Check(this, "CheckBox1", QString::fromUtf8("Сравнить с выходным файлом"), 8, 230, 200);
  OkCancel(this, Button1, Button2, 210, 238, "Button1", "Button2");
  // One method serves both file fields; the lambda tells it which field to fill and what title to
  // show.
  connect(Button3, &QPushButton::clicked, this, [this] { Browse(Edit1, "Выберите входной файл"); });
  connect(Button4, &QPushButton::clicked, this, [this] { Browse(Edit2, "Выберите выходной файл"); });
}

// The file dialog starts from the name now in the field, and the field changes only if a file was
// chosen. The device learns of it through TerminalOptionsExecute, after Ok.
void TTerminalOptions::Browse(QLineEdit* edit, const std::string& title) {
  CQtFileDialog picker(CQtFileDialog::CKind::fdOpen, title, "Любой файл|*.*", std::string(), false);
  if (OpenSaveFile(picker, AppContext().StartPath, edit->text().toStdString())) edit->setText(Q(picker.FileName));
}

bool TerminalOptionsExecute(CTerminalOptions& o) {
  // In both modes true stands for the "0 -> 1" button and false for "1 -> 0"; reading back tests
  // only the first button of each pair.
  TTerminalOptions* d = Dialog<TTerminalOptions>();
  (o.ReceiveMode ? d->RadioButton1 : d->RadioButton2)->setChecked(true);
  (o.TransmitMode ? d->RadioButton3 : d->RadioButton4)->setChecked(true);
  d->Edit1->setText(Q(o.InputFile));
  d->CheckBox2->setChecked(o.InputText);
  d->Edit2->setText(Q(o.OutputFile));
  d->CheckBox3->setChecked(o.OutputText);
  d->CheckBox1->setChecked(o.Compare);
  if (!Run(d)) return false;
  o.ReceiveMode = d->RadioButton1->isChecked();
  o.TransmitMode = d->RadioButton3->isChecked();
  o.InputFile = d->Edit1->text().toStdString();
  o.InputText = d->CheckBox2->isChecked();
  o.OutputFile = d->Edit2->text().toStdString();
  o.OutputText = d->CheckBox3->isChecked();
  o.Compare = d->CheckBox1->isChecked();
  return true;
}

TFlashProperties::TFlashProperties(QWidget* owner) : CDialogForm(nullptr, 330, 110) {
  (void)owner;
  SetTahoma(this);
  setWindowTitle("AT24Cxx");
  Label1 = Label(this, "Label1", QString::fromUtf8("Размер"), 8, 10, 60);
  Edit1 = Spin(this, "Edit1", 1, 32767, 1, 70, 10, 90);
  // Affects just the arrows and the wheel, which go from 1 to 129; any size in the range can still
  // be typed.
  Edit1->setSingleStep(128);
  Label2 = Label(this, "Label2", QString::fromUtf8("Файл"), 8, 42, 60);
  Edit2 = Edit(this, "Edit2", 70, 42, 218);
  Button3 = AddButton("...", 294, 41, 28, 24);
  Button3->setObjectName("Button3");
  Button4 = AddButton(QString::fromUtf8("Очистить"), 8, 78, 80, 25);
  Button4->setObjectName("Button4");
  OkCancel(this, Button1, Button2, 162, 78);
  connect(Button3, &QPushButton::clicked, this, &TFlashProperties::Browse);
  // The button only notes the request. Nothing is cleared until the form is accepted and the
  // caller acts on the flag, so Cancel drops it.
  connect(Button4, &QPushButton::clicked, this, [this] { ClearRequest = true; });
}

// Works like the Browse of the terminal form, for files with the extension mem.
void TFlashProperties::Browse() {
  CQtFileDialog picker(CQtFileDialog::CKind::fdOpen, "Выбор файл для хранения памяти", "Содержимое памяти|*.mem", "mem",
                       false);
  if (OpenSaveFile(picker, AppContext().StartPath, Edit2->text().toStdString())) Edit2->setText(Q(picker.FileName));
}

bool FlashPropertiesExecute(int& size, std::string& fileName, bool& clear) {
  TFlashProperties* d = Dialog<TFlashProperties>();
  d->Edit1->setValue(size);
  d->Edit2->setText(Q(fileName));
  // Reset before each run, so that a request from an earlier run, accepted or not, is not
  // repeated.
  d->ClearRequest = false;
  if (!Run(d)) return false;
  size = d->Edit1->value();
  fileName = d->Edit2->text().toStdString();
  clear = d->ClearRequest;
  return true;
}

// The forms are widgets, so this has to run while the QApplication still exists.
void DeleteDeviceDialogs() { DeleteForms(); }

void RegisterDialog(QWidget* form, const char* className) {
  // The language engine knows the form by its class name without the namespace.
  std::string name = className;
  // rfind with position 0 looks at the beginning only: "bp::TSizes" becomes "TSizes", and a name
  // without the prefix stays as it is.
  if (name.rfind("bp::", 0) == 0) name.erase(0, 4);
  form->setObjectName(QString::fromStdString(name));
  QWidget* main = static_cast<QWidget*>(Library().MainWindow);
  // The flags are passed on because setParent without them would turn the dialog into a plain
  // child inside the main window. Without a main window the form stays a top-level window of its
  // own.
  if (main) form->setParent(main, form->windowFlags());
  // Registered once the form holds its built-in texts, so the language's texts win.
  core::RegisterTexts(form, name);
}

}  // namespace bp
