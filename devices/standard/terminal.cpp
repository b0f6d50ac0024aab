/*
 * Emulates a serial terminal behind one data register: access to SBUF triggers hooks that move
 * bytes between the program, the files and the screen. A write goes through TakeFromProgram to the
 * output or comparison file and then to the screen, while a read goes through HandToProgram, which
 * delivers one byte fetched ahead of time. The levels of RI and TI decide whether a transfer
 * happens at all. SetConfig only stores settings; PowerOn or SetSettings opens the files.
 * FScreenLock guards the screen alone, so the remaining state relies on its callers for exclusion.
 */
#include "devices/standard/terminal.h"

#include <algorithm>

#include "core/paths.h"
#include "devices/standard/views/deviceviews.h"

using core::BeginRelativeOperation;
using core::CBaseDir;
using core::CorrectFilePath;
using core::EndRelativeOperation;
using core::ExpandFileName;

namespace bp {

// Version keeps counting up instead of restarting, and Clears tells a view that its line numbers
// no longer apply.
void CTerminalScreen::Clear() {
  Lines.clear();
  Stamps.clear();
  First = Current = 0;
  ++Version;
  ++Clears;
}

void CTerminalScreen::Put(std::uint8_t c) {
  if (c == 13) return;
  ++Version;
  // LF only advances Current; the row itself is made when a character arrives, so Current may lie
  // beyond the last stored line.
  if (c == 10) {
    ++Current;
    return;
  }
  // The 1025th character of a line starts the next one. The first test is needed because the
  // current row may not exist yet.
  if (Current < First + Lines.size() && Lines[std::size_t(Current - First)].size() >= MaxWidth) ++Current;
  // Lines that would scroll out at once are never made.
  if (Current - First >= MaxLines) {
    // With First 0 and Current 2000, first becomes 1 and one line is dropped. After a long run of
    // LFs first may pass all stored lines, hence the limit on drop.
    const std::uint64_t first = Current - MaxLines + 1;
    const std::size_t drop = std::size_t(std::min<std::uint64_t>(first - First, Lines.size()));
    Lines.erase(Lines.begin(), Lines.begin() + std::ptrdiff_t(drop));
    Stamps.erase(Stamps.begin(), Stamps.begin() + std::ptrdiff_t(drop));
    First = first;
  }
  // Fills the gap left by bare LFs with empty lines. Lines and Stamps must grow and shrink
  // together, since both are indexed by row.
  while (First + Lines.size() <= Current) {
    Lines.emplace_back();
    Stamps.push_back(Version);
  }
  const std::size_t row = std::size_t(Current - First);
  Lines[row] += static_cast<char>(c);
  Stamps[row] = Version;
}

CTerminal::CSBuf::CSBuf(CTerminal& owner, dev::CResourceData* next)
    : CRegisterImp(OwnFlags, "SBUF", 8, next), FOwner(owner) {
  EnableBeforeRead();
  EnableAfterWrite();
}

CTerminal::CTerminal(const char* name) : CDeviceBase(name) {
  Data.Type = "Terminal";
  // Each record receives the previously made one as its successor, giving the chain SBUF, TI, RI,
  // Equ. The bit list enters that same chain at TI, so the order of creation matters.
  Equ = &(new CBitImp(OwnFlags, "Equ", nullptr))->Data;
  RI = &(new CBitImp(OwnFlags, "RI", Equ))->Data;
  TI = &(new CBitImp(OwnFlags, "TI", RI))->Data;
  SBUF = &(new CSBuf(*this, TI))->Data;
  Data.Pins = Data.Memories = Data.Registers = SBUF;
  Data.Flags = Data.Bits = TI;
  *static_cast<std::uint8_t*>(Equ->ReadValue) = 1;
  OfferViews();
  PublishProperties();
}

CTerminal::~CTerminal() {
  FOutput.Close();
  FInput.Close();
}

HRESULT CTerminal::GetConfig() {
  static std::string buffer;  // shared by every terminal
  const CSettings& s = FSettings;
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  return PublishConfig(buffer, JoinLines({flag(s.ReceiveMode), flag(s.TransmitMode), s.InputFile, flag(s.InputText),
                                          s.OutputFile, flag(s.OutputText), flag(s.Compare)}));
}

HRESULT CTerminal::SetConfig(const char* text) {
  if (text == nullptr) {
    FSettings = CSettings{};
    return S_OK;
  }
  const std::vector<std::string> lines = SplitLines(text);
  // Indexed by line number, so entries 2 and 4, the file names, stay unused. All flags are parsed
  // before any setting is assigned.
  std::int32_t f[7] = {};
  bool ok = lines.size() >= 7;
  for (int i : {0, 1, 3, 5, 6})
    if (ok && !ReadIntLine(lines[i], f[i])) ok = false;
  if (!ok) {
    Error(
        "Settings of the terminal are not valid: seven lines expected, the receive and transmit modes, "
        "the input file, its text flag, the output file, its text flag and the compare flag");
    return E_FAIL;
  }
  FSettings.ReceiveMode = f[0] != 0;
  FSettings.TransmitMode = f[1] != 0;
  FSettings.InputFile = lines[2];
  FSettings.InputText = f[3] != 0;
  FSettings.OutputFile = lines[4];
  FSettings.OutputText = f[5] != 0;
  FSettings.Compare = f[6] != 0;
  return S_OK;
}

void CTerminal::SetSettings(const CSettings& settings) {
  FSettings = settings;
  Reopen();
}

// TI starts at the taken level, so a write to SBUF is ignored until the program has changed TI.
HRESULT CTerminal::PowerOn() {
  // No byte is ready until the input gives one.
  *static_cast<std::uint8_t*>(RI->ReadValue) = Ready() ^ 1;
  *static_cast<std::uint8_t*>(TI->ReadValue) = Taken();
  // Must precede Reopen, which may fetch the first input byte and raise RI; resetting afterwards
  // would discard that byte.
  FPending = -1;
  Reopen();
  {
    std::lock_guard<std::mutex> lock(FScreenLock);
    FScreen.Clear();
  }
  NeedUpdate(1);
  return S_OK;
}

// Closing first lets a file just written be opened again as input. Compare mode opens the output
// name for reading, because "wb" would empty the expected file.
void CTerminal::Reopen() {
  FOutput.Close();
  FInput.Close();
  BeginRelativeOperation(CBaseDir::bdStartPath);
  if (!FSettings.InputFile.empty()) FInput.Open(ExpandFileName(CorrectFilePath(FSettings.InputFile)), "rb");
  if (!FSettings.OutputFile.empty())
    FOutput.Open(ExpandFileName(CorrectFilePath(FSettings.OutputFile)), FSettings.Compare ? "rb" : "wb");
  EndRelativeOperation();
  SetEqual(true);
  // Reads one byte ahead so that RI can announce it before the program touches SBUF.
  const int c = NextInput();
  if (c >= 0) SetPending(c);
}

int CTerminal::NextInput() {
  if (!FInput) return -1;
  int c = FInput.GetByte();
  if (c == 13 && FSettings.InputText) {
    const int next = FInput.GetByte();
    if (next == 10) return 10;
    // A CR without LF is returned as 13, and the byte after it is put back for the next call.
    if (next != EOF) std::ungetc(next, FInput.Handle());
  }
  return c == EOF ? -1 : c;
}

void CTerminal::SetPending(int byte) {
  // Stored before RI is announced, so a read made in response already finds the byte.
  FPending = byte;
  auto* ri = static_cast<std::uint8_t*>(RI->ReadValue);
  *ri = Ready();
  NotifyWrite(ri, 1);
}

void CTerminal::SetEqual(bool equal) {
  FEqual = equal;
  auto* e = static_cast<std::uint8_t*>(Equ->ReadValue);
  // Tests the bit rather than FEqual, so listeners hear only real changes of Equ.
  if (*e == (equal ? 1 : 0)) return;
  *e = equal ? 1 : 0;
  NotifyWrite(e, 1);
}

void CTerminal::HandToProgram() {
  auto* ri = static_cast<std::uint8_t*>(RI->ReadValue);
  // Announced before the level is tested, so a change a listener makes to RI still counts.
  NotifyRead(ri, 1);
  if (*ri != Ready() || FPending < 0) return;
  *static_cast<std::uint8_t*>(SBUF->ReadValue) = static_cast<std::uint8_t>(FPending);
  // At the end of the input the last byte stays pending and RI keeps its level, as a
  // serial port's flag does until the program clears it: a program that reads SBUF again
  // without clearing RI gets the same byte again.
  const int c = NextInput();
  // With input "abc", handing out 'a' makes 'b' pending and sets RI to the ready level again.
  if (c >= 0) SetPending(c);
}

// With ReceiveMode true, a byte is accepted only while TI is 0, and TI becomes 1 once it has been
// handled.
void CTerminal::TakeFromProgram() {
  auto* ti = static_cast<std::uint8_t*>(TI->ReadValue);
  NotifyRead(ti, 1);
  if (*ti == Taken()) return;  // the previous byte is not acknowledged yet
  const std::uint8_t c = *static_cast<std::uint8_t*>(SBUF->ReadValue);
  if (FOutput.IsOpen() && !(c == 13 && FSettings.OutputText)) {
    if (FSettings.Compare) {
      // After a mismatch the expected file is not read further, and the result holds until Reopen.
      if (FEqual) {
        int expected = FOutput.GetByte();
        if (expected == 13 && FSettings.OutputText) {
          const int next = FOutput.GetByte();
          if (next == 10)
            expected = 10;
          else if (next != EOF)
            std::ungetc(next, FOutput.Handle());
        }
        // At the end of the file expected is EOF, which equals no byte value, so surplus output
        // counts as a mismatch.
        SetEqual(expected == c);
      }
    } else if (c == 10 && FSettings.OutputText) {
      FOutput.PutByte(13);
      FOutput.PutByte(10);
    } else {
      FOutput.PutByte(c);
    }
  }
  {
    // The lock covers just the screen update and is released before any notification goes out.
    std::lock_guard<std::mutex> lock(FScreenLock);
    FScreen.Put(c);
  }
  NeedUpdate(1);
  *ti = Taken();
  NotifyWrite(ti, 1);
}

bool CTerminal::TypeKey(int key) {
  int byte = -1;
  if (key == 13)
    byte = 10;
  else if (key >= 32 && key <= 126)
    byte = key;
  if (byte < 0) return false;
  SetPending(byte);
  return true;
}

CTerminalScreen CTerminal::Screen() const {
  std::lock_guard<std::mutex> lock(FScreenLock);
  return FScreen;
}

void CTerminal::ScreenChanges(std::uint64_t clears, std::uint64_t version, CTerminalChanges& changes) const {
  std::lock_guard<std::mutex> lock(FScreenLock);
  const CTerminalScreen& s = FScreen;
  changes.Clears = s.Clears;
  changes.Version = s.Version;
  changes.First = s.First;
  changes.Current = s.Current;
  // Changes only ever touch the current line and the ones after it, so the changed lines
  // are a tail of the screen.
  std::size_t row = s.Lines.size();
  // A different clear count makes every stored line count as changed, whatever its stamp.
  if (clears != s.Clears)
    row = 0;
  else
    while (row > 0 && s.Stamps[row - 1] > version) --row;
  changes.From = s.First + row;
  changes.Lines.resize(s.Lines.size() - row);
  for (std::size_t i = 0; row + i < s.Lines.size(); ++i) changes.Lines[i] = s.Lines[row + i];
}

HRESULT CTerminal::Properties() {
  TerminalProperties(*this);
  return S_OK;
}

HRESULT CTerminal::CreateView(const char* type, HWND parent, win::CDeviceViewData** view) {
  return CreateTerminalView(*this, type, parent, view);
}

}  // namespace bp
