// Doubles for the host of outside libraries: the boxes and dialogs it opens, and a handle
// on a fixture library kept open by the test so that its call log outlives the host's load.
#pragma once

#include <string>
#include <vector>

#include "debugger/outside/devicemanager.h"
#include "platform/modules.h"

// Lets a test script the host's dialogs and check afterwards what was asked, with no window shown.
// The test fills the answer fields first; the callbacks return them and record their calls in
// lists, counters or last-value strings. Probe works from the library's side, calling its exports
// by name through a handle of its own.
struct FakeOutsideUi final : IOutsideHostUi {
  std::vector<std::string> Fatals, Reports;
  std::string StringCaption;
  std::string NeedPath;
  std::vector<std::string> NeedNames;
  // Nothing resets these counts, so a test reusing one object must compare differences.
  int SelectAnswer = -1, Selects = 0, Nicks = 0, StringSelects = 0, StringAnswer = -1;
  bool NickAnswer = true;
  std::string NickTyped, StateFile;
  bool ManagerAnswer = false;
  std::vector<std::string> ManagerEntries;  // what the libraries dialog returns

  void Fatal(const std::string& text) override { Fatals.push_back(text); }
  // Keeps only the latest call, unlike Fatal and Report, which append.
  void NeedFunc(const std::string& path, const std::vector<std::string>& names) override {
    NeedPath = path;
    NeedNames = names;
  }
  int SelectDev(CDevices&) override {
    ++Selects;
    return SelectAnswer;
  }
  bool EnterNick(std::string& nick, std::string& stateFile) override {
    ++Nicks;
    // With NickTyped empty the caller's nick stays as passed in, while stateFile is overwritten
    // even when the answer is false.
    if (!NickTyped.empty()) nick = NickTyped;
    stateFile = StateFile;
    return NickAnswer;
  }
  int SelectString(const std::string& caption, const std::vector<std::string>&) override {
    ++StringSelects;
    StringCaption = caption;
    return StringAnswer;
  }
  bool DeviceManagerExecute(std::vector<std::string>& entries) override {
    // A refused dialog leaves the caller's entries untouched.
    if (ManagerAnswer) entries = ManagerEntries;
    return ManagerAnswer;
  }
  bool SaveLoadDevice(CDeviceManager&) override { return true; }
  void Report(const std::string& text) override { Reports.push_back(text); }
};

// The probe library as the test sees it (the same loaded image as the host's).
struct Probe {
  explicit Probe(const std::string& path) : Lib(path) {}
  // Copies the returned characters, so the result stays valid after ClearLog.
  std::string Log() { return Lib.Proc<const char* (*)()>("ProbeLog")(); }
  void ClearLog() { Lib.Proc<void (*)()>("ProbeClearLog")(); }
  std::int32_t Host() { return Lib.Proc<std::int32_t (*)()>("ProbeHost")(); }
  bool Read(std::int32_t host, std::int32_t d, std::int32_t r, std::uint32_t i, void* b, std::uint32_t n) {
    // The lookup is by name alone, so this signature must match the export exactly; the compiler
    // cannot check it.
    return Lib.Proc<CModelBool (*)(std::int32_t, std::int32_t, std::int32_t, std::uint32_t, char*, std::uint32_t)>(
        "ProbeRead")(host, d, r, i, static_cast<char*>(b), n);
  }
  bool Write(std::int32_t host, std::int32_t d, std::int32_t r, std::uint32_t i, const void* b, std::uint32_t n) {
    return Lib
        .Proc<CModelBool (*)(std::int32_t, std::int32_t, std::int32_t, std::uint32_t, const char*, std::uint32_t)>(
            "ProbeWrite")(host, d, r, i, static_cast<const char*>(b), n);
  }
  bool ListChanged(std::int32_t d) { return Lib.Proc<CModelBool (*)(std::int32_t)>("ProbeListChanged")(d); }
  void AddResource() { Lib.Proc<void (*)()>("ProbeAddResource")(); }
  bool ChangeSize(std::int32_t d, int w, int h) {
    return Lib.Proc<CModelBool (*)(std::int32_t, std::int32_t, std::int32_t)>("ProbeChangeSize")(d, w, h);
  }
  CSharedLibrary Lib;
};

// PROBE_DIR must be a string macro from the build; "a" gives PROBE_DIR followed by "/a.so".
inline std::string ProbePath(const std::string& name) { return std::string(PROBE_DIR) + "/" + name + ".so"; }
