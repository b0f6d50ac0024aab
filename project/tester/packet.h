// Packet testing: every source file matching a mask, or every sub-folder of a source folder
// (one program each), is copied into a work folder, made the current project, built, loaded
// and run to its stop point, several passes each. Each program gets one line of the packet
// report with a code for the first stage that failed, and the sources of failed programs
// are copied into result folders sorted by that stage.
//
// A packet run is BeginVerify, one DoVerify per desktop, EndVerify. The engine reaches the
// projects and the debugger only through IPacketTarget, so the tests drive it headless.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/runfiles.h"

struct CPacketSettings {
  std::string FilesMask, TempDir, ResultDir, ReportName;
  bool AppendReport = false;
  int CompileDelay = 60, ExecuteDelay = 10, PassCount = 1;  // seconds, seconds, passes
};

// The settings file: one "Name = value" line per setting, in the order of the fields.
std::vector<std::string> WritePacketSettings(const CPacketSettings& settings);
// Unknown names and damaged lines give messages ("Line %d: ..."); false when there was any.
// The settings named keep their values; the others keep what they held.
bool ReadPacketSettings(const std::vector<std::string>& lines, CPacketSettings& settings,
                        std::vector<std::string>& messages);

class IPacketTarget {
 public:
  virtual bool CheckProcessors() = 0;
  virtual std::string ProcessorName() = 0;
  // The command line of the current project's translator for files of the mask; empty
  // when none handles them.
  virtual std::string TranslatorCmd(const std::string& mask) = 0;
  virtual std::string ProjectName() = 0;
  virtual void SetBatchMode(bool on) = 0;
  virtual void SetTranslatorTimeout(int milliseconds) = 0;
  // Empties the current project and names it.
  virtual void NewProject(const std::string& name) = 0;
  virtual void AddProjectFile(const std::string& file) = 0;
  virtual void Build() = 0;
  virtual bool TranslatorTimedOut() = 0;
  virtual void ClearTranslatorTimedOut() = 0;
  virtual int ErrorCount() = 0;
  virtual void ReLoad() = 0;
  virtual bool IsLoaded() = 0;
  // Break records of the loaded debug information: stop points, set points, check points.
  virtual int StopPoints() = 0;
  virtual int SetPoints() = 0;
  virtual int CheckPoints() = 0;
  virtual bool VerifyFailed() = 0;
  virtual void ClearVerifyFailed() = 0;
  virtual bool DeviceError() = 0;
  virtual void ClearDeviceError() = 0;
  // Waits for the simulation to stop; when it has not stopped within the time it is
  // stopped and false is returned.
  virtual bool WaitForStopWithin(unsigned milliseconds) = 0;
  virtual void WaitForStop() = 0;
  virtual void Run() = 0;
  virtual void Stop() = 0;

 protected:
  ~IPacketTarget() = default;
};

namespace pktmsg {
// Indices of the packet report's texts (line 1 at index 1).
enum : int {
  Line = 1,       // five texts: program, passed, not compiled, not loaded, not executed
  Processor = 2,  // one value each, 2 to 5
  Translator = 3,
  SourceFolder = 4,
  SourceExt = 5,
  Heading = 6,  // the two column-heading lines
  Rule = 7,
  Passed = 8,  // one count each, 8 to 11
  NotCompiled = 9,
  NotLoaded = 10,
  NotExecuted = 11,
  Elapsed = 12,  // minutes, seconds, milliseconds
  // The closing block: the codes' heading and their lines, where the failed sources lie,
  // the end line.
  Legend = 13,
  LegendPassed = 14,
  LegendBuild = 15,
  LegendLoad = 16,
  LegendRun = 17,
  FailedSources = 18,
  ReportEnd = 19,
  NoWorkFolder = 20,
  NoPasses = 21,          // a pass count below 1
  Overlapping = 22,       // a folder that is, holds or lies in the source folder: that folder, the source folder
  ReportInFolder = 23,    // the report file, the source, work or result folder it would lie in
  NoReportName = 24,      // the settings name no report file
  Outside = 25,           // a folder or the report out of the packet's folder: its name, the packet's folder
  HoldsInput = 26,        // a work or result folder holding a file the packet reads: the folder, the file
  ReportOverInput = 27,   // the report would replace a file the packet reads: the report, the file
  ReportNotAFile = 28,    // something other than a regular file stands at the report's name
  WorkFileInTheWay = 29,  // the work folder holds a file the copy of a program would replace: the folder, the name
  Count
};
}  // namespace pktmsg
// The built-in texts: the English column of the table of codes, English and Russian texts
// (packet.cpp), from which the language files' PacketReports lists are written.
const std::vector<std::string>& DefaultPacketReports();
// The table's column of one language, as the language file lists it.
std::vector<std::string> PacketReportsIn(bool russian);
// Entry index of the language's table, or the built-in English one when the table lacks it.
std::string PacketReportText(const std::vector<std::string>& reports, int index);

// Formats a text of a language table with values given as texts: each "%s", "%d" (with
// flags "-" and "0" and a width) takes the next value; "%%" is a percent sign. A conversion
// with no value left prints nothing, so a damaged table never reads past its values.
std::string FormatTableText(const std::string& format, const std::vector<std::string>& values);

class CPacketTester {
 public:
  enum CReportType { Passed, NotCompiled, NotLoaded, NotExecuted };

  explicit CPacketTester(IPacketTarget& target) : Target(target) {}

  CPacketSettings Settings;
  // Relative names (mask, folders, report) resolve against it; the report's folder is the
  // one it named at BeginVerify. Unless PacketFolder is given it is the packet's folder: its
  // work and result folders and its report lie inside it.
  std::string StartDir;
  // The folder of the settings file when they came from one: then the packet's folder instead
  // of StartDir.
  std::string PacketFolder;
  // The files the run reads besides the sources (the settings file, the list, the desktop):
  // no work or result folder may hold them, and the report may not replace them.
  std::vector<std::string> Inputs;
  // The PacketReports table of the language (empty: English built in) and the text of a
  // missing folder (one value).
  std::vector<std::string> Reports;
  std::string FolderMissing = "The folder %s does not exist";
  // Progress: 1 begin (packets), 2 steps of a packet, 3 steps done, 4 program under way, 5 end.
  std::function<void(int cmd, int data, const std::string& text)> OnProgressCmd;
  // The millisecond clock and the date line's text; the tests replace them.
  std::function<std::uint64_t()> Clock;
  std::function<std::string()> Now;

  void BeginVerify(int count);
  void DoVerify();
  void EndVerify();

  // The report under construction (BeginVerify to EndVerify).
  std::vector<std::string> PacketReport;
  int CountPassed = 0, CountNotCompiled = 0, CountNotLoaded = 0, CountNotExecuted = 0;
  // A packet could not start (a folder missing or refused, no passes).
  bool PacketRefused = false;
  // The report would lie where the packet takes or replaces files: it is not written.
  bool ReportRefused = false;
  // Nothing failed and nothing was refused.
  bool AllPassed() const { return !PacketRefused && CountNotCompiled + CountNotLoaded + CountNotExecuted == 0; }
  // Minutes, seconds and milliseconds of an elapsed time, formatted by the Elapsed text.
  std::string ElapsedText(std::uint64_t milliseconds) const;

 private:
  std::string Text(int index) const;
  std::string Absolute(const std::string& name) const;
  void Progress(int cmd, int data, const std::string& text);
  bool VerifyCurrentProject(const std::string& name);
  void VerifyCurrentProjectN(const std::string& name);
  void AddFileReport(const std::string& name, CReportType type, int code);
  void CopyFiles(const COpenFolder& target, const std::string& name);
  void CopyInto(const std::string& from, const COpenFolder& folder, const std::string& name);
  void RemoveOwn(const COpenFolder& folder, const std::string& name);
  void ClearWorkDir();
  void ReleaseFolders();
  std::string RefusedFolder(const std::string& folder) const;
  std::string PacketBase() const { return PacketFolder.empty() ? Absolute("") : PacketFolder; }
  bool CheckFileDisagrees(const std::string& name);

  IPacketTarget& Target;
  std::uint64_t StartTime = 0;
  std::string ReportPath;
  std::string SourceDir, WorkDir, SourceExt;
  // What the work folder held before the packet began (device and inode of each regular
  // file): emptying it between programs deletes only what the packet put there.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> KeptWorkFiles;
  // The files the packet wrote since BeginVerify (device and inode): a copy replaces only
  // these.
  std::set<std::pair<std::uint64_t, std::uint64_t>> Written;
  // The work folder and the three result folders of the packet under way, held open from
  // their checks to the end of DoVerify.
  COpenFolder WorkFolder;
  COpenFolder ResultFolders[3];
  unsigned ExecuteTimeout = 0;
  int ResultCopyMode = 1;
};
