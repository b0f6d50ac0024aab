// Run control: the component the run and debug commands call. It keeps one tracer per
// processor host (with its debug loader and project), owns the simulation thread, makes
// and loads the programs before the first run, chooses between source-level and
// instruction-level stepping, fills registers with noise on the first start after a load
// and keeps the status text and the animation and priority options.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debugger/debugloader.h"
#include "debugger/devicestree.h"
#include "debugger/engine.h"
#include "debugger/runservices.h"
#include "debugger/taskqueue.h"
#include "debugger/tracer.h"
#include "project/services.h"
#include "project/texts.h"

class CDebugger;

// The tracer, debug loader and project of one processor host; also the processor's face
// for the projects (IProjectHost).
class CProcessorCompanion final : public IProcessorCompanion, public IProjectHost {
 public:
  CProcessorCompanion(CDebugger& debugger, CProcessor& processor);
  ~CProcessorCompanion();

  CTracer Tracer;
  CDebugLoader Loader;
  CProcessor& Processor;
  IRunProject* Project = nullptr;

  // ---- IProcessorCompanion
  bool GetTraceIntoLib() override { return Tracer.TraceIntoLib; }
  bool GetSkipStartUp() override { return Tracer.SkipStartUp; }
  bool GetLineInfo() override { return Tracer.LineInfo; }
  const dbg::CLineInfo* GetExactCurrentLineInfo() override { return Tracer.GetExactCurrentLineInfo(); }
  bool IsInProject(const char* file) override { return file && Project && Project->IsBelong(file); }
  void IPChanged(dev::CResourceData* codeMemory) override { Tracer.IPChanged(codeMemory); }
  bool ReSetBreakpoints(dbg::CLineInfo** line) override { return Tracer.ReSetBreakpoints(line); }
  dbg::CValueInfo* GetGlobalValue(const std::string& name) override {
    return Loader.GetDebugInfo() ? Loader.GetValueInfo(name, Loader.GetGlobalArea()) : nullptr;
  }
  void GetGlobalValueNames(core::CStrings& list) override { Loader.GetValueList(Loader.GetGlobalArea(), list); }
  void OpenCurrent() override {
    if (Project) Project->OpenCurrent();
  }
  void ShowCurrent() override {
    if (Project) Project->ShowCurrent();
  }
  void SetProps(const core::CStrings* lines, int& index) override;
  void GetProps(core::CStrings& list) override;
  void Activate() override;
  void Destroy() override;
  IRunProject* GetProject() override { return Project; }

  // ---- IProjectHost
  std::string GetProcessorName() override;
  std::string GetProcessorType() override;
  bool IsProgramLoaded() override { return Tracer.GetProgramLoaded(); }
  void SetTracerFlag(const std::string& name, bool value) override;
  bool IsCorrectFormat(const std::string& file) override { return Loader.IsCorrectFormat(file); }
  std::string GetRoot(const std::string& file) override { return Loader.GetRoot(file); }
  bool LoadIncludes(const std::string& file) override { return Loader.LoadIncludes(file); }
  void FreeIncludes() override { Loader.FreeIncludes(); }
  bool GetCodeMemory(CCodeMemory& memory) override;
  bool GetIncludeInfo(const std::string& file, core::CTextList& includers) override;
  bool IsRefered(const std::string& file) override { return Loader.IsRefered(file); }
  void MakeSourceList(core::CTextList& list) override;
  void GetDependence(std::vector<CDependenceInfo>& records) override;
  std::string GetPlatformPath(const std::string& type, const std::string& platform) override;
  void GetPlatforms(core::CTextList& list, const std::string& type) override;
  void AddDevices(const std::string& file, const std::string& nick) override;
  std::string GetDesktopFileName() override;

 private:
  CDebugger& FDebugger;
};

class CDebugger final : public IEngineDebugger {
 public:
  CDebugger(core::CAppContext& app, IRunProjects* projects, IRunMessages* messages);
  ~CDebugger();
  CDebugger(const CDebugger&) = delete;
  CDebugger& operator=(const CDebugger&) = delete;

  // Message tables, line 1 first (index 0 unused); filled from the language file.
  std::vector<std::string> StatusName, DebuggerMessages, DebugLoaderMessages, ApplicationMessages;

  // Options (stored with the desktop).
  int AnimateDelay = 0;
  int AnimatePass = 0;
  bool OpenOnlyCurrent = false;
  bool OpenSources = false;
  int GetMainPriority() const { return FMainPriority; }
  int GetExecutePriority() const { return FExecutePriority; }
  void SetMainPriority(int level);
  void SetExecutePriority(int level);
  void UpdatePriority();

  // The shell: the status line, the error and warning boxes, the devices of a platform,
  // the desktop's name. Without them nothing is shown.
  std::function<void(const std::string&)> OnStatus;
  std::function<void(const std::string&)> OnFatal;
  std::function<void(const std::string&)> OnWarning;
  std::function<void(const std::string& file, const std::string& nick)> OnAddDevices;
  // The separate disassembly window is to be shown (a program without a source view to
  // follow it) or hidden.
  std::function<void(bool show)> OnShowDisAsm;
  void ShowDisAsm(bool show) {
    if (OnShowDisAsm) OnShowDisAsm(show);
  }
  std::string DesktopFileName;
  // Batch testing: boxes are not shown; a failed verification is counted.
  bool Testing = false;
  int VerifyFailed = 0;

  void SetDevicesManager(CDevicesManager* manager) override { FManager = manager; }
  CDevicesManager* GetDevicesManager() override { return FManager; }
  // Set before the processors are made: their loaders and projects take them then.
  void SetProjects(IRunProjects* projects) { FProjects = projects; }
  void SetMessages(IRunMessages* messages) { FMessages = messages; }
  core::CAppContext& App() const { return FApp; }
  IRunMessages* GetMessages() const { return FMessages; }
  IRunProjects* GetProjects() const { return FProjects; }
  CDevicesTree& Tree() { return *FTree; }

  // ---- status
  const std::string& GetStatus() const { return FStatus; }
  void SetStatus(const std::string& text);
  void SetPredStatus() { SetStatus(FPredStatus); }
  void SetReadyStatus() override { SetStatus(Table(StatusName, CProjectTexts::snReady)); }
  void SetRunStatus() override { SetStatus(Table(StatusName, CProjectTexts::snRunning)); }
  void SetLoadStatus() { SetStatus(Table(StatusName, CProjectTexts::snLoading)); }

  // ---- tracers
  const std::vector<CProcessorCompanion*>& GetCompanions() const { return FCompanions; }
  CTracer* GetCurrentTracer() const { return FCurrent ? &FCurrent->Tracer : nullptr; }
  void Activate(CProcessorCompanion* companion) { FCurrent = companion; }
  void Remove(CProcessorCompanion* companion);

  // ---- queries
  bool GetProcessorsReady() const { return !FCompanions.empty(); }
  bool GetRunning() const { return FTree->GetRunning(); }
  bool GetIsLoaded() override;
  std::uint64_t GetInstructions() const;
  void ResetInstructions();
  void ResetTackts();
  bool WaitForStop() { return FTree->WaitForStop(); }
  bool GetFirstDebug() const { return FFirstDebug; }

  // ---- checks and commands
  bool CheckProcessors() override;
  bool CheckProjects();
  bool CheckFirstDebug();
  void Trace();
  void TraceInto();
  void TraceOver();
  void TraceUntilReturn();
  void Run();
  void RunTo();
  void RunTo(unsigned segment, unsigned address);
  void AnimateTrace();
  void AnimateTraceOver();
  void SetPointer();
  void Stop();
  void StopAll();
  void Reset();
  void ReLoad();
  void DataNoise();
  void HideIPSelections();
  void DoStartPathChanged();

  // ---- IEngineDebugger
  IDevicesTree* GetDevicesTree() override { return FTree.get(); }
  CMainThreadQueue& GetMainQueue() override { return FQueue; }
  unsigned GetAnimatePass() override { return unsigned(std::max(0, AnimatePass)); }
  unsigned GetAnimateDelay() override { return unsigned(std::max(0, AnimateDelay)); }
  bool GetOpenSources() override { return OpenSources; }
  bool GetOpenOnlyCurrent() override { return OpenOnlyCurrent; }
  std::string GetMessage(CEngineMessages table, int index) override;
  bool GetTesting() override { return Testing; }
  void SetVerifyFailed() override { ++VerifyFailed; }
  void ShowWarning(const std::string& text) override;
  IProcessorCompanion* CreateCompanion(CProcessor& processor) override;

 private:
  static std::string Table(const std::vector<std::string>& table, int index);
  CProcessor* CurrentProcessor() const;
  bool Startable();
  void Step(void (CDevicesTree::*source)(), void (CDevicesTree::*instruction)());

  CMainThreadQueue FQueue;
  std::unique_ptr<CDevicesTree> FTree;
  std::vector<CProcessorCompanion*> FCompanions;  // newest first
  CProcessorCompanion* FCurrent = nullptr;
  std::string FStatus, FPredStatus;
  int FMainPriority = 0, FExecutePriority = 0;
  bool FFirstDebug = false;
  CDevicesManager* FManager = nullptr;
  core::CAppContext& FApp;
  IRunProjects* FProjects;
  IRunMessages* FMessages;
};
