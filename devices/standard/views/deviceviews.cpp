/*
 * Puts four kinds of device on the screen as Qt widgets and runs the property commands of the
 * devices. A Create function builds a CViewBase with its window; ApplyConfig then turns the text
 * lines of FConfig into controls, UpdateFromDevice copies device state into them, and StoreConfig
 * writes their present state back into the lines. Labels and buttons remember their line number in
 * FConfig, so lines and controls have to be rebuilt together. The panel and the keyboard also keep
 * the head of the device's resource chain, because their controls point into that chain and must
 * be remade when it changes.
 */
#include "devices/standard/views/deviceviews.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cstring>
#include <exception>

#include "core/keywords.h"
#include "core/strconv.h"
#include "core/textforms.h"
#include "devices/standard/at24cxx.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/monitor.h"
#include "devices/standard/ports.h"
#include "devices/standard/sdindicators.h"
#include "devices/standard/systemobject.h"
#include "devices/standard/terminal.h"
#include "devices/standard/views/dialogs.h"

using core::ArrayToString;
using core::ColorToString;
using core::CTextList;
using core::StringToColor;
using core::StringToFunction;
using core::StrToInt;

namespace bp {

namespace {

// Makes the view of a device with its window, when the type is the library's one.
template <class Window, class Device>
HRESULT MakeView(Device& device, const char* type, HWND parent, win::CDeviceViewData** out, unsigned flags) {
  // The null test has to come before strcmp. On E_FAIL nothing is created and *out keeps its old
  // value.
  if (type == nullptr || std::strcmp(type, StandardView) != 0 || out == nullptr || !WidgetsAvailable()) return E_FAIL;
  // The caller receives a pointer to the Data member inside this object, so that pointer is good
  // just as long as the view lives.
  auto* view = new CViewBase(&device);
  view->SetWindow(new Window(static_cast<QWidget*>(parent), view, &device));
  (void)flags;
  *out = &view->Data;
  return S_OK;
}

// A resource without a name gives an empty string instead of being skipped, so entry k stays the
// k-th element of the chain. Both ApplyConfig methods walk names and chain in step and depend on
// this.
std::vector<std::string> ResourceNames(const dev::CResourceData* first) {
  std::vector<std::string> names;
  for (const dev::CResourceData* r = first; r != nullptr; r = r->Next) names.emplace_back(r->Name ? r->Name : "");
  return names;
}

// A conversion that throws yields def, so one bad settings value does not stop the rest of the
// view from being built.
int ReadInt(const std::string& s, int def) {
  try {
    return int(StrToInt(s));
  } catch (const std::exception&) {
    return def;
  }
}

// As ReadInt, for colours. The numbers hold red in the lowest byte (see ToQColor), so 0x0000FF is
// red and 0x00FF00 green.
std::int32_t ReadColor(const std::string& s, std::int32_t def) {
  try {
    return StringToColor(s);
  } catch (const std::exception&) {
    return def;
  }
}

}  // namespace

// ---- panel

CPanelWindow::CPanelWindow(QWidget* parent, CViewBase* view, CMonitorBase* device)
    : CViewWindow(parent, view, mfAlign | mfProperties), FDevice(device), FPorts(dynamic_cast<CPorts*>(device)) {}

// The labels are children of the window. Deleting them here takes them off the parent, so the
// QWidget destructor does not delete them a second time.
CPanelWindow::~CPanelWindow() { DestroyIndicators(); }

void CPanelWindow::DestroyIndicators() {
  for (CIndicator& i : FIndicators) delete i.Label;
  FIndicators.clear();
}

// The order matters: old labels go first because they refer to line numbers and registers of the
// previous state, then the base class applies its part, then the lines are merged with the
// registers. FHead records the chain the new labels point into, for FollowRebuild.
void CPanelWindow::ApplyConfig() {
  DestroyIndicators();
  CViewWindow::ApplyConfig();
  const dev::CResourceData* head = FHead = FDevice->Data.Pins;
  const std::vector<std::string> names = ResourceNames(head);
  // The single prefix line is FConfig[0], the background picture, so indicator lines start at 1.
  // The first callback reads name and visibility out of a line, the second makes a default line
  // from a bare register name.
  const std::vector<CMergedLine> merged = MergeLines(
      FConfig, names, {FConfig[0]},
      [](const std::string& line, bool& visible) {
        CIndicatorLine l = StringToIndicator(line);
        visible = l.Visible;
        return l.Name;
      },
      [](const std::string& name) { return IndicatorToString(CIndicatorLine{name}); });
  dev::CResourceData* r = FDevice->Data.Pins;
  // merged[k] belongs to the k-th register, so both advance even for a hidden one. With registers
  // A, B, C and B hidden, the labels get Index 0 and 2.
  for (std::size_t k = 0; k < merged.size() && r != nullptr; ++k, r = r->Next) {
    if (!merged[k].Visible) continue;
    const CIndicatorLine l = StringToIndicator(FConfig[merged[k].Line]);
    auto* label = new CFreeLabel(this);
    label->setFont(QFont("Courier New", 8));
    label->SetTextColor(ToQColor(l.Color));
    label->move(l.X, l.Y);
    // This text matches the Shown value of 0 stored below; a register that holds 0 then needs no
    // caption change on the first update.
    label->SetCaption("0");
    label->show();
    FIndicators.push_back({l.Name, label, merged[k].Line, 0, l.Signed, r, k});
  }
  // Goes behind the labels just made, which it would otherwise be able to cover.
  if (Picture()) Picture()->lower();
}

// Placement and colour are read from the live labels, wherever they have been moved. A hidden
// register has no label, so this loop leaves its line as it was, and writing Visible as true is
// right for the others.
void CPanelWindow::StoreConfig() {
  CViewWindow::StoreConfig();
  for (const CIndicator& i : FIndicators) {
    // FConfig may have become shorter since the labels were made; such a label has no line to
    // write to.
    if (i.Line >= FConfig.size()) continue;
    CIndicatorLine l{i.Name, FromQColor(i.Label->TextColor()), i.Signed, true, i.Label->x(), i.Label->y()};
    FConfig[i.Line] = IndicatorToString(l);
  }
}

// The name serves as the dialog's caption and is not edited. On Cancel the line stays untouched.
bool CPanelWindow::EditLine(std::string& line) {
  CIndicatorLine l = StringToIndicator(line);
  if (!IndicatorViewPropertiesExecute(l.Name, l.Color, l.Signed, l.X, l.Y)) return false;
  line = IndicatorToString(l);
  return true;
}

// StoreConfig runs first so that the dialog starts from the current placement. The dialog works on
// a copy, and the 1 tells it that one line, the picture, precedes the indicators. The final update
// fills the captions from the registers again.
bool CPanelWindow::ShowProperties() {
  StoreConfig();
  std::vector<std::string> lines = FConfig;
  if (!ViewListDialog(FDevice->GetItemName(0), FDevice->GetItemName(1), lines, 1,
                      [this](std::string& line) { return EditLine(line); }))
    return false;
  SetConfigLines(std::move(lines));
  UpdateFromDevice(0);
  return true;
}

// A changed head pointer is the sign of a rebuild. StoreConfig comes first so that moved labels
// keep their place; its loop uses labels and names but not the Resource pointers, which belong to
// the former chain.
void CPanelWindow::FollowRebuild() {
  if (FDevice->Data.Pins == FHead) return;
  StoreConfig();
  ApplyConfig();
}

// FollowRebuild has to come before the loop, since the loop reads through the Resource pointers of
// the labels.
void CPanelWindow::UpdateFromDevice(int) {
  FollowRebuild();
  for (CIndicator& i : FIndicators) {
    // FPorts is the dynamic_cast result from the constructor and is null for a device that is not
    // a CPorts.
    if (FPorts) {
      // The ports show input, output and the counters; the text is rebuilt every time.
      i.Label->SetCaption(QString::fromStdString(FPorts->IndicatorText(i.Index, i.Signed)));
      continue;
    }
    const std::uint32_t v = IndicatorValue(*i.Resource, i.Resource->ReadValue, i.Signed);
    // An unchanged value costs no text formatting and no repaint.
    if (v == i.Shown) continue;
    i.Shown = v;
    i.Label->SetCaption(QString::fromStdString(IndicatorText(v, i.Signed)));
  }
}

// ---- keyboard

CKeyboardWindow::CKeyboardWindow(QWidget* parent, CViewBase* view, CKeyboard* device)
    : CViewWindow(parent, view, mfAlign | mfSizes | mfProperties | mfSnapEnd), FDevice(device) {
  // The window needs the keyboard focus, by click or Tab, for its key handlers to see the hot
  // keys.
  setFocusPolicy(Qt::StrongFocus);
}

CKeyboardWindow::~CKeyboardWindow() { DestroyButtons(); }

void CKeyboardWindow::DestroyButtons() {
  // A rebuild may start inside an event of one of the buttons: they go once it is handled.
  for (CButton& b : FButtons) {
    // Deletion is deferred, so the filter goes now: a button that is no longer in FButtons must
    // not send this window further events.
    b.Control->removeEventFilter(this);
    b.Control->hide();
    b.Control->deleteLater();
  }
  FButtons.clear();
}

// Same order as on the panel: drop the buttons, let the base class apply its part, then merge
// lines with resources and make a button for each visible one.
void CKeyboardWindow::ApplyConfig() {
  DestroyButtons();
  CViewWindow::ApplyConfig();
  // Buttons start at the element after Key; Key itself gets no button. A null Key gives an empty
  // list.
  dev::CResourceData* first = FDevice->Key != nullptr ? FDevice->Key->Next : nullptr;
  FHead = FDevice->Data.Pins;
  // The six prefix lines are the picture, the show flag and the x, y, width and height of the
  // hot-key field. Their number has to equal FirstButtonLine, which Press subtracts to get a
  // button index.
  const std::vector<CMergedLine> merged = MergeLines(
      FConfig, ResourceNames(first), {FConfig[0], "false", "0", "0", "24", "24"},
      [](const std::string& line, bool& visible) {
        CButtonViewLine l = StringToButtonView(line);
        visible = l.Visible;
        return l.Name;
      },
      [](const std::string& name) {
        CButtonViewLine l;
        l.Name = name;
        return ButtonViewToString(l);
      });
  dev::CResourceData* bit = first;
  for (std::size_t k = 0; k < merged.size() && bit != nullptr; ++k, bit = bit->Next) {
    if (!merged[k].Visible) continue;
    const CButtonViewLine l = StringToButtonView(FConfig[merged[k].Line]);
    auto* b = new CFreeButton(this);
    b->Free->Resizable = true;
    b->Free->ForwardKeys = false;  // the window handles the keys (hot keys), others go on
    b->setGeometry(l.X, l.Y, l.Width, l.Height);
    b->setText(QString::fromStdString(l.Name));
    b->setCheckable(l.Trigger);
    b->installEventFilter(this);
    b->show();
    FButtons.push_back({b, merged[k].Line, l.HotKey, bit});
  }
  // Any text other than exactly "true" hides the field. Indexes 1 to 5 are read without a size
  // check, so this has to follow the merge with its six-line prefix.
  FShowField = FConfig[1] == "true";
  FFieldX = ReadInt(FConfig[2], 0);
  FFieldY = ReadInt(FConfig[3], 0);
  FFieldW = ReadInt(FConfig[4], 24);
  FFieldH = ReadInt(FConfig[5], 24);
  PlaceField();
  if (Picture()) Picture()->lower();
}

// The field is created once and afterwards just moved. Hiding deletes it, and the pointer is reset
// so that the next showing makes a new one.
void CKeyboardWindow::PlaceField() {
  if (FShowField) {
    if (!FField) {
      FField = new CFreeHotKey(this);
      FField->setObjectName("HotKeyField");
      FField->Free->Resizable = true;
      FField->OnKeyDown = [this](std::uint16_t code) { HotKey(code, true); };
      FField->OnKeyUp = [this](std::uint16_t code) { HotKey(code, false); };
      FField->show();
    }
    FField->setGeometry(FFieldX, FFieldY, FFieldW, FFieldH);
  } else {
    delete FField;
    FField = nullptr;
  }
}

void CKeyboardWindow::StoreConfig() {
  CViewWindow::StoreConfig();
  while (FConfig.size() < FirstButtonLine) FConfig.emplace_back();
  FConfig[1] = FShowField ? "true" : "false";
  // A live field reports its own geometry. Without one the remembered numbers are written, so a
  // hidden field keeps its place in the settings.
  const QRect f = FField ? FField->geometry() : QRect(FFieldX, FFieldY, FFieldW, FFieldH);
  FConfig[2] = std::to_string(f.x());
  FConfig[3] = std::to_string(f.y());
  FConfig[4] = std::to_string(f.width());
  FConfig[5] = std::to_string(f.height());
  for (const CButton& b : FButtons) {
    if (b.Line >= FConfig.size()) continue;
    CButtonViewLine l;
    l.Name = b.Control->text().toStdString();
    const QRect g = b.Control->geometry();
    l.X = g.x();
    l.Y = g.y();
    l.Width = g.width();
    l.Height = g.height();
    // The control does not hold the key code, so it comes from the button's entry. The trigger
    // mode is read back from the checkable state that ApplyConfig set.
    l.HotKey = b.HotKey;
    l.Trigger = b.Control->isCheckable();
    FConfig[b.Line] = ButtonViewToString(l);
  }
}

// The properties dialog has no field for visibility, so the flag is read separately and put back
// before the line is written.
bool CKeyboardWindow::EditLine(std::string& line) {
  bool visible;
  StringToVisible(line, visible);
  CButtonViewLine l = StringToButtonView(line);
  if (!ButtonViewPropertiesExecute(l.Name, l.X, l.Y, l.Width, l.Height, l.HotKey, l.Trigger)) return false;
  l.Visible = visible;
  line = ButtonViewToString(l);
  return true;
}

// The dialog writes straight into the field members, and only when accepted. The change then
// reaches FConfig and the screen at once, without waiting for the surrounding list dialog to be
// accepted.
bool CKeyboardWindow::FieldCommand() {
  if (!KeyboardViewPropertiesExecute(FShowField, FFieldX, FFieldY, FFieldW, FFieldH)) return false;
  while (FConfig.size() < FirstButtonLine) FConfig.emplace_back();
  FConfig[1] = FShowField ? "true" : "false";
  FConfig[2] = std::to_string(FFieldX);
  FConfig[3] = std::to_string(FFieldY);
  FConfig[4] = std::to_string(FFieldW);
  FConfig[5] = std::to_string(FFieldH);
  PlaceField();
  return true;
}

bool CKeyboardWindow::ShowProperties() {
  StoreConfig();
  std::vector<std::string> lines = FConfig;
  // The field command changes the lines in place: the dialog's copy takes them too.
  auto field = [this, &lines] {
    if (!FieldCommand()) return false;
    for (std::size_t i = 1; i < FirstButtonLine && i < lines.size(); ++i) lines[i] = FConfig[i];
    return true;
  };
  if (!ViewListDialog(
          SystemText(&CDevicesSystemObject::KeyboardName), SystemText(&CDevicesSystemObject::ButtonsName), lines,
          FirstButtonLine, [this](std::string& line) { return EditLine(line); }, field))
    return false;
  SetConfigLines(std::move(lines));
  UpdateFromDevice(0);
  return true;
}

// As on the panel: the loop in StoreConfig uses the controls and not the Bit pointers, so it can
// follow a change of the chain.
void CKeyboardWindow::FollowRebuild() {
  if (FDevice->Data.Pins == FHead) return;
  StoreConfig();
  ApplyConfig();
}

void CKeyboardWindow::Press(const CButton& b, bool down) {
  const std::size_t index = b.Line - FirstButtonLine;
  if (down)
    FDevice->PressButton(index, b.Bit);
  else
    FDevice->ReleaseButton(index, b.Bit);
}

// Code 0 means a key without a shortcut code and would otherwise match a button whose HotKey is 0.
// The rebuild check precedes the search because Press hands on the Bit pointer. The first match
// wins; later buttons with the same code are not reached.
bool CKeyboardWindow::HotKey(std::uint16_t code, bool down) {
  if (code == 0) return false;
  FollowRebuild();
  for (const CButton& b : FButtons)
    if (b.HotKey == code) {
      Press(b, down);
      return true;
    }
  return false;
}

// Sees the events of the buttons before they do. Mouse events are normally passed on after the
// device is told, so the button still draws itself and toggles; a key that matched a hot key stops
// here.
bool CKeyboardWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
    if (FDevice->Data.Pins != FHead) return true;  // the buttons are about to be made again
    auto* e = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) setFocus(Qt::MouseFocusReason);  // hot keys follow the view
    // With shift held the button is being arranged, not pressed.
    if (e->button() == Qt::LeftButton && !(e->modifiers() & Qt::ShiftModifier)) {
      for (const CButton& b : FButtons) {
        if (b.Control != watched) continue;
        // A trigger button presses on its first click and releases on the second: it
        // changes its down state after the mouse is released.
        const bool down = b.Control->isChecked();
        // For a trigger button, the first click finds it unchecked: the press is sent and the
        // release is not. Qt then checks it, so the second click skips the press and sends the
        // release. A plain button sends both on each click.
        if (type == QEvent::MouseButtonPress && !(b.Control->isCheckable() && down)) Press(b, true);
        if (type == QEvent::MouseButtonRelease && !(b.Control->isCheckable() && !down)) Press(b, false);
        break;
      }
    }
  } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* e = static_cast<QKeyEvent*>(event);
    // Auto-repeat is left out, so holding a key down counts as one press.
    if (!e->isAutoRepeat() && HotKey(KeyEventToShortCut(e), type == QEvent::KeyPress)) return true;
  }
  return CViewWindow::eventFilter(watched, event);
}

// Serves the case where the window itself has the focus; with the focus on a button, eventFilter
// does the same work.
void CKeyboardWindow::keyPressEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat() && HotKey(KeyEventToShortCut(event), true)) return;
  CViewWindow::keyPressEvent(event);
}

void CKeyboardWindow::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat() && HotKey(KeyEventToShortCut(event), false)) return;
  CViewWindow::keyReleaseEvent(event);
}

// ---- seven segments

CSDWindow::CSDWindow(QWidget* parent, CViewBase* view, CSDIndicators* device)
    : CViewWindow(parent, view, mfProperties), FDevice(device) {
  // Qt then does not clear the background before painting, which leaves that to paintEvent.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSDWindow::ApplyConfig() {
  // With a null image AdjustSize does not impose the old size while the base class applies its
  // lines.
  FImage = QImage();
  CViewWindow::ApplyConfig();
  // Just the picture line means that no settings exist yet, so defaults are added. A list that is
  // partly filled gets empty lines instead, to make indexes 1 to 5 valid.
  if (FConfig.size() == 1) {
    for (const char* d : {"8", "2", "1", "clLime", "clBlack"}) FConfig.emplace_back(d);
  }
  while (FConfig.size() < 6) FConfig.emplace_back();
  // Length and width are at least 1 and the interval at least 0, whatever the line says.
  L = std::max(1, ReadInt(FConfig[1], 8));
  W = std::max(1, ReadInt(FConfig[2], 2));
  I = std::max(0, ReadInt(FConfig[3], 1));
  SegmentColor = ReadColor(FConfig[4], 0x00FF00);
  BackColor = ReadColor(FConfig[5], 0);
  BuildImage();
}

void CSDWindow::BuildImage() {
  const CSegmentGeometry g{L, W, I};
  const int n = std::max(1, FDevice->DigitCount);
  // Sizes beyond what a screen shows are refused rather than allocated.
  const long long w = g.ImageWidth(n), h = g.ImageHeight();
  // The limit is 67,108,864 pixels, 256 MiB at four bytes each; exactly that many still pass. A
  // null image is the mark for "nothing to draw" that the update and paint methods test.
  if (w <= 0 || h <= 0 || w * h > 64LL * 1024 * 1024) {
    FImage = QImage();
    return;
  }
  FImage = QImage(int(w), int(h), QImage::Format_RGB32);
  FImage.fill(ToQColor(BackColor));
  ProposeSize(FImage.size());
  update();
}

// While an image exists the view has exactly its size, and a requested size is replaced.
void CSDWindow::AdjustSize(QSize& size) {
  if (!FImage.isNull()) size = FImage.size();
  CViewWindow::AdjustSize(size);
}

// Draws digits into FImage, not onto the screen. Flags of 0 redraw all digits, other values just
// the range the device reports as changed. The image must exist already, so BuildImage has to run
// first.
void CSDWindow::UpdateFromDevice(int flags) {
  if (FImage.isNull()) return;
  const dev::CResourceData* cells = FDevice->Data.Pins;
  if (cells == nullptr) return;
  // Both counts bound the bytes read below. With n = 0, last is -1 and the method leaves before
  // drawing.
  const int n = std::min<int>(FDevice->DigitCount, int(cells->Size));
  int first = 0, last = n - 1;
  if (flags != 0) {
    // The reported range is cut to the digits present: with 8 digits and a change from 6 to 9,
    // digits 6 and 7 are drawn.
    first = std::max(0, FDevice->FirstChanged);
    last = std::min(n - 1, FDevice->LastChanged);
  }
  DrawnFirst = first;
  DrawnLast = last;
  if (last < first) return;
  const CSegmentGeometry g{L, W, I};
  const QColor on = ToQColor(SegmentColor), off = ToQColor(BackColor);
  const auto* bytes = static_cast<const std::uint8_t*>(cells->WriteValue);
  QPainter p(&FImage);
  QRect dirty;
  for (int k = first; k <= last; ++k) {
    // One byte per digit, one bit test per segment. Unlit segments are painted in the background
    // colour, which wipes what was lit before, so no clearing is needed.
    const std::uint8_t b = bytes[k];
    for (int s = 0; s < 8; ++s) {
      const CSegmentRect r = g.Segment(k, s);
      const QRect rect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
      p.fillRect(rect, SegmentLit(b, s) ? on : off);
      dirty |= rect;
    }
  }
  p.end();
  // Only the digits written are repainted on the screen.
  update(dirty);
}

void CSDWindow::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // Under a background picture, or without an image, the area first gets the window colour. The
  // image is copied one to one, so window and image coordinates are the same.
  if (Picture() || FImage.isNull()) {
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    if (FImage.isNull()) return;
  }
  p.drawImage(event->rect().topLeft(), FImage, event->rect());
}

void CSDWindow::StoreConfig() {
  CViewWindow::StoreConfig();
  // Makes indexes 1 to 5 valid and drops surplus lines. The order must stay the one ApplyConfig
  // reads.
  FConfig.resize(6);
  FConfig[1] = std::to_string(L);
  FConfig[2] = std::to_string(W);
  FConfig[3] = std::to_string(I);
  FConfig[4] = ColorToString(SegmentColor);
  FConfig[5] = ColorToString(BackColor);
}

// The dialog edits copies, so Cancel changes nothing. The new image starts blank, hence the full
// update after BuildImage. FConfig is not touched here; StoreConfig brings it up to date.
bool CSDWindow::ShowProperties() {
  int l = L, w = W, i = I;
  std::int32_t seg = SegmentColor, back = BackColor;
  if (!SDIndicatorsViewPropertiesExecute(l, w, i, seg, back)) return false;
  L = std::max(1, l);
  W = std::max(1, w);
  I = std::max(0, i);
  SegmentColor = seg;
  BackColor = back;
  BuildImage();
  UpdateFromDevice(0);
  return true;
}

// ---- terminal

CTerminalWindow::CTerminalWindow(QWidget* parent, CViewBase* view, CTerminal* device)
    : CViewWindow(parent, view, 0), FDevice(device), FList(new CLineList(this)) {
  FList->setObjectName("ListBox1");
  FList->setFont(QFont("Courier New", 9));
  FList->setGeometry(rect());
  // The list takes the keyboard input, so its key events have to be caught here to reach the
  // device.
  FList->installEventFilter(this);
  FList->show();
}

void CTerminalWindow::resizeEvent(QResizeEvent* event) {
  CViewWindow::resizeEvent(event);
  FList->setGeometry(rect());
}

void CTerminalWindow::UpdateFromDevice(int) {
  // The device keeps the screen; the view takes only the lines changed since it last
  // looked, so no byte shows twice and a long output costs no more than a short one.
  FDevice->ScreenChanges(FClears, FVersion, FChanges);
  const CTerminalChanges& c = FChanges;
  if (c.Clears == FClears && c.Version == FVersion) return;
  // A different clear count means that the rows shown belong to an erased screen. FClears starts
  // at the largest value, so the first update takes this path too.
  if (c.Clears != FClears) {
    FList->Clear();
    FFirst = c.First;
  }
  FClears = c.Clears;
  FVersion = c.Version;
  // Lines that scrolled out of the device's screen go from the list too.
  if (c.First > FFirst) {
    // With FFirst 10 and First 13 three rows go; if the list holds just two, two go.
    FList->DropFirst(int(std::min<std::uint64_t>(c.First - FFirst, std::uint64_t(FList->Count()))));
    FFirst = c.First;
  }
  for (std::size_t i = 0; i < c.Lines.size(); ++i) {
    // Lines carry running screen numbers: with First 13 and From 15 the first changed line is row
    // 2. Existing rows are replaced, rows past the end appended.
    const int row = int(c.From + i - c.First);
    const QString text = QString::fromLatin1(c.Lines[i].data(), qsizetype(c.Lines[i].size()));
    if (row < FList->Count())
      FList->SetText(row, text);
    else
      FList->Append(text);
  }
  // If Current were below First the unsigned difference would be huge, and the test below skips
  // it.
  const std::uint64_t current = c.Current - c.First;
  if (current < std::uint64_t(FList->Count())) FList->SetCurrentRow(int(current));
}

bool CTerminalWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FList && event->type() == QEvent::KeyPress) {
    auto* e = static_cast<QKeyEvent*>(event);
    // Stays -1 for keys that produce no input: Enter gives 13 and a single character from 32 to
    // 126 its own code. Other keys are swallowed without reaching the device.
    int key = -1;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
      key = 13;
    else if (e->text().size() == 1 && e->text()[0].unicode() >= 32 && e->text()[0].unicode() <= 126)
      key = e->text()[0].unicode();
    if (key >= 0) FDevice->TypeKey(key);
    return true;  // every key is input for the program, none moves the list
  }
  return CViewWindow::eventFilter(watched, event);
}

// ---- what the devices call

HRESULT CreatePanelView(CMonitorBase& device, const char* type, HWND parent, win::CDeviceViewData** view) {
  // Serves both the monitor and the ports; the window finds out which one it has.
  return MakeView<CPanelWindow>(device, type, parent, view, 0);
}
HRESULT CreateKeyboardView(CKeyboard& device, const char* type, HWND parent, win::CDeviceViewData** view) {
  return MakeView<CKeyboardWindow>(device, type, parent, view, 0);
}
HRESULT CreateSDView(CSDIndicators& device, const char* type, HWND parent, win::CDeviceViewData** view) {
  return MakeView<CSDWindow>(device, type, parent, view, 0);
}
HRESULT CreateTerminalView(CTerminal& device, const char* type, HWND parent, win::CDeviceViewData** view) {
  return MakeView<CTerminalWindow>(device, type, parent, view, 0);
}

void MonitorProperties(CMonitorBase& device) {
  if (!WidgetsAvailable()) return;
  std::vector<std::string> lines = device.Indicators();
  // The list dialog calls this for each line edited or added; an empty line means a new item.
  auto editor = [&device](std::string& line) {
    std::string name;
    std::uint32_t width = 0;
    // A line that does not parse is offered whole as the name, so that the user can correct it.
    // The width is then raised to at least 1.
    if (!line.empty() && !CMonitorBase::ParseIndicator(line, name, width)) name = line;
    int w = std::max(1, int(width));
    if (!IndicatorPropertiesExecute(device.GetItemName(2), name, w)) return false;
    line = ArrayToString(name, w);
    return true;
  };
  if (ListDialog(device.GetItemName(0), device.GetItemName(1), lines, editor)) device.SetIndicators(std::move(lines));
}

void KeyboardProperties(CKeyboard& device) {
  if (!WidgetsAvailable()) return;
  std::vector<std::string> lines = device.Buttons();
  // An empty line starts with press code 1 and release code 0. In an existing line a missing code
  // is shown as empty text.
  auto editor = [](std::string& line) {
    std::string name, press = "1", release = "0";
    if (!line.empty()) {
      CTextList codes;
      name = StringToFunction(line, codes);
      press = codes.size() > 0 ? codes[0] : std::string();
      release = codes.size() > 1 ? codes[1] : std::string();
    }
    if (!ButtonPropertiesExecute(name, press, release)) return false;
    line = CKeyboard::ButtonLine(name, press, release);
    return true;
  };
  if (!ListDialog(SystemText(&CDevicesSystemObject::KeyboardName), SystemText(&CDevicesSystemObject::ButtonsName),
                  lines, editor))
    return;
  // The codes are checked here, after the dialog has closed, so a refusal is reported through the
  // device.
  if (!device.SetButtons(lines))
    device.Error("The buttons were not changed: every button needs a press and a release code that are integers");
}

void SDIndicatorsProperties(CSDIndicators& device) {
  if (!WidgetsAvailable()) return;
  int count = device.DigitCount;
  std::string name = device.ResourceName;
  if (SDIndicatorsPropertiesExecute(count, name)) device.SetProperties(count, name);
}

void TerminalProperties(CTerminal& device) {
  if (!WidgetsAvailable()) return;
  const CTerminal::CSettings& s = device.Settings();
  // Filled by position, so the order must match the fields of CTerminalOptions. The device gets
  // all settings in one call, and only after Ok.
  CTerminalOptions o{s.ReceiveMode, s.TransmitMode, s.InputFile, s.InputText, s.OutputFile, s.OutputText, s.Compare};
  if (!TerminalOptionsExecute(o)) return;
  CTerminal::CSettings n;
  n.ReceiveMode = o.ReceiveMode;
  n.TransmitMode = o.TransmitMode;
  n.InputFile = o.InputFile;
  n.InputText = o.InputText;
  n.OutputFile = o.OutputFile;
  n.OutputText = o.OutputText;
  n.Compare = o.Compare;
  device.SetSettings(n);
}

void FlashProperties(CFlash& device) {
  if (!WidgetsAvailable()) return;
  int size = device.Size;
  std::string name = device.FileName;
  bool clear = false;
  // The dialog just reports the wish to clear; the device acts on it together with the new size
  // and name.
  if (FlashPropertiesExecute(size, name, clear)) device.ApplyProperties(size, name, clear);
}

}  // namespace bp
