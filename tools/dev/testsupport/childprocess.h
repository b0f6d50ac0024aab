// Running a program from a test: an argument vector (no shell), the folder the child works
// in, its standard input given as text, its standard output and error collected, and a
// bounded wait that ends a child which hangs instead of holding the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
  // The child changes into this folder itself; the test process never does. Empty: the
  // test's own folder.
  std::filesystem::path Folder;
  // The text of its standard input; without it the child reads /dev/null.
  std::optional<std::string> Input;
  // Variables set for the child ("NAME=value"), over the test's own environment.
  std::vector<std::string> Environment;
  // Standard error joins standard output in the order written (Err stays empty).
  bool MergeErrors = false;
  // Standard output and error go to /dev/null: nothing is collected (a benchmark's runs).
  bool DiscardOutput = false;
  // Killed after this long; the result then says TimedOut.
  std::chrono::seconds Limit{300};
  // A cap on the child's address space in bytes (0: none), so a run that would take ever
  // more memory fails at that size instead of taking the machine's.
  std::uint64_t AddressSpaceLimit = 0;
};

struct ChildResult {
  bool Started = false;   // false when the program could not be run at all
  bool TimedOut = false;  // ended by the limit
  int Status = -1;        // exit status, 128 + signal when a signal ended it, -1 when not started
  int Signal = 0;         // the signal that ended it; 0 when it exited
  std::string Out;        // standard output
  std::string Err;        // standard error
  long MaxRssKb = 0;      // the child's peak resident memory
  bool Ok() const { return Started && Signal == 0 && Status == 0; }
  // The status of a child that exited; -1 when it did not start or a signal ended it.
  int ExitStatus() const { return Started && Signal == 0 ? Status : -1; }
};

// A program running beside the test; its output is collected while it runs.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a child still running is killed
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is a path (a relative one from the child's folder), or a name looked up on
  // PATH. False when it could not be run.
  bool Start(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // Collects what is ready, waiting up to `wait` for something to arrive; true once the
  // child has ended.
  bool Poll(std::chrono::milliseconds wait = {});
  // Waits until the child ends or the limit (counted from Start) passes, then kills it.
  const ChildResult& Wait();
  void Kill();
  const ChildResult& Result() const { return result_; }

 private:
  bool Pump(int timeoutMs);  // one round of reading and writing; true once ended
  void Reap(int flags);
  void Drain();
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1, pidFd_ = -1;
  std::string input_;
  std::size_t written_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool ended_ = false;
  ChildResult result_;
};

// Starts the program and waits for it within the limit.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});
// What a run of a program said, its standard error joined to its standard output in the
// order written, and its exit status (-1 when it did not start or a signal ended it).
struct MergedRun {
  int status = -1;
  std::string out;
};
MergedRun RunMerged(const std::vector<std::string>& argv, ChildOptions options = {});

// The lines of `expected` that `text` does not hold in that order, each looked for from
// where the last one found starts; empty when all are there.
std::vector<std::string> MissingInOrder(const std::string& text, const std::vector<std::string>& expected);

// A /bin/sh command line, for the few callers that need the shell's own work.
ChildResult RunShell(const std::string& line, const ChildOptions& options = {});

// The full path of a program on PATH (a name with a slash is taken as it is when it can be
// run); empty when there is none.
std::string FindProgram(const std::string& name);
inline bool HaveProgram(const std::string& name) { return !FindProgram(name).empty(); }

}  // namespace testsupport
