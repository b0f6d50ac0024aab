/*
 * Runs a child process to its end and reports how it ended, with helpers that quote, split and
 * escape command text. ExecuteProgram prepares the environment, starts the tool through Spawn and
 * hands the pid to WaitChild, which polls, collects output and reaps the child. With a filter
 * there are two runs in sequence: the tool's output is held in memory until it ends, then a thread
 * feeds it to the filter while WaitChild collects the answer. ExecuteBatch goes the same way with
 * a temporary script. The caller's CRunControl is shared by these runs; StopRequested is only read
 * here, so clearing it is left to the caller.
 */
#include "project/runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/paths.h"
#include "core/strconv.h"

using core::CTextList;
using core::GetExt;
using core::GetFilePath;
using core::IsFileExists;
using core::SameText;

extern char** environ;

namespace {

// The longest sleep of one pass in WaitChild, so it also bounds how late a stop request or a
// time-out is noticed.
constexpr int kPollMs = 50;

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 names, count as plain rather than
// as negative values below the blank.
bool IsPlainArgChar(unsigned char c) { return c > ' ' && c != '"' && c != '\\' && c != 0x7F; }

bool IsShellSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("_./+,:=@%-", c) != nullptr;
}

// A pipe whose two ends are closed on exec; the child gets its end through dup2.
struct CPipe {
  int Read = -1, Write = -1;
  bool Open() {
    int fd[2];
    // Without close-on-exec the filter would inherit the write end of its own input pipe and never
    // see end of file there.
    if (pipe2(fd, O_CLOEXEC) != 0) return false;
    Read = fd[0];
    Write = fd[1];
    return true;
  }
  // Resets the caller's variable, so a second close, or the destructor after it, does nothing. An
  // end handed to another owner is set to -1 for the same reason.
  static void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~CPipe() {
    CloseFd(Read);
    CloseFd(Write);
  }
};

struct CSpawnAttrs {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  CSpawnAttrs() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attr);
  }
  ~CSpawnAttrs() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
  }
};

// Starts a child in its own process group. A file descriptor of -1 for stdout or stderr keeps
// ours; stdin is /dev/null when none is given. Returns the pid, or -1.
pid_t Spawn(const std::string& program, const CTextList& args, const std::string& folder, const CTextList& env, int in,
            int out, int err) {
  std::string exe = program;
  std::vector<std::string> argv;
  if (SameText(GetExt(program), "sh")) {
    exe = "/bin/sh";
    argv.push_back(exe);
    argv.push_back(program);
  } else {
    argv.push_back(program);
  }
  // args[0] is skipped because the program's name already stands in argv; for a script, /bin/sh
  // comes before it.
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(args[i]);
  std::vector<char*> av, ev;
  // The pointers are taken only once argv is complete, since a later push_back could move the
  // strings.
  for (auto& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  CTextList envCopy = env;
  for (auto& e : envCopy) ev.push_back(e.data());
  ev.push_back(nullptr);

  CSpawnAttrs s;
  if (in >= 0)
    posix_spawn_file_actions_adddup2(&s.Actions, in, 0);
  else
    posix_spawn_file_actions_addopen(&s.Actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&s.Actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&s.Actions, err, 2);
  const std::string dir = folder.empty() ? GetFilePath(program) : folder;
  // The folder is changed before the exec, so a relative program path is looked up from the new
  // folder.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&s.Actions, dir.c_str());
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals stay ignored across an exec, so these go back to their default action, and the
  // empty mask keeps the child from inheriting signals blocked in the calling thread.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&s.Attr, &none);
  posix_spawnattr_setsigdefault(&s.Attr, &defaults);
  // Group 0 means a new group whose number is the child's pid; the kill(-pid) in WaitChild depends
  // on it.
  posix_spawnattr_setpgroup(&s.Attr, 0);
  posix_spawnattr_setflags(&s.Attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &s.Actions, &s.Attr, av.data(), ev.data()) != 0) return -1;
  return pid;
}

// WaitChild closes Fd and sets it to -1 in its own copy; Data belongs to the caller and must
// outlive the wait.
struct CCapture {
  int Fd;
  std::string* Data;
};

// Reads what the descriptor holds now; false at its end (or on an error).
bool DrainFd(int fd, std::string& data) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, size_t(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

void FillStatus(CRunResult& r, int status) {
  if (WIFEXITED(status))
    r.ExitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.Signal = WTERMSIG(status);
}

// Waits for the child while collecting the captures (their descriptors are closed here).
// In batch mode the run is limited to the time-out; a stop request ends it at once. Either
// kills the child's whole process group.
CRunResult WaitChild(CRunControl& control, pid_t pid, std::vector<CCapture> caps) {
  CRunResult r;
  r.Started = true;
  // DrainFd reads until nothing is left, so on a blocking descriptor it would hang while the child
  // is silent.
  for (auto& c : caps) fcntl(c.Fd, F_SETFL, fcntl(c.Fd, F_GETFL) | O_NONBLOCK);
  int pidfd = -1;
#ifdef SYS_pidfd_open
  // This descriptor becomes readable when the child ends, which wakes poll at once. If the call
  // fails it is -1, and the end is found by waitpid after a poll time-out instead.
  pidfd = int(syscall(SYS_pidfd_open, pid, 0));
#endif
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  bool exited = false;
  auto killGroup = [&] {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // Reaping here leaves no zombie behind and cannot wait long, since SIGKILL can't be caught.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    exited = true;
  };
  while (true) {
    std::vector<pollfd> fds;
    if (pidfd >= 0) fds.push_back({pidfd, POLLIN, 0});
    for (auto& c : caps)
      if (c.Fd >= 0) fds.push_back({c.Fd, POLLIN, 0});
    poll(fds.data(), fds.size(), pidfd >= 0 || !fds.empty() ? kPollMs : 10);
    // Draining on each pass keeps a talkative child from blocking on a full pipe. A capture at its
    // end is closed and drops out of the next poll, which would otherwise return immediately each
    // time.
    for (auto& c : caps)
      if (c.Fd >= 0 && !DrainFd(c.Fd, *c.Data)) CPipe::CloseFd(c.Fd);
    if (!exited) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid || (w < 0 && errno == ECHILD)) exited = true;
    }
    // The exit is tested before the stop request and the time-out, so a child that has already
    // ended keeps its real status.
    if (exited) break;
    if (control.StopRequested.load()) {
      killGroup();
      r.Stopped = true;
      break;
    }
    if (control.BatchMode) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (ms >= control.TranslatorTimeout) {
        killGroup();
        r.TimedOut = true;
        control.TranslatorTimedOut = true;
        break;
      }
    }
    if (control.OnIdle) control.OnIdle();
  }
  // What the child wrote last is in the pipes now; writers that outlive it are not waited for.
  for (auto& c : caps)
    if (c.Fd >= 0) {
      DrainFd(c.Fd, *c.Data);
      CPipe::CloseFd(c.Fd);
    }
  if (pidfd >= 0) close(pidfd);
  if (!r.Stopped && !r.TimedOut) FillStatus(r, status);
  return r;
}

// Empty lines are kept, but a final line end adds none: "a\r\n\nb\n" gives "a", "" and "b".
void SplitLines(const std::string& text, CTextList& lines) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t stop = end;
    if (stop > pos && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, pos, stop - pos);
    pos = last ? end : end + 1;
  }
}

// One write may take only part of the data, hence the loop. An error such as a closed reader drops
// the rest silently.
void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

// For example, a b\c becomes "a b\\c", which SplitCommandLine turns back into a b\c.
std::string QuoteArgument(std::string_view text) {
  if (text.empty()) return "\"\"";
  bool plain = true;
  for (unsigned char c : text)
    if (!IsPlainArgChar(c)) plain = false;
  if (plain) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Quoted and bare parts that touch form one argument: a"b c"d gives ab cd. Outside quotes a
// backslash is an ordinary character, and a quote left open runs to the end of the line.
CTextList SplitCommandLine(std::string_view line) {
  CTextList args;
  std::string cur;
  bool inToken = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // clang-format off
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) cur += line[++i];
      else if (c == '"') quoted = false;
      else cur += c;
      // clang-format on
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inToken) args.push_back(cur);
      cur.clear();
      inToken = false;
      continue;
    }
    // Set before the quote is looked at, so that "" yields an empty argument instead of none.
    inToken = true;
    if (c == '"')
      quoted = true;
    else
      cur += c;
  }
  if (inToken) args.push_back(cur);
  return args;
}

std::string ShellEscape(std::string_view text) {
  if (text.empty()) return "''";
  std::string out;
  for (unsigned char c : text) {
    // The shell removes a backslash followed by a line end, so a line end is put in single quotes
    // instead.
    if (c == '\n') {
      out += "'\n'";
      continue;
    }
    if (!IsShellSafe(c)) out += '\\';
    out += char(c);
  }
  return out;
}

CTextList MakePathEnvironment(std::string_view folders) {
  CTextList env;
  int pathIndex = -1;
  for (char** e = environ; e && *e; ++e) {
    env.emplace_back(*e);
    if (std::strncmp(*e, "PATH=", 5) == 0) pathIndex = int(env.size()) - 1;
  }
  if (folders.empty()) return env;
  std::string f(folders);
  for (char& c : f)
    if (c == ';') c = ':';
  // With folders "/a;/b" and PATH=/bin the child gets PATH=/a:/b:/bin. Only the copied list
  // changes, not this process's environment.
  if (pathIndex >= 0)
    env[size_t(pathIndex)] = "PATH=" + f + ":" + env[size_t(pathIndex)].substr(5);
  else
    env.push_back("PATH=" + f);
  return env;
}

CRunResult ExecuteProgram(CRunControl& control, const std::string& program, const CTextList& args,
                          const std::string& folder, const std::string& pathFolders, const std::string& filterProgram,
                          const CTextList& filterArgs, CTextList* output) {
  const CTextList env = MakePathEnvironment(pathFolders);
  CTextList argv = args;
  if (argv.empty()) argv.push_back(program);
  if (filterProgram.empty()) {
    const pid_t pid = Spawn(program, argv, folder, env, -1, -1, -1);
    if (pid < 0) return CRunResult();
    return WaitChild(control, pid, {});
  }

  // The tool with both outputs captured.
  std::string toolOut, toolErr;
  CRunResult result;
  {
    CPipe out, err;
    if (!out.Open() || !err.Open()) return CRunResult();
    const pid_t pid = Spawn(program, argv, folder, env, -1, out.Write, err.Write);
    CPipe::CloseFd(out.Write);
    CPipe::CloseFd(err.Write);
    if (pid < 0) return CRunResult();
    result = WaitChild(control, pid, {{out.Read, &toolOut}, {err.Read, &toolErr}});
    out.Read = err.Read = -1;  // closed by WaitChild
  }
  // The output of a tool that was cut short is dropped and the filter isn't started.
  if (result.TimedOut || result.Stopped) return result;

  // The filter reads what the tool wrote and writes message lines.
  CPipe a, b;
  if (!a.Open() || !b.Open()) return result;
  CTextList fargv = filterArgs;
  if (fargv.empty()) fargv.push_back(filterProgram);
  const pid_t fpid = Spawn(filterProgram, fargv, {}, MakePathEnvironment({}), a.Read, b.Write, -1);
  // The filter must hold the only read end: once it ends, the writer's write then fails. With a
  // copy open here, the writer could block on a full pipe and the join below would never return.
  CPipe::CloseFd(a.Read);
  CPipe::CloseFd(b.Write);
  if (fpid < 0) return result;
  const int writeEnd = a.Write;
  a.Write = -1;
  // A separate thread writes because the filter may answer before it has read everything; with one
  // thread both sides could wait on full pipes. Closing the write end gives the filter its end of
  // file.
  std::thread writer([writeEnd, data = toolOut + toolErr] {
    // A filter that ends without reading makes the writes fail instead of raising SIGPIPE.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    WriteAll(writeEnd, data);
    close(writeEnd);
  });
  std::string filtered;
  const int readEnd = b.Read;
  b.Read = -1;
  const CRunResult fr = WaitChild(control, fpid, {{readEnd, &filtered}});
  writer.join();
  // Only a time-out or stop of the filter reaches the result; its exit code is not passed on. The
  // time-out is counted afresh for the filter.
  if (fr.TimedOut) result.TimedOut = true;
  if (fr.Stopped) result.Stopped = true;
  if (output) SplitLines(filtered, *output);
  return result;
}

CRunResult ExecuteBatch(CRunControl& control, const CTextList& lines, const std::string& folder) {
  std::error_code ec;
  // mkdtemp replaces the XXXXXX in place, so tmp afterwards holds the name of the new folder.
  std::string tmp = (std::filesystem::temp_directory_path(ec) / "BATXXXXXX").string();
  if (ec || !mkdtemp(tmp.data())) return CRunResult();
  // The "sh" extension makes Spawn use /bin/sh, so the file needs no execute permission.
  const std::string script = tmp + "/tmp.sh";
  CRunResult r;
  {
    // The inner block closes the stream, so the whole script is on disk before the shell reads it.
    std::ofstream f(script, std::ios::binary);
    for (const auto& l : lines) f << l << '\n';
  }
  if (IsFileExists(script)) r = ExecuteProgram(control, script, {script}, folder, {});
  // The script goes first, since remove deletes a folder only when it is empty.
  std::filesystem::remove(script, ec);
  std::filesystem::remove(tmp, ec);
  return r;
}
