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
#include "simulators/Cpu8086/decoder.h"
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
  enum Reg : unsigned { AX, BX, CX, DX, SP, BP, DI, SI, IP, FL, RegCount };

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
  // The core as the run loop drives it: one cycle per instruction; an instruction that
  // ends the run puts IP back and is not counted.
  struct Runner {
    CProcessor& P;
    bool Step() {
      const std::uint16_t start = P.S.R[IP];
      P.Kind = cpu::KindPlain;
      P.Cycles = 0;
      if (!P.Step()) [[unlikely]] {
        P.S.R[IP] = start;
        return false;
      }
      P.Cycles = 1;
      return true;
    }
    void AfterInstruction() {}
    unsigned LastKind() const { return P.Kind; }
    unsigned LastCycles() const { return P.Cycles; }
  };
  // Executes the instruction at IP; false when it ends the run (IP is then put back).
  bool Step();
  bool DosService(unsigned number);

  std::uint8_t* Reg8(unsigned n) { return reinterpret_cast<std::uint8_t*>(&S.R[Map16[n & 3]]) + (n >> 2); }
  std::uint8_t* Reg16(unsigned n) { return reinterpret_cast<std::uint8_t*>(&S.R[Map16[n & 7]]); }
  std::uint8_t* RegPtr(unsigned n, bool wide) { return wide ? Reg16(n) : Reg8(n); }
  std::uint32_t Load(const std::uint8_t* p, bool wide) const {
    if (!wide) return *p;
    if (p == &S.Mem[0xFFFF]) return S.Mem[0xFFFF] | (S.Mem[0] << 8);  // a word at FFFFh wraps
    return p[0] | (p[1] << 8);
  }
  void Store(std::uint8_t* p, std::uint32_t v, bool wide) {
    p[0] = static_cast<std::uint8_t>(v);
    if (wide) (p == &S.Mem[0xFFFF] ? S.Mem[0] : p[1]) = static_cast<std::uint8_t>(v >> 8);
  }
  unsigned SizeOf(const std::uint8_t* p, bool wide) const { return wide && p != &S.Mem[0xFFFF] ? 2 : 1; }
  void Text(unsigned kind, const char* text) {
    if (dev::ISendText* sink = Data.SendText) sink->SendText(kind, text);
  }
  void Push(std::uint16_t v) {
    S.R[SP] = static_cast<std::uint16_t>(S.R[SP] - 2);
    Store(&S.Mem[S.R[SP]], v, true);
  }
  std::uint16_t Pop() {
    const auto v = static_cast<std::uint16_t>(Load(&S.Mem[S.R[SP]], true));
    S.R[SP] = static_cast<std::uint16_t>(S.R[SP] + 2);
    return v;
  }
  void Normalise() { S.R[FL] = static_cast<std::uint16_t>((S.R[FL] & ~0x28u) | 0x02u); }

  // DOS services.
  ConsoleProvider& Console();
  bool OpenConsole();
  void CloseConsole();
  void CloseAllFiles();
  void CloseConsoleAndFiles();
  int OpenDosFile(unsigned mode);
  bool ReadName(std::string& name) const;
  void SetCarry(bool on) { S.R[FL] = static_cast<std::uint16_t>(on ? (S.R[FL] | 1) : (S.R[FL] & ~1u)); }

  static constexpr unsigned Map16[8] = {AX, CX, DX, BX, SP, BP, SI, DI};

  struct State {
    std::uint8_t Mem[65536];
    std::uint16_t R[RegCount];
    std::uint8_t Ports[65536];
  };
  State S{};
  sim::CFolderImp* FolderParam = nullptr;

  std::unique_ptr<ConsoleProvider> ConsoleOwner;
  std::atomic<ConsoleProvider*> ConsolePtr{nullptr};
  bool ConsoleIsOpen = false;
  std::FILE* Files[16] = {};
};

}  // namespace cpu8086
