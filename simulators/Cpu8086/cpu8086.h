// The Cpu8086 processor: a reduced 8086 with one flat 64 KB memory (no segment
// registers), a 64 KB port space, no interrupts and no string instructions, one cycle per
// instruction, and INT 21h served by DOS-style file and console services. Built on the
// simulator framework with the options of the older plug-in revision: no pins, a
// parameter chain (the I/O folder), notifications at each operand access instead of a
// changed-word queue.
//
// Every processor keeps its own state, open files and console: two processors of one
// desktop never touch each other's.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "plugin/plugin.h"
#include "simulators/Cpu8086/console.h"
#include "simulators/Cpu8086/core8086.h"
#include "simulators/framework/framework.h"

namespace cpu8086 {

// The start folder the host gave the factory: an empty I/O folder means this folder.
void SetStartFolder(const char* path);
std::string StartFolder();

// The file a DOS program names, inside folder (an empty folder: the start folder, or the
// current folder when none is known). Backslashes separate folders as slashes do. Empty
// when the name would lead outside the folder (through "..", an absolute name or a
// symbolic link) or the folder does not exist.
std::string ResolveDosName(const std::string& folder, const std::string& name);
// The I/O folder as ResolveDosName takes it, made canonical; empty when it does not exist.
std::string DosFolder(const std::string& folder);

// The plug-in's description for the framework's factory.
extern const sim::ProcessorInfo Info;

class CProcessor final : public sim::CProcessorImp {
 public:
  static constexpr const char* TypeName = "Cpu8086";
  using Reg = cpu8086::Reg;

  explicit CProcessor(const char* name);

  // Sets the stop flag and lets a read of a console line give up.
  HRESULT Stop() override;

  // Direct access for tests and the benchmark.
  std::uint8_t* Memory() { return S.Mem; }
  std::uint8_t* Ports() { return S.Ports; }
  std::uint16_t& Register(Reg r) { return S.R[r]; }
  // Gives the processor its console (before the program first uses it).
  void SetConsole(std::unique_ptr<ConsoleProvider> console);
  // The I/O folder as the host wrote it into the parameter.
  const char* Folder() const { return FolderParam->Path(); }
  // Handle slot n (0-15) holds an open stream.
  bool HandleOpen(unsigned n) const;

 private:
  ~CProcessor() override;

  // PowerOn: IP, SP, Flags and the counters; the console and the files are closed.
  void ResetCore() override;
  // Trace, Run and Execute: the console goes on, then the framework's run loop.
  void RunCore() override;
  // The framework's host binding with the DOS services of this processor: the core's Env.
  struct DosHost : Host {
    bool Int(unsigned number) { return static_cast<CProcessor*>(P)->DosService(number); }
  };
  // The core runs over the framework's loop (contract.h) through its counting host.
  static_assert(sim::RunnableModel<Core<DosHost>, State, DosHost>);
  bool DosService(unsigned number);

  void Text(unsigned kind, const char* text) {
    if (dev::ISendText* sink = Data.SendText) sink->SendText(kind, text);
  }
  // DOS services.
  ConsoleProvider& Console();
  bool OpenConsole();
  void CloseConsole();
  void CloseAllFiles();
  void CloseConsoleAndFiles();
  int OpenDosFile(unsigned mode);
  bool ReadName(std::string& name) const;
  void SetCarry(bool on) { S.R[FL] = static_cast<std::uint16_t>(on ? (S.R[FL] | 1) : (S.R[FL] & ~1u)); }

  State S{};
  DosHost Env{{this}};
  sim::CFolderImp* FolderParam = nullptr;

  std::unique_ptr<ConsoleProvider> ConsoleOwner;
  std::atomic<ConsoleProvider*> ConsolePtr{nullptr};
  bool ConsoleIsOpen = false;
  std::FILE* Files[16] = {};
};

}  // namespace cpu8086
