// "Terminal": the far end of a processor's serial port at register level. Bytes the
// program writes into SBUF go to an output file (or are compared with an expected
// file) and to the screen; bytes for the program come from an input file or from keys
// typed into the view. "TI" and "RI" are the handshake bits, "Equ" shows the result of
// the comparison (1 while every compared byte matched).
//
// The screen lives here, so a view only draws what the device holds and never repeats
// a byte. TypeKey changes state the simulation reads: the view calls it only with the
// simulation paused (the view host wraps a view's input events in the engine's pause).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/stdstream.h"
#include "devices/standard/framework.h"

namespace bp {

// The text the terminal shows: the last lines of the output, and the line that takes the
// next character. CR changes nothing, LF moves to the next line. Lines are numbered from
// the power-on (First is the number of Lines[0]); older lines are dropped once more than
// MaxLines are kept, and a line that reaches MaxWidth characters goes on in the next one,
// so the screen and the cost of showing a change stay bounded however long a program runs.
// Every change is stamped with a new Version, so a view copies only the lines changed
// since the version it shows.
struct CTerminalScreen {
  static constexpr std::size_t MaxLines = 2000;
  static constexpr std::size_t MaxWidth = 1024;
  std::deque<std::string> Lines;
  std::deque<std::uint64_t> Stamps;  // the version of each line's last change
  std::uint64_t First = 0;
  std::uint64_t Current = 0;
  std::uint64_t Version = 0;
  std::uint64_t Clears = 0;  // counts Clear: a view that saw fewer starts again
  void Clear();
  void Put(std::uint8_t c);
};

// What changed on the screen since a view's version: the lines from From on (the screen's
// tail), with the screen's numbering, its current line and its version.
struct CTerminalChanges {
  std::uint64_t Clears = 0, Version = 0, First = 0, Current = 0, From = 0;
  std::vector<std::string> Lines;
};

class CTerminal final : public CDeviceBase {
 public:
  explicit CTerminal(const char* name);
  ~CTerminal() override;

  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerViews(iid, data); }
  HRESULT GetConfig() override;
  // Refuses (with an error message, keeping the current settings) a text of fewer than
  // seven lines or with a flag line that is not an integer.
  HRESULT SetConfig(const char* text) override;
  HRESULT PowerOn() override;
  HRESULT Properties() override;
  HRESULT CreateView(const char* type, HWND parent, win::CDeviceViewData** view) override;

  struct CSettings {
    bool ReceiveMode = true, TransmitMode = true;  // true: "0 -> 1"
    std::string InputFile;
    bool InputText = false;
    std::string OutputFile;
    bool OutputText = false;
    bool Compare = false;
    bool operator==(const CSettings&) const = default;
  };
  const CSettings& Settings() const { return FSettings; }
  // As an accepted property dialog does: takes the settings and reopens the files.
  void SetSettings(const CSettings& settings);

  // A key typed into the view: Enter gives 10, printable characters themselves, other
  // keys nothing. True when the key became input for the program. The terminal holds one
  // byte for the program, as a serial line does: a key typed before the program read the
  // previous one takes its place.
  bool TypeKey(int key);
  // The comparison result since the files were last opened.
  bool Equal() const { return FEqual; }
  // A copy of the screen (the view's content), safe while the simulation runs.
  CTerminalScreen Screen() const;
  // The lines changed since a view saw the screen at (clears, version); safe while the
  // simulation runs. The changes go into a record the view keeps, to reuse its storage.
  void ScreenChanges(std::uint64_t clears, std::uint64_t version, CTerminalChanges& changes) const;

  class CSBuf final : public CRegisterImp {
   public:
    CSBuf(CTerminal& owner, dev::CResourceData* next);
    void BeforeRead(unsigned, unsigned) override { FOwner.HandToProgram(); }
    void AfterWrite(unsigned, unsigned) override { FOwner.TakeFromProgram(); }

   private:
    CTerminal& FOwner;
  };

  dev::CResourceData *SBUF, *TI, *RI, *Equ;

 private:
  void Reopen();
  void HandToProgram();
  void TakeFromProgram();
  // The next input byte (text mode reads CR LF as LF); -1 at the end or without input.
  int NextInput();
  void SetPending(int byte);
  void SetEqual(bool equal);
  std::uint8_t Ready() const { return FSettings.TransmitMode ? 1 : 0; }
  std::uint8_t Taken() const { return FSettings.ReceiveMode ? 1 : 0; }

  CSettings FSettings;
  core::CStdStream FInput, FOutput;
  bool FEqual = true;
  int FPending = -1;  // the byte the next read of SBUF hands out; -1: none
  mutable std::mutex FScreenLock;
  CTerminalScreen FScreen;
};

}  // namespace bp
