/*
 * Builds from a list of button lines a chain of host resources and one CButtonState per button, in
 * the same order. A press or release goes through SetButton, which sets the button's bit, the scan
 * code and Key; a falling Clk goes through Shift, which moves the stages and sets Key again. Both
 * compute Key from Pressed and Stage and must keep the same rule.
 */
#include "devices/standard/keyboard.h"

#include "core/textforms.h"
#include "devices/standard/views/deviceviews.h"

using core::FunctionToString;

namespace bp {

CKeyboard::CClk::CClk(CKeyboard& owner, dev::CResourceData* next) : CBitImp(OwnFlags, "Clk", next), FOwner(owner) {
  EnableAfterWrite();
}

void CKeyboard::CClk::AfterWrite(unsigned, unsigned) {
  const std::uint8_t v = *WriteBytes();
  // Only a change of level counts, so writing 0 twice shifts once.
  if (v == LastLevel) return;
  LastLevel = v;
  if (v == 0) FOwner.Shift();
}

CKeyboard::CKeyboard(const char* name) : CDeviceBase(name) {
  Data.Type = "Keyboard";
  OfferViews();
  PublishProperties();
}

HRESULT CKeyboard::GetConfig() {
  static std::string buffer;  // shared by every keyboard
  return PublishConfig(buffer, JoinLines(FList));
}

// The line is cut at its first "(" and must hold exactly one comma followed by a space: Esc(27, 0)
// gives Esc, 27 and 0, while Esc(27,0) is refused. On failure name is untouched, but press may
// already be overwritten.
bool CKeyboard::ParseButton(const std::string& line, std::string& name, std::int32_t& press, std::int32_t& release) {
  const std::size_t open = line.find('(');
  if (open == std::string::npos || line.back() != ')') return false;
  const std::string inner = line.substr(open + 1, line.size() - open - 2);
  const std::size_t comma = inner.find(", ");
  if (comma == std::string::npos || inner.find(", ", comma + 2) != std::string::npos) return false;
  if (!ReadIntLine(inner.substr(0, comma), press) || !ReadIntLine(inner.substr(comma + 2), release)) return false;
  name = line.substr(0, open);
  return true;
}

std::string CKeyboard::ButtonLine(const std::string& name, const std::string& press, const std::string& release) {
  return FunctionToString(name, {press, release});
}

HRESULT CKeyboard::SetConfig(const char* text) {
  std::vector<std::string> lines = SplitLines(text);
  // Every line is checked before FList changes, so one bad line leaves the current buttons in
  // place.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    std::int32_t press, release;
    if (!ParseButton(lines[i], name, press, release)) {
      Error("Settings line " + std::to_string(i + 1) + " \"" + lines[i] +
            "\" is not a button: a name followed by (press code, release code)");
      if (Clk == nullptr) Rebuild();  // a new device still gets its fixed resources
      return E_FAIL;
    }
  }
  FList = std::move(lines);
  Rebuild();
  return S_OK;
}

bool CKeyboard::SetButtons(std::vector<std::string> lines) {
  std::string name;
  std::int32_t a, b;
  for (const std::string& l : lines)
    if (!ParseButton(l, name, a, b)) return false;
  FList = std::move(lines);
  Rebuild();
  return true;
}

void CKeyboard::Rebuild() {
  FreeResources();
  FStates.assign(FList.size(), CButtonState{});
  Data.Bits = nullptr;
  // Each new resource goes in front of the chain, so building from last to first leaves the
  // buttons in FList order.
  for (std::size_t i = FList.size(); i-- > 0;) {
    std::string name;
    CButtonState& s = FStates[i];
    if (!ParseButton(FList[i], name, s.Press, s.Release)) name = FList[i];
    Data.Bits = &(new CBitImp(OwnFlags, name.c_str(), Data.Bits))->Data;
  }
  Key = Data.Bits = &(new CBitImp(OwnFlags, "Key", Data.Bits))->Data;
  DIn = Data.Bits = &(new CBitImp(OwnFlags, "DIn", Data.Bits))->Data;
  Clk = new CClk(*this, Data.Bits);
  Data.Flags = Data.Bits = &Clk->Data;
  ScanCode = &(new CRegisterImp(OwnFlags, "Scan code", 32, Data.Bits))->Data;
  // The chain now runs Scan code, Clk, DIn, Key, buttons. ButtonBit relies on the buttons
  // following Key, and FreeResources on Pins being the head.
  Data.Registers = Data.Memories = Data.Pins = ScanCode;
  ResourcesChanged();
}

HRESULT CKeyboard::PowerOn() {
  for (CButtonState& s : FStates) s.Stage = 0;
  if (Key != nullptr) *static_cast<std::uint8_t*>(Key->ReadValue) = 1;
  if (Clk != nullptr) {
    // With the remembered level at 0, Clk must go high before a 0 can shift.
    Clk->LastLevel = 0;
    *Clk->WriteBytes() = 0;
  }
  return S_OK;
}

void CKeyboard::Shift() {
  NotifyRead(DIn->WriteValue, 1);
  std::uint32_t in = *static_cast<std::uint8_t*>(DIn->WriteValue) & 1;
  std::uint8_t key = 1;
  // The variable in carries each old stage to the next button: stages 1, 0, 1 with DIn 0 become 0,
  // 1, 0. Key is then 1 if only the second button is pressed, and 0 if the first is pressed too.
  for (CButtonState& s : FStates) {
    const std::uint32_t old = s.Stage;
    s.Stage = in;
    if (s.Pressed) key &= static_cast<std::uint8_t>(in);
    in = old;
  }
  auto* k = static_cast<std::uint8_t*>(Key->ReadValue);
  *k = key;
  NotifyWrite(k, 1);
}

dev::CResourceData* CKeyboard::ButtonBit(std::size_t index) const {
  // An index past the last button gives null, which SetButton ignores.
  dev::CResourceData* r = Key != nullptr ? Key->Next : nullptr;
  for (; r != nullptr && index > 0; --index) r = r->Next;
  return r;
}

void CKeyboard::SetButton(std::size_t index, dev::CResourceData* bit, bool pressed) {
  if (index >= FStates.size() || bit == nullptr) return;
  CButtonState& s = FStates[index];
  s.Pressed = pressed;
  auto* b = static_cast<std::uint8_t*>(bit->ReadValue);
  *b = pressed ? 1 : 0;
  WriteStorage(ScanCode->ReadValue, 4, static_cast<std::uint32_t>(pressed ? s.Press : s.Release));
  std::uint8_t key = 1;
  for (const CButtonState& x : FStates)
    if (x.Pressed) key &= static_cast<std::uint8_t>(x.Stage);
  auto* k = static_cast<std::uint8_t*>(Key->ReadValue);
  *k = key;
  // All three values are stored before the first notice, so a callback finds them consistent.
  NotifyWrite(b, 1);
  NotifyWrite(ScanCode->ReadValue, 4);
  NotifyWrite(k, 1);
}

void CKeyboard::PressButton(std::size_t index, dev::CResourceData* bit) { SetButton(index, bit, true); }

void CKeyboard::ReleaseButton(std::size_t index, dev::CResourceData* bit) { SetButton(index, bit, false); }

HRESULT CKeyboard::Properties() {
  KeyboardProperties(*this);
  return S_OK;
}

HRESULT CKeyboard::CreateView(const char* type, HWND parent, win::CDeviceViewData** view) {
  return CreateKeyboardView(*this, type, parent, view);
}

}  // namespace bp
