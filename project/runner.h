// Running translators, output filters and command lists as child processes. A child starts
// from an argument vector (never through a shell unless it is a shell script), in its own
// process group, with stdin from /dev/null; a tool whose output goes through a filter has its
// standard output and error captured, then fed to the filter, whose output lines come back.
// While the batch tester runs, a run that takes longer than the time-out is killed with its
// whole process group; outside it, a run can be stopped from the user interface.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "core/stringsupport.h"

// The run-time state of translator runs, owned by the application-wide object.
struct CRunControl {
  bool BatchMode = false;
  int TranslatorTimeout = 60000;  // milliseconds, while BatchMode is set
  bool TranslatorTimedOut = false;
  // Set (from any thread, or from OnIdle) to stop the run in progress.
  std::atomic<bool> StopRequested{false};
  // Called about every 50 ms while a child runs, so that the user interface stays alive.
  std::function<void()> OnIdle;
};

struct CRunResult {
  bool Started = false;
  int ExitCode = -1;  // when it ended normally
  int Signal = 0;     // when a signal ended it
  bool TimedOut = false;
  bool Stopped = false;  // stopped on request
  bool Succeeded() const { return Started && Signal == 0 && !TimedOut && !Stopped && ExitCode == 0; }
};

// Quoting of one name for a command line that SplitCommandLine reads back: unchanged when it
// holds no blank, double quote, backslash or control character, else in double quotes with
// '"' and '\' escaped by a backslash; "" for an empty name.
std::string QuoteArgument(std::string_view text);
// Splits a command line into arguments at blanks and tabs; double quotes group (and are
// removed), and inside them a backslash escapes '"' and '\'.
core::CTextList SplitCommandLine(std::string_view line);
// Quoting of one name for /bin/sh: every character outside [A-Za-z0-9_./+,:=@%-] gets a
// backslash, so no character of the name can start an expansion, even inside double quotes.
std::string ShellEscape(std::string_view text);

// The environment of a child: the current one with the folders put in front of PATH
// (";" in the folders text read as ":"); the current one unchanged for an empty text.
core::CTextList MakePathEnvironment(std::string_view folders);

// Starts the program with the arguments (argv[0] is the program), in the folder (the
// program's own folder when empty), with the path folders in front of PATH. A program whose
// extension is "sh" runs through /bin/sh. When output is given, the tool's standard output
// and then its standard error go through the filter program (with its arguments), and the
// filter's output lines (ended by LF or CR LF; a last line without an end is kept) are
// appended to output. The result tells how the tool ended.
CRunResult ExecuteProgram(CRunControl& control, const std::string& program, const core::CTextList& args,
                          const std::string& folder, const std::string& pathFolders,
                          const std::string& filterProgram = {}, const core::CTextList& filterArgs = {},
                          core::CTextList* output = nullptr);

// Runs the lines as one /bin/sh script from a new temporary folder, in the folder given.
CRunResult ExecuteBatch(CRunControl& control, const core::CTextList& lines, const std::string& folder);
