// The settings of the number-system editor: the bit count and which systems are shown.
#include <algorithm>

#include "controls/dialogs/dialogforms.h"
#include "controls/forms.h"
#include "core/formats.h"
#include "gui/messageboxes.h"

using core::AttrLetter;
using core::NumSystemToString;
using core::SetFirstAttrLetter;

namespace controls {

using gui::JobMode;

// ---- Model ----

namespace {
// Looks at letters 1 to 3 only. Letter 0 is the shown mark, '+' or '-', which Checked and Apply
// handle.
bool HasFormLetter(uint32_t flags, char letter) {
  for (int i = 1; i < 4; ++i)
    if (AttrLetter(flags, i) == letter) return true;
  return false;
}
}  // namespace

// Stops at the shorter of Radices and Flags, so a name is made only where both a radix and its
// flags exist.
std::vector<std::string> CNumSystemsModel::Names() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < Radices.size() && i < Flags.size(); ++i)
    out.push_back(NumSystemToString(Radices[i], HasFormLetter(Flags[i], 's'), HasFormLetter(Flags[i], 'f')));
  return out;
}

// A system counts as shown when letter 0 of its flags is '+'; any other letter leaves it
// unchecked.
std::vector<bool> CNumSystemsModel::Checked() const {
  std::vector<bool> out;
  for (uint32_t f : Flags) out.push_back(AttrLetter(f, 0) == '+');
  return out;
}

// At least one system must stay checked. An empty list fails as well.
bool CNumSystemsModel::CanAccept(const std::vector<bool>& checked) {
  return std::find(checked.begin(), checked.end(), true) != checked.end();
}

// Writes the form's values back to the caller. The bit count is left alone unless it was editable,
// and flags must hold at least as many entries as checked. For checked {true, false}, flags[0]
// gets '+' and flags[1] gets '-' as first letter.
void CNumSystemsModel::Apply(int position, const std::vector<bool>& checked, int& bits, uint32_t* flags) const {
  if (BitsEditable) bits = position;
  for (size_t i = 0; i < checked.size(); ++i) flags[i] = SetFirstAttrLetter(flags[i], checked[i] ? '+' : '-');
}

// ---- Form ----

TNumSystemsProperties::TNumSystemsProperties(QWidget* owner) : CDialogForm("TNumSystemsProperties", 325, 266) {
  (void)owner;
  setWindowTitle("Вид");
  auto* bitsLabel = new QLabel("Количество бит", this);
  bitsLabel->setObjectName("BitsLabel");
  bitsLabel->setGeometry(8, 12, 120, 16);
  Bits = new QSpinBox(this);
  Bits->setGeometry(136, 8, 80, 22);
  // The spin box clamps whatever is set later to this range, which Setup relies on.
  Bits->setRange(1, 32767);
  Bits->setWrapping(false);
  Bits->setValue(1);
  auto* typesLabel = new QLabel("Типы", this);
  typesLabel->setObjectName("TypesLabel");
  typesLabel->setGeometry(8, 40, 120, 16);
  Types = new QListWidget(this);
  Types->setGeometry(8, 58, 309, 168);
  Ok = AddButton("Ok", 161, 234);
  Cancel = AddButton("Отмена", 242, 234);
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, [this] {
    // With no system checked, Ok does nothing and the dialog stays open.
    if (CNumSystemsModel::CanAccept(Checked())) accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Ok->setObjectName("Ok");
  Cancel->setObjectName("Cancel");
  RegisterDialogTexts(this, "TNumSystemsProperties");
}

void TNumSystemsProperties::Setup(const CNumSystemsModel& model) {
  // Only the low 16 bits are used, then the range of the box applies: 65536 becomes 0 and shows as
  // 1, and -1 becomes 65535 and shows as 32767.
  Bits->setValue(model.Bits & 0xFFFF);
  Bits->setEnabled(model.BitsEditable);
  Types->clear();
  const std::vector<std::string> names = model.Names();
  const std::vector<bool> checked = model.Checked();
  for (size_t i = 0; i < names.size(); ++i) {
    // Created with the list as parent, the item appends itself and is owned by the list, so
    // clear() above also frees the items of an earlier Setup.
    auto* item = new QListWidgetItem(QString::fromStdString(names[i]), Types);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The index is valid here because Names never gives more entries than Flags has, and Checked
    // gives one for each flag.
    item->setCheckState(checked[i] ? Qt::Checked : Qt::Unchecked);
  }
}

// Reads the rows in the order Setup added them, so entry i belongs to flags[i] when Apply writes
// the result.
std::vector<bool> TNumSystemsProperties::Checked() const {
  std::vector<bool> out;
  for (int i = 0; i < Types->count(); ++i) out.push_back(Types->item(i)->checkState() == Qt::Checked);
  return out;
}

// Both radices and flags must hold count entries. They are copied into the model, and the caller's
// flags and bits are written only after Ok.
bool NumSystemsPropertiesExecute(int& bits, const int* radices, uint32_t* flags, int count, bool bitsEditable) {
  if (JobMode()) return JobModeAnswer("Number systems", "", false);
  CNumSystemsModel model;
  model.Bits = bits;
  model.BitsEditable = bitsEditable;
  model.Radices.assign(radices, radices + count);
  model.Flags.assign(flags, flags + count);
  auto* f = CachedForm<TNumSystemsProperties>();
  f->Setup(model);
  if (RunDialog(f) != QDialog::Accepted) return false;
  // A bit count that is not editable survives even if the box had to clamp it: 40000 shows as
  // 32767, but bits stays 40000.
  model.Apply(f->Bits->value(), f->Checked(), bits, flags);
  return true;
}

}  // namespace controls
