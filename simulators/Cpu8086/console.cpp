/*
 * Carries a program's console text either over the process's standard input and output or through
 * strings in memory that other code fills and inspects. A factory installed at run time picks the
 * console to build, with the terminal as the default. In both forms ReadLine blocks until it has a
 * line, a full buffer or the end of input, and Cancel from another thread breaks that wait.
 * Cancellation sticks, so reads return -1 until Resume is called.
 */
#include "simulators/Cpu8086/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace cpu8086 {

namespace {
std::atomic<ConsoleFactory> Factory{nullptr};

// Takes one line of at most max characters from the front of pending.
long TakeLine(std::string& pending, char* buffer, std::size_t max) {
  std::size_t n = pending.find('\n');
  // The newline belongs to the line: from "ab\ncd" with max 10, find gives 2, n becomes 3 and "cd"
  // stays. With max 2 only "ab" goes out and the newline waits for the next call.
  n = n == std::string::npos ? pending.size() : n + 1;
  n = std::min(n, max);
  std::copy_n(pending.data(), n, buffer);
  pending.erase(0, n);
  return static_cast<long>(n);
}
}  // namespace

void SetConsoleFactory(ConsoleFactory factory) { Factory.store(factory); }

std::unique_ptr<ConsoleProvider> MakeConsole() {
  if (ConsoleFactory f = Factory.load()) return f();
  return std::make_unique<TerminalConsole>();
}

// ---------------------------------------------------------------- terminal

TerminalConsole::TerminalConsole() {
  int fds[2];
  // Non-blocking ends let the drain loop in ReadLine stop at an empty pipe and keep Cancel from
  // hanging on a full one.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    WakeRead = fds[0];
    WakeWrite = fds[1];
  }
}

TerminalConsole::~TerminalConsole() {
  if (WakeRead >= 0) close(WakeRead);
  if (WakeWrite >= 0) close(WakeWrite);
}

bool TerminalConsole::Open(const char* title) {
  SetTitle(title);
  return true;
}

void TerminalConsole::SetTitle(const char* title) {
  if (isatty(STDOUT_FILENO) == 0) return;
  std::string seq = "\033]0;";
  // A BEL or ESC inside the title would end the sequence early. The cast keeps bytes from 80h up,
  // which a signed char would make negative.
  for (const char* c = title; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F) seq += *c;  // no control characters
  seq += '\a';
  Write(seq.data(), seq.size());
}

void TerminalConsole::Write(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

long TerminalConsole::ReadLine(char* buffer, std::size_t max) {
  for (;;) {
    {
      // The lock is released before poll, so Cancel can take it while the reader sleeps.
      std::lock_guard<std::mutex> g(Lock);
      if (Cancelled) return -1;
      // At end of input an unfinished last line is still delivered; the call after it returns 0.
      if (Pending.find('\n') != std::string::npos || Pending.size() >= max || (Ended && !Pending.empty()))
        return TakeLine(Pending, buffer, max);
      if (Ended) return 0;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeRead, POLLIN, 0}};
    const int ready = poll(fds, WakeRead >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (WakeRead >= 0 && (fds[1].revents & POLLIN) != 0) {
      char drain[64];
      while (::read(WakeRead, drain, sizeof drain) > 0) {}
      continue;  // the cancelled flag is looked at above
    }
    // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and marks the end.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char chunk[512];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      std::lock_guard<std::mutex> g(Lock);
      if (n > 0)
        Pending.append(chunk, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        Ended = true;
    }
  }
}

void TerminalConsole::Cancel() {
  {
    std::lock_guard<std::mutex> g(Lock);
    // Set before the wake byte is written: otherwise the reader could drain the byte, find the
    // flag clear and sleep again.
    Cancelled = true;
  }
  if (WakeWrite >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(WakeWrite, &c, 1);
  }
}

void TerminalConsole::Resume() {
  std::lock_guard<std::mutex> g(Lock);
  Cancelled = false;
}

// ---------------------------------------------------------------- scripted

bool ScriptedConsole::Open(const char* title) {
  std::lock_guard<std::mutex> g(Lock);
  ++OpenCount;
  TitleLog.emplace_back(title);
  return true;
}

void ScriptedConsole::SetTitle(const char* title) {
  std::lock_guard<std::mutex> g(Lock);
  TitleLog.emplace_back(title);
}

void ScriptedConsole::Write(const char* text, std::size_t size) {
  std::lock_guard<std::mutex> g(Lock);
  Out.append(text, size);
}

long ScriptedConsole::ReadLine(char* buffer, std::size_t max) {
  std::unique_lock<std::mutex> g(Lock);
  Reading = true;
  Changed.notify_all();
  // Once Ended is set, empty input passes through TakeLine as 0, the same end mark the terminal
  // gives.
  Changed.wait(g, [&] { return Cancelled || Ended || Input.find('\n') != std::string::npos || Input.size() >= max; });
  Reading = false;
  if (Cancelled) return -1;
  return TakeLine(Input, buffer, max);
}

void ScriptedConsole::Cancel() {
  std::lock_guard<std::mutex> g(Lock);
  Cancelled = true;
  Changed.notify_all();
}

void ScriptedConsole::Resume() {
  std::lock_guard<std::mutex> g(Lock);
  Cancelled = false;
}

void ScriptedConsole::Close() {
  std::lock_guard<std::mutex> g(Lock);
  ++CloseCount;
}

void ScriptedConsole::Type(const std::string& text) {
  std::lock_guard<std::mutex> g(Lock);
  // Pieces join up: "12" then "3\n" reads as one line, "123\n", if max allows.
  Input += text;
  Changed.notify_all();
}

std::string ScriptedConsole::Output() {
  std::lock_guard<std::mutex> g(Lock);
  return Out;
}

std::vector<std::string> ScriptedConsole::Titles() {
  std::lock_guard<std::mutex> g(Lock);
  return TitleLog;
}

int ScriptedConsole::Opens() {
  std::lock_guard<std::mutex> g(Lock);
  return OpenCount;
}

int ScriptedConsole::Closes() {
  std::lock_guard<std::mutex> g(Lock);
  return CloseCount;
}

bool ScriptedConsole::Waiting() {
  std::lock_guard<std::mutex> g(Lock);
  return Reading;
}

}  // namespace cpu8086
