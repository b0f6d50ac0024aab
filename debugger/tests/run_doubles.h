// Doubles of the messages list and the projects for run control, and a desktop of real
// processor plug-ins driven by the real debugger in a scratch start folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "debugger/debugger.h"
#include "debugger/processor.h"
#include "debugger/tests/engine_desktop.h"
#include "devicehost/manager.h"

namespace fs = std::filesystem;

// Every line as "kind|line|processor|file|text".
class FakeMessages final : public IRunMessages {
 public:
  std::vector<std::string> Lines;
  int Applied = 0, Cleared = 0, Shown = 0, Hidden = 0;
  void AddPlain(const std::string& text) override { Lines.push_back("0|0|||" + text); }
  // There is no line number here, so 0 stands in its place: kind 8 for cpu and bad.esi gives
  // "8|0|cpu|bad.esi|" and then the text.
  void AddFor(const std::string& processor, const std::string& file, int kind, const std::string& text) override {
    Lines.push_back(std::to_string(kind) + "|0|" + processor + "|" + file + "|" + text);
  }
  // The signed argument after the line number is dropped, so Lines cannot show it.
  void AddAt(std::uint32_t line, std::int32_t, const std::string& processor, const std::string& file, int kind,
             const std::string& text) override {
    Lines.push_back(std::to_string(kind) + "|" + std::to_string(line) + "|" + processor + "|" + file + "|" + text);
  }
  void Apply() override { ++Applied; }
  void Show(bool show) override { ++(show ? Shown : Hidden); }
  // Empties the lines but leaves the counters, which add up over the life of the object.
  void Clear() override {
    ++Cleared;
    Lines.clear();
  }
  // Matches the whole line exactly, so the zeros and empty fields have to be spelled out as well.
  bool Has(const std::string& line) const {
    for (const auto& l : Lines)
      if (l == line) return true;
    return false;
  }
};

class FakeProject final : public IRunProject {
 public:
  std::string Program;
  std::vector<std::string> Sources;
  int Made = 0;
  std::string GetProgramFile() override { return Program; }
  bool IsBelong(const std::string& file) override {
    for (const auto& s : Sources)
      if (s == file) return true;
    return false;
  }
  void OpenCurrent() override {}
  bool OpenCurrentIfNeed(const std::string&) override { return true; }
  void ShowCurrent() override {}
  void ShowDisAsm(bool) override {}
  void GoToFileLine(const std::string&, int) override {}
  void BuildDependenceTree() override {}
  // Leaves the index where it was, and GetProps adds no lines, so the project takes no share of
  // the saved settings.
  void SetProps(const core::CStrings*, int&) override {}
  void GetProps(core::CStrings&) override {}
  void MakeSourceList(core::CStrings& list) override {
    list.Clear();
    for (const auto& s : Sources) list.Add(s);
  }
  // Only marks the project; FakeProjects still owns it, so pointers to it stay valid until the
  // desktop goes.
  void Destroy() override { Gone = true; }
  bool SelectPlatform() override { return false; }
  bool Options() override { return false; }
  bool ExportHEX() override { return false; }
  bool Empty() override { return false; }
  bool Gone = false;
};

class FakeProjects final : public IRunProjects {
 public:
  std::vector<std::unique_ptr<FakeProject>> Projects;
  bool MakeOk = true;
  int Checks = 0;
  bool CheckProjects() override {
    ++Checks;
    return MakeOk;
  }
  // Each project sits in its own allocation, so the returned pointer survives later growth of the
  // vector.
  IRunProject* CreateProject(CProcessor&, IProjectHost*) override {
    Projects.push_back(std::make_unique<FakeProject>());
    return Projects.back().get();
  }
  void Activate(IRunProject*) override {}
};

class RunDesktop {
 public:
  // The shared context is pointed at the scratch folder, and the plug-ins are copied there, before
  // the manager is made. The Toy plug-in must exist, as copy_file throws otherwise; the 8051 one
  // is optional.
  RunDesktop() : Debugger(core::AppContext(), &Projects, &Messages) {
    Folder = enginetest::ScratchFolder("rundeskXXXXXX");
    SavedExe = core::AppContext().ExePath;
    SavedStart = core::AppContext().StartPath;
    core::AppContext().ExePath = Folder;
    core::AppContext().StartPath = Folder;
    fs::create_directories(Folder + "/Devices");
    fs::copy_file(TOY_PLUGIN, Folder + "/Devices/ToyCpu.so");
    if (fs::exists(CPU8051_PLUGIN)) fs::copy_file(CPU8051_PLUGIN, Folder + "/Devices/Cpu8051.so");
    Debugger.Testing = true;
    Debugger.OnStatus = [this](const std::string& s) { Statuses.push_back(s); };
    Manager = enginetest::EngineManager(Debugger);
  }
  // The run is stopped first, then the manager goes while the debugger still lives; the paths are
  // restored and the folder removed only after that.
  ~RunDesktop() {
    Debugger.StopAll();
    Manager.reset();
    core::AppContext().ExePath = SavedExe;
    core::AppContext().StartPath = SavedStart;
    enginetest::RemoveFolder(Folder);
  }
  // CurrentProcessor must be set before Cpu() is called, since Cpu() looks the device up by that
  // name.
  void Load(const std::string& name, const std::string& type) {
    enginetest::AddDevice(*Manager, name, type);
    Manager->CurrentProcessor = name;
    Manager->Loaded();
    Manager->Loading = false;
    Cpu().Activate();
  }
  CProcessor& Cpu() { return *dynamic_cast<CProcessor*>(Manager->GetProcessor(Manager->CurrentProcessor)); }
  CProcessorCompanion& Companion() { return *Debugger.GetCompanions().front(); }
  CTracer& Tracer() { return Companion().Tracer; }
  CDebugLoader& Loader() { return Companion().Loader; }
  // Needs a project made by the fake: after SetProjects with another engine before Load, this list
  // stays empty.
  FakeProject& Project() { return *Projects.Projects.front(); }
  std::string Path(const std::string& name) const { return Folder + "/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::uint32_t IP() {
    std::uint32_t segment, ip;
    Cpu().GetIP(segment, ip);
    return ip;
  }
  // Copies the memory as bytes, rounding the word width up: 256 words of 12 bits take 2 bytes
  // each, 512 in all.
  std::vector<std::uint8_t> Code() {
    dev::CResourceData* m = Cpu().GetCodeMemory();
    const auto* p = static_cast<const std::uint8_t*>(m->ReadValue);
    return {p, p + m->Count * ((m->Width + 7) / 8)};
  }

  std::string Folder;
  // Messages and Projects stand before Debugger because it is given their addresses and must be
  // destroyed before them.
  FakeMessages Messages;
  FakeProjects Projects;
  CDebugger Debugger;
  std::unique_ptr<CDevicesManager> Manager;
  std::vector<std::string> Statuses;

 private:
  std::string SavedExe, SavedStart;
};
