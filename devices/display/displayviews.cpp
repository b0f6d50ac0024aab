/*
 * Shows a display model's picture in a window and lets the user edit the display's settings. A
 * device update fits the window if the size may have changed and schedules either the last byte's
 * rectangles or the whole window; the paint event then copies those parts from the picture. The
 * dialog works on its own copy of the settings, corrects each field as it is left, and rewrites
 * the caller's list only when accepted.
 */
#include "devices/display/displayviews.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "devices/display/displays.h"

using controls::CDialogForm;
using controls::RegisterDialogTexts;
using controls::RunDialog;

namespace disp {

// ---- the view

CDisplayView::CDisplayView(CDisplayBase& device) : CViewBase(&device) {}

HRESULT CDisplayView::GetConfig() {
  Data.ConfigText = "";
  Data.ConfigSize = 0;
  return S_OK;
}

// Does not take the size but answers it: the window's present size goes into the caller's
// structure, which stays as it was while there is no window.
HRESULT CDisplayView::SetSize(SIZE* size) {
  if (size == nullptr) return E_FAIL;
  if (bp::CViewWindow* w = Window()) {
    size->cx = w->width();
    size->cy = w->height();
  }
  return S_OK;
}

CDisplayWindow::CDisplayWindow(QWidget* parent, CDisplayView* view, CDisplayBase& device)
    : CViewWindow(parent, view, 0), FDevice(device) {}

void CDisplayWindow::AdjustSize(QSize& size) {
  const CDisplayModel& model = FDevice.Model();
  size = QSize(model.BitmapWidth(), model.BitmapHeight());
  if (win::ISizeChanging* host = View() ? View()->Data.SizeChanging : nullptr) {
    SIZE s{size.width(), size.height()};
    // The host gets a local copy, so whatever it writes there does not alter the window's size.
    host->SizeChanging(&s);
  }
}

void CDisplayWindow::FitToBitmap() { ProposeSize(QSize()); }

// The unsigned difference stays right when the counter wraps: 0 - 0xFFFFFFFF is 1. With 5 copied,
// a count of 6 repaints the rectangles and a count of 8 the whole window. The rectangle list may
// be empty when the byte lies outside the display. Calls to update() add up until the paint event,
// so recording the count here loses no earlier region.
void CDisplayWindow::PaintUpdate() {
  const CDisplayModel& model = FDevice.Model();
  const std::uint32_t changes = model.ChangeCount();
  // During a run the host refreshes at its own pace, so one copy may serve many changes:
  // the last byte's rectangles are enough only when that byte is all that changed.
  if (!FFirstUpdate && model.LastChangeOneByte() && changes - FCopiedChanges <= 1) {
    for (const QRect& r : model.LastRects()) update(r);
  } else {
    update();
  }
  FCopiedChanges = changes;
}

void CDisplayWindow::UpdateFromDevice(int) {
  if (FFirstUpdate) {
    FitToBitmap();
    PaintUpdate();
    // Cleared last, because PaintUpdate tests it to choose the full repaint.
    FFirstUpdate = false;
    return;
  }
  switch (FDevice.UpdateState()) {
    case 2:
      FitToBitmap();
      PaintUpdate();
      break;
    case 1: PaintUpdate(); break;
    default: break;
  }
}

void CDisplayWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage& picture = FDevice.Model().Picture();
  // Window and picture share their coordinates, so r gives both the target position and the source
  // rectangle.
  for (const QRect& r : event->region()) painter.drawImage(r.topLeft(), picture, r);
}

// Offers the standard view alone, and writes out only on success. The parent handle carries a
// QWidget pointer, so it needs no lookup.
HRESULT CreateDisplayView(CDisplayBase& device, const char* type, HWND parent, win::CDeviceViewData** out) {
  if (type == nullptr || std::strcmp(type, bp::StandardView) != 0 || out == nullptr || !bp::WidgetsAvailable())
    return E_FAIL;
  auto* view = new CDisplayView(device);
  view->SetWindow(new CDisplayWindow(static_cast<QWidget*>(parent), view, device));
  *out = &view->Data;
  return S_OK;
}

// ---- the dialog's rules

namespace {
// The whole text must be a number: "12a" fails because parsing stops before the end, and a value
// too large for int fails too. from_chars accepts a minus but no plus, hence the skipped sign; a
// lone "+" is refused.
bool ParseDecimal(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return first != last && error == std::errc() && end == last;
}
}  // namespace

// The lowest set bit of the mask is its step: 8 for -8, 1 for -1. With mask -8, 100 becomes 96, 5
// becomes 0 and is raised to 8, and 3000 is cut to 2048. Refused text brings back the last good
// value.
std::string CDisplaySettingsForm::Leave(const std::string& text, int& value, int mask) {
  int typed = 0;
  if (ParseDecimal(text, typed)) {
    // Rounded by the mask, yet never below one step of it nor past the largest picture:
    // a display of width or height 0 would show nothing and could not be set right again.
    const int step = mask & -mask;
    typed = std::clamp(typed, 0, CDisplayModel::MaxSide) & mask;
    value = std::max(typed, step);
  }
  return std::to_string(value);
}

// The lower limit is 1 because grain 0 gives an empty picture. The model may still lower an
// accepted grain when the picture would get too large.
std::string CDisplaySettingsForm::LeaveGrain(const std::string& text) {
  int typed = 0;
  if (ParseDecimal(text, typed)) Values.Grain = std::clamp(typed, 1, CDisplayModel::MaxGrain);
  return std::to_string(Values.Grain);
}

// ---- the dialog

TDisplayProperties::TDisplayProperties() : CDialogForm("TDisplayProperties", 167, 211) {
  auto label = [this](const char* name, const char* text, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(4, y, w, 16);
  };
  auto edit = [this](const char* name, int y) {
    auto* e = new QLineEdit(QStringLiteral("0"), this);
    e->setObjectName(QString::fromUtf8(name));
    e->setGeometry(4, y, 157, 24);
    return e;
  };
  label("LabWidth", "Pixel width (divisible by 8):", 4, 160);
  EdWidth = edit("EdWidth", 24);
  label("LabHeight", "Pixel height:", 52, 157);
  EdHeight = edit("EdHeight", 72);
  label("LabGrain", "Pixel grain:", 100, 157);
  EdGrain = edit("EdGrain", 120);
  BtnReverse = AddButton(QStringLiteral("Reverse"), 4, 148, 77, 25);
  BtnTurn = AddButton(QStringLiteral("Turn"), 84, 148, 77, 25);
  // Only a checkable button keeps a pressed state and emits toggled, which the handlers below rely
  // on.
  for (QPushButton* b : {BtnReverse, BtnTurn}) b->setCheckable(true);
  BtnOK = AddButton(QStringLiteral("Ok"), 4, 180, 77, 25);
  BtnCancel = AddButton(QStringLiteral("Cancel"), 84, 180, 77, 25);
  BtnOK->setDefault(true);
  // Setting the text from code does not emit editingFinished, so these handlers cannot call
  // themselves.
  connect(EdWidth, &QLineEdit::editingFinished, this,
          [this] { EdWidth->setText(QString::fromStdString(Form.LeaveWidth(EdWidth->text().toStdString()))); });
  connect(EdHeight, &QLineEdit::editingFinished, this,
          [this] { EdHeight->setText(QString::fromStdString(Form.LeaveHeight(EdHeight->text().toStdString()))); });
  connect(EdGrain, &QLineEdit::editingFinished, this,
          [this] { EdGrain->setText(QString::fromStdString(Form.LeaveGrain(EdGrain->text().toStdString()))); });
  connect(BtnReverse, &QPushButton::toggled, this, [this](bool down) { Form.Values.Reverse = down; });
  connect(BtnTurn, &QPushButton::toggled, this, [this](bool down) { Form.Values.Turn = down; });
  connect(BtnOK, &QPushButton::clicked, this, [this] {
    // A field still being typed in counts as left.
    for (QLineEdit* e : {EdWidth, EdHeight, EdGrain}) emit e->editingFinished();
    // The handlers above have run by now, so the values are corrected before the dialog closes.
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (auto [b, name] :
       {std::pair{BtnReverse, "BtnReverse"}, {BtnTurn, "BtnTurn"}, {BtnOK, "BtnOK"}, {BtnCancel, "BtnCancel"}})
    b->setObjectName(QString::fromUtf8(name));
  RegisterDialogTexts(this, "TDisplayProperties");
}

// setChecked may emit toggled, whose handler writes the same value back into the form.
void TDisplayProperties::ShowValues() {
  EdWidth->setText(QString::number(Form.Values.Width));
  EdHeight->setText(QString::number(Form.Values.Height));
  EdGrain->setText(QString::number(Form.Values.Grain));
  BtnReverse->setChecked(Form.Values.Reverse);
  BtnTurn->setChecked(Form.Values.Turn);
}

void TDisplayProperties::showEvent(QShowEvent* event) {
  // The form's values are assigned after construction, so the edits are filled on showing,
  // replacing their initial "0".
  ShowValues();
  CDialogForm::showEvent(event);
}

bool EditDisplaySettings(CSettingsList& list, bool graphic, int widthMask, int heightMask) {
  if (!bp::WidgetsAvailable()) return false;
  TDisplayProperties dialog;
  // The flags are passed along because setParent without them would turn the dialog into a plain
  // child widget inside the main window.
  if (auto* main = static_cast<QWidget*>(bp::Library().MainWindow)) dialog.setParent(main, dialog.windowFlags());
  dialog.setWindowTitle(graphic ? dialog.GraphicCaption : dialog.ControllerCaption);
  dialog.Form.Values = ReadGeometry(list);
  dialog.Form.WidthMask = widthMask;
  dialog.Form.HeightMask = heightMask;
  if (RunDialog(&dialog) != QDialog::Accepted) return false;
  WriteGeometry(list, dialog.Form.Values);
  return true;
}

}  // namespace disp
