// What the simulation engine (the simulation thread and the processor host) uses of its
// neighbours: the debugger that owns the thread (run status, options, message texts, the
// verify box) and the per-processor companions (tracer, project and debug loader). The
// debugger implements IEngineDebugger; it makes one IProcessorCompanion per processor
// host. Until those exist (and in the tests) doubles stand in for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicehost/services.h"
#include "objfile/esi.h"
#include "plugin/plugin.h"

namespace core {
class CStrings;
}  // namespace core
class CProcessor;
class CMainThreadQueue;
class IRunProject;

namespace dbg {
// The kind of resource a program value lies in.
enum CResourceType : std::uint8_t { rtNone = 0, rtPin = 1, rtMemory = 2, rtRegister = 3, rtFlag = 4, rtBit = 5 };
}  // namespace dbg

// The tracer, project and debug loader of one processor, as its host uses them.
class IProcessorCompanion {
 public:
  // Options of the tracer.
  virtual bool GetTraceIntoLib() = 0;
  virtual bool GetSkipStartUp() = 0;
  virtual bool GetLineInfo() = 0;
  // The line whose code starts exactly at the instruction pointer, or null.
  virtual const dbg::CLineInfo* GetExactCurrentLineInfo() = 0;
  // The file belongs to the processor's project (the project file or one of its sources).
  virtual bool IsInProject(const char* file) = 0;
  // The instruction pointer changed (shown to the views).
  virtual void IPChanged(dev::CResourceData* codeMemory) = 0;
  // Removes the source breakpoint whose line handle the breakpoint table holds.
  virtual bool ReSetBreakpoints(dbg::CLineInfo** line) = 0;
  // Values of the global scope of the loaded program (null / nothing without one).
  virtual dbg::CValueInfo* GetGlobalValue(const std::string& name) = 0;
  virtual void GetGlobalValueNames(core::CStrings& list) = 0;
  // Opens the source of the current execution point / shows it after a stop.
  virtual void OpenCurrent() = 0;
  virtual void ShowCurrent() = 0;
  // Settings lines of the tracer, the project and the loader, in this order.
  virtual void SetProps(const core::CStrings* lines, int& index) = 0;
  virtual void GetProps(core::CStrings& list) = 0;
  // Makes the processor's project and tracer the current ones.
  virtual void Activate() = 0;
  // The processor host is being destroyed: the companion frees itself.
  virtual void Destroy() = 0;
  // The processor's project, for the commands that work on it (null without one).
  virtual IRunProject* GetProject() = 0;

 protected:
  ~IProcessorCompanion() = default;
};

// Message tables of the application object the engine takes texts from.
enum CEngineMessages : int { emDebugger = 0, emApplication = 1 };
// The further tables of run control and the debug loader.
inline constexpr CEngineMessages emDebugLoader = static_cast<CEngineMessages>(2);
inline constexpr CEngineMessages emStatus = static_cast<CEngineMessages>(3);

// The lines of the DebuggerMessages table by name (line 8 is unused).
enum EDebuggerMessage : int {
  dmLoading = 1,
  dmProgramLoaded = 2,
  dmProgramNotLoaded = 3,
  dmNotOnWordBoundary = 4,
  dmNotWholeWords = 5,
  dmOutsideMemory = 6,
  dmPastMemoryEnd = 7,
  dmNoMemory = 9,
  dmNoPointerRegister = 10,
  dmMemoryWords = 11,
  dmNoProgramFile = 12,
  dmNoCodeMemory = 13,
  dmNoInstructionPointer = 14,
  dmLoadingPrograms = 15,
  dmNoWordsToWrite = 16,
  dmCount
};

// The lines of the DebugLoaderMessages table by name: the HEX reader's line errors (1 to 5
// and 10, by the fault found), then the file's own faults.
enum EDebugLoaderMessage : int {
  dlLineTooShort = 1,
  dlNoColon = 2,
  dlBadHexDigit = 3,
  dlLengthMismatch = 4,
  dlChecksum = 5,
  dlCantRead = 6,
  dlLinesRejected = 7,
  dlNotObjectFile = 8,
  dlObjectFileNotFound = 9,
  dlBadExtendedAddress = 10,
  dlCount
};

// The two tables' columns of one language (rows of English and Russian text in debugger.cpp,
// from which the language files' lists are written); the English ones are built in.
std::vector<std::string> DebuggerMessagesIn(bool russian);
std::vector<std::string> DebugLoaderMessagesIn(bool russian);

// The debugger as the simulation thread and the processor hosts use it.
class IEngineDebugger : public IDebugger {
 public:
  // The queue through which the worker reaches the main thread.
  virtual CMainThreadQueue& GetMainQueue() = 0;
  // Status line while a run is in progress / after it.
  virtual void SetRunStatus() = 0;
  virtual void SetReadyStatus() = 0;
  // Options.
  virtual unsigned GetAnimatePass() = 0;
  virtual unsigned GetAnimateDelay() = 0;  // milliseconds
  virtual bool GetOpenSources() = 0;
  virtual bool GetOpenOnlyCurrent() = 0;
  // A text of one of the message tables (empty when the index is unknown).
  virtual std::string GetMessage(CEngineMessages table, int index) = 0;
  // Set while the batch tester runs: boxes are not shown.
  virtual bool GetTesting() = 0;
  // Marks the failed verification of a batch test.
  virtual void SetVerifyFailed() = 0;
  // Shows a warning box (main thread).
  virtual void ShowWarning(const std::string& text) = 0;
  // Makes the tracer, project and loader of a new processor host (may return null).
  virtual IProcessorCompanion* CreateCompanion(CProcessor& processor) = 0;

 protected:
  ~IEngineDebugger() = default;
};
