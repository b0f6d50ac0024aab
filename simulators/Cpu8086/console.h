// The console a Cpu8086 program reads and writes through its DOS services. The processor
// opens it on first use and closes it at power-on, at program end and when it dies; what
// it is (a window of the environment, the program's own terminal, a script in tests) is
// up to the provider. Each processor owns its own console.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cpu8086 {

class ConsoleProvider {
 public:
  virtual ~ConsoleProvider() = default;
  // Shows the console with a title; false when it cannot be opened.
  virtual bool Open(const char* title) = 0;
  virtual void SetTitle(const char* title) = 0;
  virtual void Write(const char* text, std::size_t size) = 0;
  // Reads one line of at most max characters into buffer: the line feed ends it and is
  // kept when it fits; what does not fit stays for the next read. Returns the number of
  // characters (0 at the end of input), or -1 when the read was cancelled.
  virtual long ReadLine(char* buffer, std::size_t max) = 0;
  // From any thread: a pending or later read returns -1 until Resume.
  virtual void Cancel() = 0;
  // Reads may block again (a new run starts).
  virtual void Resume() = 0;
  virtual void Close() = 0;
};

// Makes the console of a new processor. The environment installs one that opens a window
// through its widget layer; without one, processors use the terminal of the program.
using ConsoleFactory = std::unique_ptr<ConsoleProvider> (*)();
void SetConsoleFactory(ConsoleFactory factory);
std::unique_ptr<ConsoleProvider> MakeConsole();

// The program's own terminal: standard input and output.
class TerminalConsole final : public ConsoleProvider {
 public:
  TerminalConsole();
  ~TerminalConsole() override;
  bool Open(const char* title) override;
  void SetTitle(const char* title) override;
  void Write(const char* text, std::size_t size) override;
  long ReadLine(char* buffer, std::size_t max) override;
  void Cancel() override;
  void Resume() override;
  void Close() override {}

 private:
  int WakeRead = -1, WakeWrite = -1;  // a pipe that wakes a waiting read
  std::mutex Lock;
  bool Cancelled = false;
  bool Ended = false;
  std::string Pending;  // read from the terminal, not yet handed out
};

// A console that plays given input and records everything, for tests. A read with no
// input left waits until more is given, the input is ended, or the read is cancelled.
class ScriptedConsole final : public ConsoleProvider {
 public:
  bool Open(const char* title) override;
  void SetTitle(const char* title) override;
  void Write(const char* text, std::size_t size) override;
  long ReadLine(char* buffer, std::size_t max) override;
  void Cancel() override;
  void Resume() override;
  void Close() override;

  void Type(const std::string& text);  // more input
  std::string Output();
  std::vector<std::string> Titles();
  int Opens();
  int Closes();
  bool Waiting();  // a read is waiting for input

 private:
  std::mutex Lock;
  std::condition_variable Changed;
  std::string Input, Out;
  std::vector<std::string> TitleLog;
  bool Cancelled = false, Ended = false, Reading = false;
  int OpenCount = 0, CloseCount = 0;
};

}  // namespace cpu8086
