/*
 * Keeps one value as bytes in FValue and shows it as one text cell per number system. SetSystems
 * and SetBits lead through ApplyVisible, which fills FShown, to ReCreate, which rebuilds the
 * cells; a cell index passes through FShown to reach FRadices and FAttributes. Typed keys are
 * filtered by DoKeyPress, and an edited cell goes to DoValueUpdate, where OnChange can refuse it
 * before UpdateNumber refreshes the hex text and the cells. A number set from outside is parsed by
 * CheckNumber. CNumSystems connects the grid's handlers to this logic and adds the popup menu.
 */
#include "controls/numsystems.h"

#include <QApplication>
#include <QContextMenuEvent>

#include <algorithm>
#include <cctype>
#include <utility>

#include "controls/dialogs/commondialogs.h"
#include "controls/flatinit.h"
#include "controls/menus.h"
#include "core/components/language.h"
#include "core/formats.h"
#include "gui/canvas.h"

using core::AttrLetter;
using core::BitsToSyms;
using core::CanConvert;
using core::GetDecNumbersAttr;
using core::ReadHex;
using core::ReadSym;
using core::SetDecNumbersAttr;
using core::ToHex;
using core::ToSym;

namespace controls {

using gui::CSysColor;
using gui::SysColor;

// ---- CNumberSystems ----

CNumberSystems::CNumberSystems(CValuesModel& values) : FValues(values) {}

char CNumberSystems::Letter(int system, int position) const {
  return AttrLetter(FAttributes[size_t(system)], position);
}

// Position 0 holds the shown mark, so the search covers positions 1 to 3, in any order.
bool CNumberSystems::HasLetter(int system, char letter) const {
  for (int i = 1; i < 4; ++i)
    if (Letter(system, i) == letter) return true;
  return false;
}

QRgb CNumberSystems::NormalColor() const { return SysColor(CSysColor::clBtnText).rgb(); }

// Does not redraw; the callers invalidate the grid afterwards.
void CNumberSystems::SetAllColors(QRgb color) {
  for (int i = 0; i < ShownCount(); ++i) FValues.SetValueColor(i, color);
}

void CNumberSystems::SetColor(QRgb color) {
  SetAllColors(color);
  if (FValues.Invalidate) FValues.Invalidate();
}

void CNumberSystems::SetBits(int bits) {
  if (bits == FBits) return;
  FBits = std::max(0, bits);
  // Rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2.
  const size_t bytes = size_t((FBits + 7) / 8);
  FValue.assign(bytes, 0);
  FCandidate.assign(bytes, 0);
  // The hex text outlives the change of size and is read again into the new buffer.
  if (bytes) {
    const char* p = FNumber.c_str();
    ReadHex(FValue.data(), int(bytes), &p);
  }
  ApplyVisible();
}

void CNumberSystems::SetSystems(const std::string& systems) {
  if (systems == FSystems) return;
  FSystems = systems;
  GetDecNumbersAttr(systems.c_str(), FRadices, FAttributes);
  ApplyVisible();
}

// A system is shown when it is marked '+' and can represent FBits bits, so this must run after a
// change of either the size or the systems.
void CNumberSystems::ApplyVisible() {
  FShown.clear();
  for (int i = 0; i < int(FRadices.size()); ++i)
    if (Letter(i, 0) == '+' && CanConvert(FBits, FRadices[size_t(i)], HasLetter(i, 'f'))) FShown.push_back(i);
  ReCreate();
}

void CNumberSystems::ReCreate() {
  std::string labelLengths, valueLengths;
  FValues.BeginUpdate();
  FValues.Labels().Clear();
  FValues.Values().Clear();
  for (int i = 0; i < ShownCount(); ++i) {
    const int radix = ShownRadix(i);
    const std::string label = radix == 256 ? "Str" : std::to_string(radix);
    const int width = std::max(1, BitsToSyms(FBits, radix, ShownSigned(i), ShownFloat(i)));
    FValues.Labels().Add(label);
    // The zeros fix the cell's width: UpdateNums takes the width from the length of the text
    // already there.
    FValues.Values().Add(std::string(size_t(width), '0'));
    if (i) {
      labelLengths += ';';
      valueLengths += ';';
    }
    labelLengths += std::to_string(label.size());
    valueLengths += std::to_string(width);
  }
  // One length per cell, separated by semicolons: radices 2, 10 and 256 give the label lengths
  // "1;2;3".
  FValues.SetLabelLengths(labelLengths);
  FValues.SetValueLengths(valueLengths);
  FValues.SetCountCols(1);
  FValues.EndUpdate();
  if (FBits == 0 && ChangeColor) SetAllColors(SysColor(CSysColor::clBtnShadow).rgb());
  Reset();
  UpdateNums();
}

void CNumberSystems::UpdateNums() {
  for (int i = 0; i < ShownCount() && i < FValues.Values().Count(); ++i) {
    if (FBits == 0) {
      FValues.SetValue(i, "0");
      continue;
    }
    const int width = int(FValues.Value(i).size());
    FValues.SetValue(i, ToSym(FValue.data(), FBits, width, ShownRadix(i), ShownSigned(i), ShownFloat(i)));
  }
  if (FValues.Invalidate) FValues.Invalidate();
}

// One hex digit per started group of four bits, so 9 bits give 3 digits. FValue is already
// current, hence no parsing.
void CNumberSystems::UpdateNumber() { CheckNumber(ToHex(FValue.data(), (FBits + 3) / 4), false); }

void CNumberSystems::CheckNumber(const std::string& hex, bool parse) {
  const QRgb grey = SysColor(CSysColor::clBtnShadow).rgb();
  // The texts are compared as they are, so the same value in another letter case counts as a
  // change.
  if (hex != FNumber) {
    FNumber = hex;
    if (parse && !FValue.empty()) {
      // Cleared first so that no byte of the old value can remain.
      std::fill(FValue.begin(), FValue.end(), 0);
      const char* p = FNumber.c_str();
      ReadHex(FValue.data(), int(FValue.size()), &p);
    }
    // With ChangeColor set and bits present, the first change after Reset is shown normal, the
    // next one red, and the same number given again turns it back to normal.
    if (ChangeColor) SetAllColors(FBits == 0 ? grey : FFresh ? NormalColor() : qRgb(255, 0, 0));
    UpdateNums();
  } else if (ChangeColor) {
    SetAllColors(FBits == 0 ? grey : NormalColor());
    if (FValues.Invalidate) FValues.Invalidate();
  }
  FFresh = false;
}

void CNumberSystems::DoKeyPress(int idx, int pos, char& key) {
  // Control characters such as Backspace pass unfiltered. The unsigned cast keeps characters above
  // 127 from counting as negative and slipping through with them.
  if (static_cast<unsigned char>(key) < 32 || idx < 0 || idx >= ShownCount()) return;
  const int radix = ShownRadix(idx);
  if (radix == 256) return;
  bool ok;
  if (ShownFloat(idx)) {
    const std::string v = FValues.Value(idx);
    // The key is judged by the character it would overwrite, so sign, point and exponent stay in
    // their places. A position past the end counts as a blank and takes digits only.
    const char at = size_t(pos) < v.size() ? v[size_t(pos)] : ' ';
    if (at == '+' || at == '-')
      ok = key == '+' || key == '-';
    else if (at == '.')
      ok = key == '.';
    else if (at == 'e' || at == 'E') {
      ok = key == 'e' || key == 'E';
      if (ok) key = 'e';
    } else
      ok = key >= '0' && key <= '9';
  } else if (ShownSigned(idx) && pos == 0) {
    ok = key == '+' || key == '-';
  } else {
    const char up = char(std::toupper(static_cast<unsigned char>(key)));
    int digit = -1;
    if (up >= '0' && up <= '9') digit = up - '0';
    if (up >= 'A' && up <= 'Z') digit = up - 'A' + 10;
    // 'f' becomes 'F' with digit value 15: accepted in radix 16, refused in radix 10.
    ok = digit >= 0 && digit < radix;
    if (ok) key = up;
  }
  if (!ok) {
    if (Beep) Beep();
    key = 0;
  }
}

void CNumberSystems::DoValueUpdate(int idx, std::string& v) {
  if (idx < 0 || idx >= ShownCount() || FValue.empty()) return;
  std::fill(FCandidate.begin(), FCandidate.end(), 0);
  const char* p = v.c_str();
  while (*p == ' ') ++p;  // numbers are written right-aligned
  ReadSym(FCandidate.data(), int(FCandidate.size()), &p, ShownRadix(idx), ShownFloat(idx));
  // OnChange sees the candidate while FValue still holds the old value. Without a handler every
  // value is accepted.
  if (!OnChange || OnChange(FCandidate.data())) {
    std::swap(FCandidate, FValue);
    UpdateNumber();
  }
  // Written back after a refusal too, which returns the cell to the old value at its old width.
  v = ToSym(FValue.data(), FBits, int(v.size()), ShownRadix(idx), ShownSigned(idx), ShownFloat(idx));
}

bool CNumberSystems::DoValueClick(int) {
  if (FBits == 0) return false;
  if (FBits == 1) {
    // A click flips a single bit, working on a copy so that a refusal leaves FValue as it was.
    std::vector<uint8_t> proposed = FValue;
    proposed[0] ^= 1;
    if (!OnChange || OnChange(proposed.data())) {
      FValue = proposed;
      UpdateNumber();
    }
    return false;
  }
  return true;
}

void CNumberSystems::DoProperties() {
  int bits = FBits;
  // The dialog edits copies of the size and attributes, so leaving it without acceptance changes
  // neither.
  std::vector<uint32_t> attributes = FAttributes;
  const size_t n = std::min(FRadices.size(), attributes.size());
  if (!NumSystemsPropertiesExecute(bits, FRadices.data(), attributes.data(), int(n), ChangeBits)) return;
  FSystems = SetDecNumbersAttr(FRadices.data(), attributes.data(), int(n));
  // Parsed back from the text just built, so that FSystems and the two arrays agree.
  GetDecNumbersAttr(FSystems.c_str(), FRadices, FAttributes);
  SetBits(bits);
  // SetBits returns early when the size is unchanged, so changed systems need this call of their
  // own.
  ApplyVisible();
}

// ---- CNumSystems ----

CNumSystems::CNumSystems(QWidget* owner) : CFlatValues(owner), FNum(Model()) {
  CValuesModel& m = Model();
  m.OnKeyPress = [this](int idx, int pos, char& key) { FNum.DoKeyPress(idx, pos, key); };
  m.OnValueClick = [this](int idx) { return FNum.DoValueClick(idx); };
  m.OnValueUpdate = [this](int idx, std::string& v) { FNum.DoValueUpdate(idx, v); };
  // The text cursor appears for the sizes where DoValueClick returns true; a single bit is toggled
  // instead.
  OnValueMouseEnter = [this](CFlatValues*, int) {
    if (FNum.Bits() > 1)
      setCursor(Qt::IBeamCursor);
    else
      unsetCursor();
  };
  OnValueMouseExit = [this](CFlatValues*, int) { unsetCursor(); };
  FNum.Beep = [] { QApplication::beep(); };
  FPopup = PopupM(this, true);
  // Without a caption of its own: the language file gives it.
  QAction* properties = MenuI([this] { FNum.DoProperties(); }, QString(), QString(), this);
  properties->setObjectName("PropertiesMI");
  *FPopup << properties;
  SetPopupEnabled(true);
  core::RegisterTexts(this, "CNumSystems");
}

CNumSystems::~CNumSystems() { core::UnRegisterTexts(this); }

void CNumSystems::SetPopupEnabled(bool on) {
  // The flag is kept: the menu opens on a right click exactly while it is set.
  FPopupEnabled = on;
  setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu);
  // Drops every connection of this signal, including the one PopupM made, so that one right click
  // does not open the menu twice.
  disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
  if (on)
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FPopup->popup(mapToGlobal(p)); });
}

}  // namespace controls
