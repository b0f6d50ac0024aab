// Test doubles of the engine's neighbours (the debugger and the per-processor companion)
// and a desktop of toy processors and fixture devices in a temporary program folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "debugger/devicestree.h"
#include "debugger/processor.h"
#include "debugger/taskqueue.h"
#include "debugger/tests/engine_desktop.h"
#include "devicehost/manager.h"

namespace fs = std::filesystem;

// Lets tests run the processor engine against recording doubles instead of a real debugger.
// EngineDesktop copies the plug-ins into a scratch folder and creates the manager around its
// FakeEngineDebugger. Load then adds the devices, powers them on and builds the tree, so it has to
// come before tests use Cpu, Companion or Tree. CreateCompanion gives each processor a companion
// that the debugger double owns under the processor's nickname. The engine reports through the
// counters and lists of both doubles, which tests read once a run has stopped.
class FakeCompanion final : public IProcessorCompanion {
 public:
  bool TraceIntoLib = false, SkipStartUp = false, LineInfo = true;
  std::map<std::uint32_t, dbg::CLineInfo*> Lines;  // exact line starts by address
  std::map<std::string, dbg::CValueInfo*> Globals;
  std::vector<std::string> ProjectFiles;
  CProcessor* Processor = nullptr;
  int IPChanges = 0, Opened = 0, Shown = 0;
  std::vector<dbg::CLineInfo**> Removed;

  bool GetTraceIntoLib() override { return TraceIntoLib; }
  bool GetSkipStartUp() override { return SkipStartUp; }
  bool GetLineInfo() override { return LineInfo; }
  // Looks up the processor's current address and leaves the segment aside. Only a line start
  // matches: with lines at 4 and 6, address 5 gives null. Processor must still be set.
  const dbg::CLineInfo* GetExactCurrentLineInfo() override {
    std::uint32_t segment, ip;
    Processor->GetIP(segment, ip);
    auto i = Lines.find(ip);
    return i == Lines.end() ? nullptr : i->second;
  }
  bool IsInProject(const char* file) override {
    for (const auto& f : ProjectFiles)
      if (f == file) return true;
    return false;
  }
  void IPChanged(dev::CResourceData*) override { ++IPChanges; }
  // Only notes the handle and leaves the breakpoint on the processor, so a test can check which
  // handle arrived and then has to remove the breakpoint itself.
  bool ReSetBreakpoints(dbg::CLineInfo** line) override {
    Removed.push_back(line);
    return true;
  }
  dbg::CValueInfo* GetGlobalValue(const std::string& name) override {
    auto i = Globals.find(name);
    return i == Globals.end() ? nullptr : i->second;
  }
  void GetGlobalValueNames(core::CStrings& list) override {
    for (const auto& [name, v] : Globals) list.Add(name);
  }
  void OpenCurrent() override { ++Opened; }
  void ShowCurrent() override { ++Shown; }
  void SetProps(const core::CStrings*, int&) override {}
  void GetProps(core::CStrings&) override {}
  void Activate() override {}
  // Drops only the link to the processor. The object stays in the debugger double's Companions, so
  // its counters can still be read.
  void Destroy() override { Processor = nullptr; }
  IRunProject* GetProject() override { return nullptr; }
};

class FakeEngineDebugger final : public IEngineDebugger {
 public:
  CMainThreadQueue Queue;
  std::unique_ptr<CDevicesTree> Tree;
  CDevicesManager* Manager = nullptr;
  bool Loaded = true, Testing = true;
  // Atomic, so that it can be counted up on one thread while the test reads it on another.
  std::atomic<int> VerifyFailed{0};
  int RunStatus = 0, ReadyStatus = 0;
  unsigned AnimatePass = 0, AnimateDelay = 0;
  std::vector<std::string> Warnings;
  std::map<std::string, std::unique_ptr<FakeCompanion>> Companions;

  FakeEngineDebugger() { Tree = std::make_unique<CDevicesTree>(this); }
  // The tree holds a pointer to this object. Freed here, it goes while the queue and the
  // companions still exist; by member order the companions would go first.
  ~FakeEngineDebugger() { Tree.reset(); }

  IDevicesTree* GetDevicesTree() override { return Tree.get(); }
  bool GetIsLoaded() override { return Loaded; }
  bool CheckProcessors() override { return true; }
  void SetDevicesManager(CDevicesManager* m) override { Manager = m; }
  CDevicesManager* GetDevicesManager() override { return Manager; }
  CMainThreadQueue& GetMainQueue() override { return Queue; }
  void SetRunStatus() override { ++RunStatus; }
  void SetReadyStatus() override { ++ReadyStatus; }
  unsigned GetAnimatePass() override { return AnimatePass; }
  unsigned GetAnimateDelay() override { return AnimateDelay; }
  bool GetOpenSources() override { return false; }
  bool GetOpenOnlyCurrent() override { return false; }
  std::string GetMessage(CEngineMessages table, int index) override {
    // Gives table and number instead of a real text, for example "application 4 %s %s", so a test
    // can tell which message was asked for.
    return (table == emDebugger ? "debugger " : "application ") + std::to_string(index) + " %s %s";
  }
  bool GetTesting() override { return Testing; }
  void SetVerifyFailed() override { ++VerifyFailed; }
  void ShowWarning(const std::string& text) override {
    // A warning raised on the simulation thread fails the test here; the list itself has no lock.
    EXPECT_TRUE(Queue.IsMainThread());
    Warnings.push_back(text);
  }
  IProcessorCompanion* CreateCompanion(CProcessor& processor) override {
    auto c = std::make_unique<FakeCompanion>();
    c->Processor = &processor;
    FakeCompanion* raw = c.get();
    // The map takes ownership and the raw pointer stays good until the entry is replaced. A second
    // processor with the same nickname would free the first one's companion.
    Companions[processor.GetNickname()] = std::move(c);
    return raw;
  }
};

// A program folder with the toy processor and the fixture library, a manager whose
// processors are engine hosts, and the debugger double with its simulation thread.
class EngineDesktop {
 public:
  EngineDesktop() {
    Folder = enginetest::ScratchFolder("engineXXXXXX");
    SavedExe = core::AppContext().ExePath;
    // The path belongs to the whole process, so the old value is saved first and the destructor
    // puts it back.
    core::AppContext().ExePath = Folder;
    fs::create_directories(Folder + "/Devices");
    fs::copy_file(TOY_PLUGIN, Folder + "/Devices/ToyCpu.so");
    fs::copy_file(ENGINE_FIXTURE, Folder + "/Devices/EngineFixture.so");
    fs::copy_file(LUMCPU_PLUGIN, Folder + "/Devices/Lumcpu.so");
    // The small processors' plug-ins, for the test programs that name them.
#ifdef ORVO_PLUGIN
    fs::copy_file(ORVO_PLUGIN, Folder + "/Devices/Orvo.so");
#endif
#ifdef CPU370_PLUGIN
    fs::copy_file(CPU370_PLUGIN, Folder + "/Devices/Cpu370.so");
#endif
#ifdef CPUC54X_PLUGIN
    fs::copy_file(CPUC54X_PLUGIN, Folder + "/Devices/CpuC54x.so");
#endif
    Manager = enginetest::EngineManager(Debugger);
  }
  ~EngineDesktop() {
    // Runs are stopped before the manager frees the devices they work on. The folder goes last,
    // when the manager no longer exists.
    Debugger.Tree->StopAll();
    Manager.reset();
    core::AppContext().ExePath = SavedExe;
    enginetest::RemoveFolder(Folder);
  }
  // (name, type) pairs; the first processor becomes the debugged one.
  void Load(const std::vector<std::pair<std::string, std::string>>& devices, const std::string& current) {
    for (const auto& [name, type] : devices) enginetest::AddDevice(*Manager, name, type);
    Manager->CurrentProcessor = current;
    Manager->Loaded();
    Manager->Loading = false;
    Manager->ForEachDevice([](CDevice& d) { d.PowerOn(); });
    // A second pass, after every device has powered on, so whatever PowerOn leaves in a Time is
    // overwritten and all clocks start at 0.
    Manager->ForEachDevice([](CDevice& d) { d.Time = 0; });
    Debugger.Tree->Build();
  }
  // The name must be that of a loaded processor, since the result of the cast is dereferenced
  // unchecked.
  CProcessor& Cpu(const std::string& name) { return *dynamic_cast<CProcessor*>(Manager->GetProcessor(name)); }
  CDevice& Dev(const std::string& name) { return *Manager->GetDevice(name); }
  CDevicesTree& Tree() { return *Debugger.Tree; }
  // Needs the nickname of a processor that already has its companion: an unknown name would insert
  // an empty entry and dereference it.
  FakeCompanion& Companion(const std::string& name) { return *Debugger.Companions[name]; }

  // Writes bytes into a memory of a processor through the host's value write.
  void Poke(const std::string& cpu, const std::string& memory, unsigned address,
            const std::vector<std::uint8_t>& bytes) {
    dbg::CValueInfo v;
    // The end address is inclusive: four bytes at 10h cover 10h to 13h, so bytes must not be
    // empty. A failed ASSERT leaves only Poke, and the calling test goes on.
    ASSERT_NE(Cpu(cpu).CreateValueInfo(&v, memory, "Memory", address, 0, address + unsigned(bytes.size()) - 1, 7),
              nullptr);
    ASSERT_TRUE(Cpu(cpu).WriteValue(&v, bytes.data()));
  }
  std::uint32_t Reg(const std::string& cpu, const std::string& name) {
    dbg::CValueInfo* v = Cpu(cpu).GetValueInfo(name);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_NE(v, nullptr);
    // Starts at 0 so that bytes ReadValue does not write for a narrow register stay zero.
    std::uint32_t x = 0;
    Cpu(cpu).ReadValue(v, &x);
    return x;
  }
  void SetReg(const std::string& cpu, const std::string& name, std::uint32_t x) {
    dbg::CValueInfo* v = Cpu(cpu).GetValueInfo(name);
    ASSERT_NE(v, nullptr);
    Cpu(cpu).WriteValue(v, &x);
  }

  std::string Folder;
  FakeEngineDebugger Debugger;
  std::unique_ptr<CDevicesManager> Manager;

 private:
  std::string SavedExe;
};
