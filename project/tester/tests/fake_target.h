// A simulated program for the tester: named objects, a load that sets their start values,
// and a run that computes the results, ends at once or runs until stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/keywords.h"
#include "project/tester/tester.h"

// The bytes of one named object, lowest first where a test reads them as a number.
struct CFakeObject {
  std::vector<std::uint8_t> Value;
  bool IsArray = false;
};

// Every run finishes inside Run or RunTo unless Endless is set, so a test needs no threads or
// waiting. Tests set the public fields beforehand and read the counters afterwards.
class CFakeTarget : public ITesterTarget {
 public:
  // ReLoad copies Initial over Objects; an object that is only in Objects keeps its value across
  // loads.
  std::map<std::string, CFakeObject> Objects, Initial;
  // Computes the results by changing Objects; when empty, a run only adds cycles.
  std::function<void(CFakeTarget&)> Program;
  bool Endless = false, TimedOut = false, Loaded = true, RunError = false;
  int Errors = 0, Stops = 1, Loads = 0, Runs = 0, BatchChanges = 0;
  bool Batch = false;
  std::vector<std::string> Messages;
  std::string ErrorFile;
  int ErrorLine = 0;
  std::uint64_t CycleCount = 0, CyclesPerRun = 500;
  bool Running = false, Error = false;
  unsigned RunToOffset = 0;

  // An unknown name is added to Objects with no bytes, and at() then throws instead of reading
  // past the end.
  std::uint8_t& Byte(const std::string& name, size_t i) { return Objects[name].Value.at(i); }
  // Low byte first: the bytes 0x34, 0x12 give 0x1234.
  unsigned Word(const std::string& name) { return Byte(name, 0) | Byte(name, 1) << 8; }

  bool CheckProcessors() override { return true; }
  double Frequency() override { return 12; }
  void SetBatchMode(bool on) override {
    Batch = on;
    ++BatchChanges;
  }
  bool DescribeValue(const std::string& line, CTestValue& v) override {
    std::string name, count;
    core::CValueFormat format = core::CValueFormat::vfUnknown;
    v.Text = core::StringToArrayValue(line, name, count, format);
    auto it = Objects.find(name);
    // Text is already filled when this refuses the line; the other fields are set only for a known
    // format and object.
    if (format == core::CValueFormat::vfUnknown || it == Objects.end()) return false;
    v.Format = format;
    v.ElementSize = std::stoi(count);
    v.Bytes = int(it->second.Value.size());
    v.IsArray = it->second.IsArray;
    // The handle points into the map. Map elements keep their address when others are added, and
    // ReLoad assigns in place, so the handle holds until the object is erased.
    v.Handle = &it->second;
    return true;
  }
  bool ReadValue(const CTestValue& v, std::vector<std::uint8_t>& bytes) override {
    bytes = static_cast<const CFakeObject*>(v.Handle)->Value;
    return true;
  }
  bool WriteValue(const CTestValue& v, const std::vector<std::uint8_t>& bytes) override {
    auto* o = const_cast<CFakeObject*>(static_cast<const CFakeObject*>(v.Handle));
    if (bytes.size() != o->Value.size()) return false;  // the real processor refuses other sizes
    o->Value = bytes;
    return true;
  }
  void ReLoad() override {
    ++Loads;
    for (auto& [name, o] : Initial) Objects[name] = o;
    CycleCount = 0;
  }
  bool TranslatorTimedOut() override { return TimedOut; }
  void ClearTranslatorTimedOut() override {}
  int ErrorCount() override { return Errors; }
  int MessageCount() override { return int(Messages.size()); }
  std::string MessageText(int i) override { return i >= 0 && i < int(Messages.size()) ? Messages[size_t(i)] : ""; }
  // The file and line belong to the last message but one: with three messages that is index 1, and
  // the others have no place.
  std::string MessageFile(int i) override { return i == int(Messages.size()) - 2 ? ErrorFile : ""; }
  int MessageLine(int i) override { return i == int(Messages.size()) - 2 ? ErrorLine : 0; }
  bool IsLoaded() override { return Loaded; }
  int StopPoints() override { return Stops; }
  void WaitForStop() override {}
  void ResetCycles() override { CycleCount = 0; }
  void ResetInstructions() override {}
  std::uint64_t Cycles() override { return CycleCount; }
  std::uint64_t Instructions() override { return CycleCount / 2; }
  bool DeviceError() override { return Error; }
  void ClearDeviceError() override { Error = false; }
  void Run() override { Start(); }
  // Only the offset is recorded; the program runs just as with Run.
  void RunTo(unsigned, unsigned offset) override {
    RunToOffset = offset;
    Start();
  }
  bool IsRunning() override { return Running; }
  void Stop() override { Running = false; }
  // Each turn of the wait the endless program advances by a slice of cycles.
  void ProcessMessages() override {
    if (Running) CycleCount += 250000;
  }

 private:
  void Start() {
    ++Runs;
    // An endless program returns before Program is called, so its results are never computed; its
    // cycles grow in ProcessMessages, and a limit of 1000000 is reached after four turns.
    if (Endless) {
      Running = true;
      return;
    }
    if (Program) Program(*this);
    CycleCount += CyclesPerRun;
    if (RunError) Error = true;
  }
};
