// The batch tester's test run: every test of a description writes chosen program variables
// or processor resources, reloads and runs the program and compares the results; each
// outcome is a line of the report file and/or of the report window.
//
// The tester reaches the debugger, the projects and the messages only through
// ITesterTarget, so the run is driven headless in the tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/keywords.h"

// One value line made concrete against the loaded program or the processor.
struct CTestValue {
  std::string Object;  // the line up to its first white space
  std::string Text;    // the value text
  core::CValueFormat Format = core::CValueFormat::vfHex;
  int ElementSize = 1;
  int Bytes = 0;         // the object's size, (bits + 7) / 8
  bool IsArray = false;  // type record of kind array
  const void* Handle = nullptr;
};

class ITesterTarget {
 public:
  // A usable processor (shows its own box otherwise).
  virtual bool CheckProcessors() = 0;
  virtual double Frequency() = 0;  // MHz
  virtual void SetBatchMode(bool on) = 0;
  // Fills value from a value line; false when its object is not known.
  virtual bool DescribeValue(const std::string& line, CTestValue& value) = 0;
  // value.Bytes bytes of the object.
  virtual bool ReadValue(const CTestValue& value, std::vector<std::uint8_t>& bytes) = 0;
  virtual bool WriteValue(const CTestValue& value, const std::vector<std::uint8_t>& bytes) = 0;
  // Reset, clear the messages, build what is out of date, load and start the first step.
  virtual void ReLoad() = 0;
  virtual bool TranslatorTimedOut() = 0;
  virtual void ClearTranslatorTimedOut() = 0;
  virtual int ErrorCount() = 0;
  virtual int MessageCount() = 0;
  virtual std::string MessageText(int index) = 0;  // empty when there is no such message
  virtual std::string MessageFile(int index) = 0;
  virtual int MessageLine(int index) = 0;  // 0 when none
  virtual bool IsLoaded() = 0;
  virtual int StopPoints() = 0;  // break records of the debug information with the stop action
  virtual void WaitForStop() = 0;
  virtual void ResetCycles() = 0;
  virtual void ResetInstructions() = 0;
  virtual std::uint64_t Cycles() = 0;
  virtual std::uint64_t Instructions() = 0;
  virtual bool DeviceError() = 0;
  virtual void ClearDeviceError() = 0;
  virtual void Run() = 0;
  virtual void RunTo(unsigned segment, unsigned offset) = 0;
  virtual bool IsRunning() = 0;
  virtual void Stop() = 0;
  // One turn of the waiting loop: handles pending work and sleeps until there is more (or a
  // short bounded while), so the wait does not spin a core.
  virtual void ProcessMessages() = 0;

 protected:
  ~ITesterTarget() = default;
};

// The report window as the tester drives it; all optional.
class ITestReportWindow {
 public:
  virtual void Clear() = 0;
  virtual void Show() = 0;     // not modal, buttons disabled
  virtual void Execute() = 0;  // modal, with its buttons
  virtual void Close() = 0;
  virtual void AddOk(const std::string& text, const std::string& test) = 0;
  virtual void AddError(const std::string& text, const std::string& test) = 0;

 protected:
  ~ITestReportWindow() = default;
};

class CTester {
 public:
  explicit CTester(ITesterTarget& target) : Target(target) {}

  std::vector<std::string> TestsDescribe;
  // The TestMessages table of the language (line 1 at index 1); empty: English built in.
  std::vector<std::string> TestMessages;
  ITestReportWindow* ReportWindow = nullptr;
  // In batch mode no window is shown: job mode never waits for a person.
  bool JobMode = false;

  // The test run; true when every test passed (an empty description does not pass).
  bool Verify(bool batch, const std::string& baseDir);

  // Line n (from 1) of a text file, empty when unreadable, shorter, or a line on the way is
  // longer than 1023 characters.
  static std::string ReadFileLine(const std::string& file, int n);

  // Run state, readable by the tests and the report window.
  std::string ErrorDetail, ReportFile, TestName, RunBaseDir;
  bool ReportEnabled = false, WatchReport = false, ShowReport = false;
  int Failures = 0, Passes = 0;
  // Every failure of the run as its line of the report file ("[test]: text"), a differing
  // value followed by what was found instead.
  std::vector<std::string> Errors;

 private:
  void RecordError(const std::string& text);
  std::string Found;  // the bytes found by the last comparison that differed
  int WriteValues(int index, bool random);
  int CheckValues(int index);
  bool GetValueInfo(const std::string& line, CTestValue& value);
  bool ReadExpected(const CTestValue& value, std::vector<std::uint8_t>& bytes);
  int GetEmptyIdx(int index, int n) const;
  std::string Line(int index) const;
  std::string Text(int index) const;
  std::string ReportPath() const;
  void AddReportLine(const std::string& text, const std::string& test);
  void AddOkMessage(const std::string& text);
  void AddErrorMessage(int index);
  void AddErrorMessage(const std::string& text);
  void PrintStatistics(double ms, double ticks, bool haveTicks, std::uint64_t cycles, std::uint64_t instructions,
                       double frequency);
  // One test from the line after its name; returns the index where the run goes on.
  int RunTest(int i, bool batch, bool statistics, bool stopOnError);

  ITesterTarget& Target;
  std::mt19937 Random{12345};
};

// Message part of a message line: the text after its first ": ", empty without one.
std::string MessagePart(const std::string& text);
// Formats a statistics text that must take exactly eight floating-point values; a text with
// other conversions is refused (empty result) rather than read past its arguments.
std::string FormatStatistics(const std::string& format, const double (&values)[8]);
