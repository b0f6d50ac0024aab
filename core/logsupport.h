// Appending lines to text files and to the program's log, each log line with a time stamp.
// Every line written ends with CR LF; a text is cut into lines at each line feed.
#pragma once

#include <string>

namespace core {

class CStrings;

// Appends the text to the file (created when missing); failures are ignored.
void AddFileLine(const std::string& fileName, const std::string& text);
// Appends every line of the list, in order, with one opening of the file.
void AddFileLines(const std::string& fileName, const CStrings& lines);
// The text AddFileLines appends: each line cut at its line feeds, each piece ended by CR LF.
std::string FileLinesText(const CStrings& lines);
// Appends "[date time] " and the formatted text to the log file; nothing without a log file name.
void AddLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The log file of this run. StartLogFile names it after the program (its extension, if any,
// replaced by "log") and deletes what an earlier run left there.
void StartLogFile(const std::string& programPath);
void SetLogFileName(const std::string& fileName);
std::string GetLogFileName();

// Message text of the calling thread's last system error (errno).
std::string GetLastErrorStr();

}  // namespace core
