// The source-level side of one processor host: loads the program (include list, code,
// debug information, power-on, timing and memory statistics), performs every checked
// write of program code into the processor's memories, sets the start values of pointer
// registers, runs the change protocol of the debug information around the processor
// breakpoints of the source breakpoints, keeps the current scope, holds the debug options
// and owns the source breakpoints with their processor breakpoints.
//
// Main thread only, while the simulation worker is stopped or paused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/keywords.h"
#include "debugger/debugloader.h"
#include "debugger/engine.h"
#include "debugger/runservices.h"
#include "plugin/plugin.h"

class CProcessor;

// Change kinds sent to the break listeners.
enum CChangeBreakAction : int { cbChanged = 2, cbExtraAdded = 3, cbExtraRemoved = 4 };

class CTracer {
 public:
  using CDebugHandler = std::function<void(CTracer&)>;
  using CAreaHandler = std::function<void(CTracer&, const dbg::CAreaInfo*)>;
  using CBreakHandler = std::function<void(CTracer&, dbg::CLineInfo**, int kind)>;
  using CSwitchHandler = std::function<void(CTracer&)>;

  explicit CTracer(core::CAppContext& app) : FApp(app) {}
  CTracer(const CTracer&) = delete;
  CTracer& operator=(const CTracer&) = delete;

  void Bind(CProcessor* processor, IRunMessages* messages, IRunProject* project, CDebugLoader* loader);
  void SetProject(IRunProject* project) { FProject = project; }
  CProcessor* GetProcessor() const { return FProcessor; }
  CDebugLoader* GetLoader() const { return FLoader; }
  IRunProject* GetProject() const { return FProject; }

  // ---- loading and memory writes
  bool LoadProgram(const std::string& file, bool refreshViews);
  bool WriteMemoryWords(const std::string& memory, std::uint32_t number, std::uint32_t address,
                        const std::uint8_t* bytes, std::uint32_t count);
  bool WriteMemoryBytes(const std::string& memory, std::uint32_t number, std::uint32_t address,
                        const std::uint8_t* bytes, std::uint32_t count);
  bool SetPointer(const std::string& memory, std::uint32_t number, std::uint32_t value);
  bool GetProgramLoaded() const { return FProgramLoaded; }
  void SetProgramLoaded(bool value) { FProgramLoaded = value; }

  // ---- listeners (newest first)
  void AddToDebugList(const void* owner, CDebugHandler before, CDebugHandler after);
  void RemoveFromDebugList(const void* owner);
  void AddToAreaList(const void* owner, CAreaHandler handler);
  void RemoveFromAreaList(const void* owner);
  void AddToBreakList(const void* owner, CBreakHandler handler);
  void RemoveFromBreakList(const void* owner);
  void AddToSwitchList(const void* owner, CSwitchHandler handler);
  void RemoveFromSwitchList(const void* owner);
  void BeforeDebugInfoChanged();
  void AfterDebugInfoChanged();
  void SetCurrentAreaInfo(const dbg::CAreaInfo* area);
  const dbg::CAreaInfo* GetCurrentAreaInfo() const { return FCurrentArea; }
  void IPChanged(dev::CResourceData* ip);

  // ---- lines
  dbg::CLineInfo* GetCurrentLineInfo();
  dbg::CLineInfo* GetExactCurrentLineInfo();
  dbg::CAreaInfo* GetGlobalAreaInfo() const { return FLoader ? FLoader->GetGlobalArea() : nullptr; }
  CSourceLineInfo* GetLineInfo(const std::string& file, dev::CResourceData** codeMemory);
  void OpenCurrentFile();
  bool GetSourceMode();
  bool IsTraceIntoLib();
  void SwitchBreakpoint();
  bool GetDevicesReady() const { return false; }

  // ---- options and settings lines
  bool SkipStartUp = false;
  bool TraceIntoLib = false;
  bool LineInfo = false;
  void GetProps(core::CStrings& lines);
  void SetProps(const core::CStrings* lines, int& index);

  // ---- source breakpoints (sourcebreaks.cpp)
  void SwitchSourceBreak(dbg::CLineInfo** line);
  void MoveSourceLine(dbg::CLineInfo** line, std::uint32_t newLine);
  dbg::CLineInfo** AddLineInfo(CSourceLineInfo* file, std::uint32_t line);
  dbg::CLineInfo** GetExtraLineInfo(const std::string& file, std::uint32_t line);
  bool SetSourceBreak(dbg::CLineInfo** line);
  void SetSourceBreaks();
  bool ReSetSourceBreak(dbg::CLineInfo** line, bool notify);
  void ReSetSourceBreaks(bool free);
  bool ReSetBreakpoints(dbg::CLineInfo** line);
  void FreeBreakInfo(dbg::CLineInfo** line);
  void NotifyChangeSourceBreak(dbg::CLineInfo** line, int kind);
  int BreakInfoToSourceBreak(const dbg::CBreakInfo* info, std::string& condition, int& passCount, int& action,
                             std::string& actionText);
  void SourceBreakToBreakInfo(dbg::CBreakInfo* info, const dbg::CAreaInfo* area, const std::string& condition,
                              int passCount, int action, const std::string& actionText, int state, bool userEdit);
  // Sets or replaces the break infos of a line from rows (the list dialogs' result).
  void ApplyBreakRows(dbg::CLineInfo** line, const std::vector<CLineBreakEdit>& rows, bool notify);
  // Applies the result of the list of all breakpoints: lines whose rows are unchanged stay,
  // changed lines are rebuilt, lines that lost all rows lose their breaks; then the
  // project opens the chosen row's file at its line (goTo may be null).
  void ProcessBreakEdit(std::vector<CLineBreakEdit> oldRows, std::vector<CLineBreakEdit> newRows,
                        const CLineBreakEdit* goTo);

 private:
  dbg::CValueInfo* ValueByName(const std::string& name, const dbg::CAreaInfo* area, int& state, std::uint8_t*& data,
                               std::uint32_t& size, const void* bytes, std::uint32_t count);
  dbg::CValueInfo* ValueOfResource(const std::string& resource, const std::string& type, int from, int fromBit, int to,
                                   int toBit, int& state, std::uint8_t*& data, std::uint32_t& size, const void* bytes,
                                   std::uint32_t count);
  bool ParseCompare(const std::string& text, const dbg::CAreaInfo* area, int& state, dbg::CValueInfo*& value,
                    std::uint8_t*& data, std::uint32_t& size, core::CCompareType& compare, bool& isSigned);
  void AddMessage(const std::string& text);
  std::string Msg(EDebuggerMessage line) const;

  template <class H>
  struct CListener {
    const void* Owner;
    H Handler;
    CDebugHandler Before;
    std::uint64_t Serial;  // of its registration: a listener removed and added again is another
  };
  // Calls every listener of the list as it stands when the notice begins, except one removed
  // by an earlier call meanwhile (its owner may be gone). A handler may remove itself or
  // others, or add listeners (those wait for the next notice): each call runs on a copy of
  // the listener, and the next is looked up again by its registration.
  template <class L, class Call>
  static void NotifyListeners(const std::vector<L>& list, Call&& call) {
    std::vector<std::uint64_t> serials;
    serials.reserve(list.size());
    for (const L& l : list) serials.push_back(l.Serial);
    for (const std::uint64_t serial : serials) {
      const auto i = std::find_if(list.begin(), list.end(), [&](const L& l) { return l.Serial == serial; });
      if (i != list.end()) call(L(*i));
    }
  }
  std::uint64_t FListenerSerial = 0;
  std::vector<CListener<CDebugHandler>> FDebugListeners;
  std::vector<CListener<CAreaHandler>> FAreaListeners;
  std::vector<CListener<CBreakHandler>> FBreakListeners;
  std::vector<CListener<CSwitchHandler>> FSwitchListeners;
  bool FNotifyOnFree = true;
  bool FFreeEnabled = true;
  std::vector<std::uint32_t> FStatistics;
  bool FProgramLoaded = false;
  CProcessor* FProcessor = nullptr;
  IRunMessages* FMessages = nullptr;
  core::CAppContext& FApp;
  IRunProject* FProject = nullptr;
  CDebugLoader* FLoader = nullptr;
  const dbg::CAreaInfo* FCurrentArea = nullptr;
};
