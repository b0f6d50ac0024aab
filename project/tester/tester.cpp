/*
 * Runs the tests of a description against a target and reports each outcome. Verify reads the
 * header options, then calls RunTest for each test, which returns the line index where the run
 * goes on. RunTest overwrites the labels with random bytes, reloads the program, checks that the
 * labels got their expected values, writes the parameters, runs the program and compares the
 * results. WriteValues and CheckValues return the index of the line they stopped at: an empty line
 * there means success, another line is the one that failed. They leave the reason in ErrorDetail
 * and Found, which the error methods add to the message, so a failure without such a detail must
 * clear ErrorDetail first.
 */
#include "project/tester/tester.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>

#include <sys/stat.h>

#include "core/formats.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stringsupport.h"
#include "core/textforms.h"
#include "project/tester/testdescription.h"
#include "project/tester/testertexts.h"

using core::AddDotIfNeed;
using core::AddFileLine;
using core::CTextList;
using core::FormatText;
using core::GetAbsolutePath;
using core::ReadValue;
using core::StringToAssign;
using core::StringToList;

namespace {
// Longest value text a line may give; longer ones are refused with a message.
constexpr size_t MaxValueText = 4096;

std::string ObjectName(const std::string& line) {
  const size_t p = line.find_first_of(" \t");
  return p == std::string::npos ? line : line.substr(0, p);
}
}  // namespace

std::string MessagePart(const std::string& text) {
  const size_t p = text.find(": ");
  return p == std::string::npos ? std::string() : text.substr(p + 2);
}

std::string FormatStatistics(const std::string& format, const double (&values)[8]) {
  // Only floating conversions (with flags, width and precision) and "%%" are accepted.
  int count = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // "%%" uses up both characters and does not count as a value.
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0123456789.", format[i])) ++i;
    // A '*' width or a length modifier such as 'l' also ends here, because it is neither skipped
    // above nor a floating conversion.
    if (i >= format.size() || !std::strchr("fFeEgG", format[i])) return {};
    ++count;
  }
  if (count != 8) return {};
  // Longer results are cut to 2047 characters by snprintf.
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, format.c_str(), values[0], values[1], values[2], values[3], values[4], values[5],
                values[6], values[7]);
  return buffer;
}

std::string CTester::ReadFileLine(const std::string& file, int n) {
  // Only a regular file: a FIFO named by a message would hold the run.
  struct stat st {};
  if (n < 1 || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string line;
  for (int k = 1; k <= n; ++k) {
    if (!std::getline(in, line)) return {};
    // The file is opened in binary mode, so the carriage return of a CR LF line end is removed by
    // hand, before the length is measured.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1023) return {};
  }
  return line;
}

// An index outside the description reads as an empty line, so the value loops stop at the end of
// the description just as at the end of a group.
std::string CTester::Line(int index) const {
  return index >= 0 && index < int(TestsDescribe.size()) ? TestsDescribe[size_t(index)] : std::string();
}

std::string CTester::Text(int index) const { return TestMessage(TestMessages, index); }

// Finds the n-th empty line, counting the line at index itself, or returns the line count when
// there are fewer. With "a", "", "b", "" at 5 to 8, index 5 and n 2 give 8.
int CTester::GetEmptyIdx(int index, int n) const {
  const int count = int(TestsDescribe.size());
  for (; index < count; ++index)
    if (TestsDescribe[size_t(index)].empty() && --n <= 0) return index;
  return count;
}

// The report is deleted and appended in the same folder: both resolve against RunBaseDir.
std::string CTester::ReportPath() const {
  return RunBaseDir.empty() ? ReportFile : GetAbsolutePath(RunBaseDir, ReportFile);
}

void CTester::AddReportLine(const std::string& text, const std::string& test) {
  AddFileLine(ReportPath(), test.empty() ? text : "[" + test + "]: " + text);
}

void CTester::AddOkMessage(const std::string& raw) {
  const std::string text = AddDotIfNeed(raw);
  if (ReportEnabled) AddReportLine(text, TestName);
  if ((WatchReport || ShowReport) && ReportWindow) ReportWindow->AddOk(text, TestName);
}

void CTester::AddErrorMessage(int index) {
  std::string text = Text(index);
  if (!ErrorDetail.empty()) text += ": " + ErrorDetail;
  RecordError(text);
}

void CTester::AddErrorMessage(const std::string& raw) {
  std::string text = raw;
  // With an empty text the detail stands alone, without a leading colon; RunTest uses this when a
  // parameter cannot be written.
  if (!ErrorDetail.empty()) text += (text.empty() ? "" : ": ") + ErrorDetail;
  RecordError(text);
}

// The report keeps the line that failed; the list of errors also says what was found.
void CTester::RecordError(const std::string& raw) {
  const std::string text = AddDotIfNeed(raw);
  // Verify compares this counter before and after a test to learn whether it failed, so failures
  // have to pass through here.
  ++Failures;
  // Found is joined before the dot is added, so the dot ends the whole sentence. It is cleared
  // afterwards so that it cannot stick to a later, unrelated error.
  const std::string told = Found.empty() ? text : AddDotIfNeed(raw + Found);
  Found.clear();
  Errors.push_back(TestName.empty() ? told : "[" + TestName + "]: " + told);
  if (ReportEnabled) AddReportLine(text, TestName);
  if ((WatchReport || ShowReport) && ReportWindow) ReportWindow->AddError(text, TestName);
}

bool CTester::GetValueInfo(const std::string& line, CTestValue& value) {
  // Starts from a fresh value so nothing of the previous line remains. Object is filled before the
  // target is asked, because the message about an undeclared object needs its name.
  value = CTestValue();
  value.Object = ObjectName(line);
  return Target.DescribeValue(line, value);
}

// The expected bytes of a value line, size-checked against its object; ErrorDetail set on
// a refusal.
bool CTester::ReadExpected(const CTestValue& v, std::vector<std::uint8_t>& bytes) {
  if (v.Text.size() > MaxValueText) {
    ErrorDetail = FormatText(Text(testmsg::ValueTooLong), {v.Object});
    return false;
  }
  const int n = ReadValue(v.Text.c_str(), v.ElementSize, v.Format, bytes, 0);
  const int s = v.Bytes;
  // An array may be given fewer bytes than it has, a variable needs exactly its size. For a
  // 10-byte array 3 bytes pass and 11 are refused; a 2-byte variable refuses both 1 and 3.
  if (v.IsArray ? n > s : n != s) {
    if (v.IsArray) {
      ErrorDetail = FormatText(Text(testmsg::ArraySize), {v.Object, std::to_string(n)});
    } else {
      ErrorDetail = FormatText(Text(testmsg::VariableSize), {v.Object, std::to_string(n)});
      if (n > 1) ErrorDetail += Text(testmsg::PluralEnding);
    }
    return false;
  }
  bytes.resize(size_t(n));
  return true;
}

// Writes the value lines from index up to the next empty line and returns where it stopped. With
// random set, the bytes of the lines serve only as values to avoid.
int CTester::WriteValues(int index, bool random) {
  std::vector<std::uint8_t> given, current;
  CTestValue v;
  for (; !Line(index).empty(); ++index) {
    const std::string line = Line(index);
    // The line itself is the default detail; the checks below replace it with a more exact one. It
    // also stays set after success, so later failures clear or replace it.
    ErrorDetail = line;
    if (!GetValueInfo(line, v)) {
      ErrorDetail = FormatText(Text(testmsg::NotDeclared), {v.Object});
      return index;
    }
    if (!ReadExpected(v, given)) return index;
    // Each byte is redrawn until it differs from the expected one, so a label can match after the
    // reload only if something has set it since.
    if (random)
      for (std::uint8_t& b : given) {
        const std::uint8_t was = b;
        while (b == was) b = std::uint8_t(Random());
      }
    // An array given fewer bytes than its size keeps the rest as it is.
    if (int(given.size()) < v.Bytes) {
      if (!Target.ReadValue(v, current)) return index;
      // The write gets exactly v.Bytes bytes whatever length the read returned; bytes added here
      // are zero.
      current.resize(size_t(v.Bytes));
      std::copy(given.begin(), given.end(), current.begin());
      given.swap(current);
    }
    if (!Target.WriteValue(v, given)) return index;
  }
  return index;
}

// Compares as many bytes as each line gives, so the rest of a partly given array is not judged. It
// stops at the first line that differs, which leaves the bytes found there in Found.
int CTester::CheckValues(int index) {
  std::vector<std::uint8_t> expected, current;
  CTestValue v;
  Found.clear();
  for (; !Line(index).empty(); ++index) {
    const std::string line = Line(index);
    if (!GetValueInfo(line, v)) {
      ErrorDetail = FormatText(Text(testmsg::NotDeclared), {v.Object});
      return index;
    }
    if (!ReadExpected(v, expected)) return index;
    ErrorDetail = line;
    // A read shorter than the expected bytes counts as a failure, which also keeps the comparison
    // below within current.
    if (!Target.ReadValue(v, current) || current.size() < expected.size()) return index;
    if (!std::equal(expected.begin(), expected.end(), current.begin())) {
      // What was there instead, byte by byte, so that the line says expected and found.
      std::string found;
      for (size_t i = 0; i < expected.size(); ++i) found += (i ? " " : "") + core::ToHex(&current[i], 2);
      Found = FormatText(Text(testmsg::Found), {found});
      return index;
    }
  }
  return index;
}

void CTester::PrintStatistics(double ms, double ticks, bool haveTicks, std::uint64_t cycles, std::uint64_t instructions,
                              double frequency) {
  double real, cycleRate, instructionRate;
  const double c = double(cycles), n = double(instructions);
  // With 2,000,000 cycles in 4,000,000 ticks, real is 0.004 s and the cycle rate 500,000,000 per
  // second. Without usable ticks the milliseconds serve instead, and a zero time gives zero rates.
  if (haveTicks && ticks > 0) {
    constexpr double counter = 1e9;  // the steady clock counts nanoseconds
    real = ticks / counter;
    cycleRate = c * counter / ticks;
    instructionRate = n * counter / ticks;
  } else {
    real = ms * 0.001;
    cycleRate = ms > 0 ? c * 1000 / ms : 0;
    instructionRate = ms > 0 ? n * 1000 / ms : 0;
  }
  // The frequency is in MHz: 2,000,000 cycles at 10 MHz are 0.2 simulated seconds. A zero
  // frequency gives 0 here and 0 for both ratios.
  const double simulated = frequency > 0 ? c / frequency * 0.000001 : 0;
  // The order is fixed by the conversions in the statistics text, which take these values one
  // after another.
  const double values[8] = {
      real,      simulated,      simulated > 0 ? real / simulated : 0, real > 0 ? simulated / real : 0, c, n,
      cycleRate, instructionRate};
  CTextList lines;
  StringToList(FormatStatistics(Text(testmsg::Statistics), values), lines, '\n');
  for (const std::string& line : lines) AddOkMessage(line);
}

bool CTester::Verify(bool batch, const std::string& baseDir) {
  RunBaseDir = baseDir;
  ErrorDetail.clear();
  Failures = Passes = 0;
  Errors.clear();
  Target.SetBatchMode(true);
  // Switches batch mode off on every way out of Verify, early returns included.
  struct CBatchOff {
    ITesterTarget& T;
    ~CBatchOff() { T.SetBatchMode(false); }
  } batchOff{Target};
  // A refusal here records no error and leaves Failures at 0, so only the return value tells that
  // the run did not start.
  if (!Target.CheckProcessors()) return false;

  TestName.clear();
  ReportEnabled = WatchReport = ShowReport = false;
  // These defaults hold for a batch run, which skips the header options: it stops at the first
  // failure and prints no statistics.
  bool stopOnError = true, statistics = false;
  if (batch) {
    ReportEnabled = true;
    ReportFile = "Report.txt";
  }
  ITestReportWindow* window = JobMode ? nullptr : ReportWindow;
  auto finish = [&] {
    if (!window) return;
    if (ShowReport)
      window->Execute();
    else if (WatchReport)
      window->Close();
  };
  try {
    if (TestsDescribe.empty()) {
      if (window) window->Clear();
      ErrorDetail.clear();
      AddErrorMessage(testmsg::EmptyDescription);
      if (ShowReport && window) window->Execute();
      return false;
    }
    // Closes the last value group with an empty line. This changes TestsDescribe itself.
    if (!TestsDescribe.back().empty()) TestsDescribe.emplace_back();
    int index = 0;
    for (; index < int(TestsDescribe.size()) && !TestsDescribe[size_t(index)].empty(); ++index) {
      // The header is still walked in batch mode, because index must reach the first test.
      if (batch) continue;
      std::string name, value;
      const std::string& line = TestsDescribe[size_t(index)];
      if (line.find(" = ") == std::string::npos && line.find(" - ") == std::string::npos) continue;
      const bool on = StringToAssign(line, name, value);
      if (name == "Report") {
        ReportEnabled = on;
        ReportFile = value;
      } else if (name == "StopOnError") {
        stopOnError = value == "true";
      } else if (name == "Statistics") {
        statistics = value == "true";
      } else if (name == "WatchReport") {
        WatchReport = value == "true";
      } else if (name == "ShowReport") {
        ShowReport = value == "true";
      }
    }
    ++index;
    // The message methods look at ReportWindow and not at the local window, so clearing both flags
    // is what keeps job mode away from it. The unguarded window calls below rely on this too.
    if (!window) WatchReport = ShowReport = false;
    // Report lines are appended, so the old file has to go first, and only after the header has
    // settled the file name.
    if (ReportEnabled) std::remove(ReportPath().c_str());
    if (WatchReport) {
      window->Clear();
      window->Show();
    } else if (ShowReport) {
      window->Clear();
    }
    while (index < int(TestsDescribe.size())) {
      const std::string line = TestsDescribe[size_t(index)];
      if (line.empty()) {
        ++index;
        continue;
      }
      TestName = line.size() >= 2 && line.front() == '[' && line.back() == ']' ? line.substr(1, line.size() - 2) : line;
      const int failuresBefore = Failures;
      const int next = RunTest(index + 1, batch, statistics, stopOnError);
      // After a failure with stopOnError the index jumps to the end and the loop stops. Otherwise
      // it moves on by at least one line, whatever RunTest returned.
      index = Failures > failuresBefore && stopOnError ? int(TestsDescribe.size()) : std::max(next, index + 1);
    }
    TestName.clear();
    finish();
  } catch (const std::exception&) {
    // TestName is still set when a test threw, so the message names that test. The tests after it
    // are not run.
    ErrorDetail.clear();
    AddErrorMessage(Text(testmsg::Exception));
    finish();
  }
  return Failures == 0;
}

int CTester::RunTest(int i, bool batch, bool statistics, bool stopOnError) {
  // The option lines are read by name, so their number is not fixed: the labels start
  // after the empty line that ends them.
  CTestCase options;
  // With options at 4 to 7 and their empty line at 8, the labels start at 9. One label then puts
  // the parameters at 11, and one parameter puts the results at 13.
  const int optionsEnd = int(ReadTestOptions(TestsDescribe, size_t(i), options));
  const int firstLabel = optionsEnd + 1;
  const int firstParameter = GetEmptyIdx(firstLabel, 1) + 1;
  const int firstResult = GetEmptyIdx(firstParameter, 1) + 1;
  // The skip count is the number of empty lines from at to the end of the test: 4 from the
  // options, 3 from the labels, 2 from the parameters, 1 from the results. The line after the last
  // of them is where the next test is looked for.
  auto fail = [&](const std::string& text, int at, int skip) {
    AddErrorMessage(text);
    return stopOnError ? int(TestsDescribe.size()) : GetEmptyIdx(at, skip) + 1;
  };
  // Like fail, but for messages that stand alone: the detail left by earlier value lines is
  // dropped.
  auto failIndex = [&](int entry, int at, int skip) {
    ErrorDetail.clear();
    AddErrorMessage(entry);
    return stopOnError ? int(TestsDescribe.size()) : GetEmptyIdx(at, skip) + 1;
  };

  int at = WriteValues(firstLabel, true);
  if (!Line(at).empty()) return fail(Text(testmsg::LabelNotSet), at, 3);

  // Cleared first, so that a timeout seen below belongs to this reload.
  Target.ClearTranslatorTimedOut();
  Target.ReLoad();
  if (Target.TranslatorTimedOut() || Target.ErrorCount() > 0) {
    ErrorDetail.clear();
    // The build error is taken from the last message but one. With fewer than two messages the
    // index is negative, for which the target interface promises an empty text.
    const int m = Target.MessageCount() - 2;
    std::string text = Text(testmsg::BuildError) + MessagePart(Target.MessageText(m));
    const int line = Target.MessageLine(m);
    const std::string file = Target.MessageFile(m);
    if (line > 0 && !file.empty()) {
      // The dot is taken off so that the source position continues the sentence; RecordError ends
      // the text again.
      if (!text.empty() && text.back() == '.') text.pop_back();
      text += FormatText(Text(testmsg::SourceLine), {std::to_string(line)}) + ReadFileLine(file, line);
    }
    return fail(text, i, 4);
  }
  if (!Target.IsLoaded()) {
    ErrorDetail = MessagePart(Target.MessageText(Target.MessageCount() - 1));
    return fail(Text(testmsg::NotLoaded), i, 4);
  }
  Target.WaitForStop();

  // The option counts thousands of cycles: "5" gives 5000. Base 0 also accepts 0x for hexadecimal
  // and reads a leading 0 as octal; text without a number gives 0.
  std::uint64_t limit = std::strtoull(options.Cycles.c_str(), nullptr, 0) * 1000;
  bool limitOn = options.CyclesOn, checkCycles = options.CheckCycles, offsetOn = options.OffsetOn;
  const unsigned segment = unsigned(std::strtoul(options.Segment.c_str(), nullptr, 0));
  const unsigned offset = unsigned(std::strtoul(options.Offset.c_str(), nullptr, 0));
  if (batch) {
    limitOn = checkCycles = true;
    // A batch run gets at least 1,000,000 cycles: an option of "50" means 50,000 and is raised,
    // "2000" stays 2,000,000.
    if (limit < 1000000) limit = 1000000;
  }
  // The run needs some way to end. The cycle limit counts as one only while checkCycles is off,
  // since otherwise reaching it is a failure; then an end offset or a stop point is required.
  if ((!limitOn || checkCycles) && !offsetOn && Target.StopPoints() == 0) return failIndex(testmsg::NoWayToStop, i, 4);

  at = CheckValues(firstLabel);
  if (!Line(at).empty()) return fail(Text(testmsg::LabelMismatch), at, 3);
  // Parameters are written as given, and only after the reload, which resets and loads the
  // program.
  at = WriteValues(firstParameter, false);
  if (!Line(at).empty()) return fail(std::string(), at, 2);
  // Without result lines there is nothing to compare, which is accepted only when statistics are
  // wanted.
  if (Line(firstResult).empty() && !statistics) return failIndex(testmsg::NoResults, firstResult, 1);

  // Both the limit and the statistics must count this run alone, without the cycles spent on
  // loading.
  if (statistics || limitOn) Target.ResetCycles();
  using clock = std::chrono::steady_clock;
  clock::time_point started;
  if (statistics) {
    Target.ResetInstructions();
    started = clock::now();
  }
  // Cleared before the start, so that the check after the run sees only errors of this run.
  Target.ClearDeviceError();
  Target.WaitForStop();
  if (offsetOn)
    Target.RunTo(segment, offset);
  else
    Target.Run();
  bool limitStopped = false;
  while (Target.IsRunning()) {
    Target.ProcessMessages();
    // The limit is tested once per turn, so the program can run somewhat past it; exactly the
    // limit is still allowed. limitStopped keeps Stop from being sent again while the loop waits
    // for the program to halt.
    if (limitOn && !limitStopped && Target.Cycles() > limit) {
      Target.Stop();
      limitStopped = true;
    }
  }
  if (statistics) {
    const auto elapsed = clock::now() - started;
    const double ticks = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    PrintStatistics(ticks / 1e6, ticks, true, Target.Cycles(), Target.Instructions(), Target.Frequency());
    Target.ProcessMessages();
  }
  // With checkCycles off, reaching the limit is a normal end and the results are still compared.
  if (limitStopped && checkCycles) return failIndex(testmsg::CycleLimit, firstResult, 1);

  at = CheckValues(firstResult);
  // A device error outranks the comparison, so its details are dropped. The index from CheckValues
  // still serves: from a failing line or from the closing empty line, one empty line leads to the
  // next test.
  if (Target.DeviceError()) {
    ErrorDetail.clear();
    Found.clear();
    return fail(Text(testmsg::RunError) + MessagePart(Target.MessageText(Target.MessageCount() - 1)), at, 1);
  }
  if (Line(at).empty()) {
    ErrorDetail.clear();
    AddOkMessage(Text(testmsg::Passed));
    ++Passes;
    return at + 1;
  }
  return fail(Text(testmsg::TestFailed), at, 1);
}
