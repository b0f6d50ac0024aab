// The console drivers' message sink: counts errors and warnings, prints a console line for
// each message, appends a record to the ".err" message file, prints the summary with the
// elapsed time, and removes the message file again when nothing was reported.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "toolmsg/tool_message.h"

namespace toolmsg {

class CToolMessageSink {
 public:
  // console receives the printed lines (standard output in the drivers).
  explicit CToolMessageSink(std::FILE* console = stdout);
  ~CToolMessageSink();
  CToolMessageSink(const CToolMessageSink&) = delete;
  CToolMessageSink& operator=(const CToolMessageSink&) = delete;

  // Closes any open file first, then creates (or empties) name. When that fails no file is
  // open and standard error says so: messages are still counted and printed, and nothing is
  // written or removed later. A later failure to write the file is reported there too.
  bool Open(const std::string& name);
  // Closes the file; removes it when no error and no warning was counted. Clears the name
  // and both counts.
  void Close();

  // Record with kind byte = low 8 bits of kind, count, print "Error " / "Warning " line.
  void Error(int kind, int line, int column, const char* text);
  void Warning(int kind, int line, int column, const char* text);

  void StartTimer();
  void PrintSummary();
  void Print(std::string_view text);

  void SetConsole(bool on) { console_on_ = on; }
  bool ConsoleOn() const { return console_on_; }
  // A driver's -E option: "-E-" turns the console off for the rest of the run, any other -E
  // leaves it as it is. False, doing nothing, for another option.
  bool ConsoleOption(const char* option);

  // A refusal before anything is written, the message file included (it may be the very
  // file that would be lost): counted and printed, said on standard error as well, then the
  // summary. The driver's exit code.
  int Refuse(const std::string& text);
  // The summary, then the driver's exit code: -1 after an error or when the run failed.
  int Finish(bool ok);
  // Runs run; a ToolException (the tool chain's, whose Text() says what failed) or any
  // standard exception it throws becomes one error without a position.
  template <class ToolException, class Run>
  void Guard(Run&& run) {
    try {
      run();
    } catch (const ToolException& e) {
      Error(kKindError, 0, 0, e.Text());
    } catch (const std::exception& e) {
      Error(kKindError, 0, 0, e.what());
    }
  }
  std::uint32_t ErrorCount() const { return errors_; }
  std::uint32_t WarningCount() const { return warnings_; }
  const std::string& FileName() const { return name_; }

  // Milliseconds of a monotonic clock, wrapping at 32 bits.
  static std::uint32_t TickCount();

 private:
  void Report(const char* prefix, int kind, int line, int column, const char* text);
  void RestoreIfUnlinked();
  // Says once on standard error that the message file could not be written.
  void WriteFailed(int error);

  std::FILE* console_;
  std::string name_;
  std::FILE* file_ = nullptr;
  dev_t file_dev_ = 0;
  ino_t file_ino_ = 0;
  std::uint32_t errors_ = 0;
  std::uint32_t warnings_ = 0;
  bool console_on_ = true;
  bool write_failed_ = false;
  std::uint32_t start_ = 0;
};

}  // namespace toolmsg
