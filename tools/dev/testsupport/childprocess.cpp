/*
 * Runs a child program with its standard streams on pipes or /dev/null and gathers its output and
 * its end in a ChildResult. Start builds arguments, environment and pipes, then launches by
 * posix_spawn, or by fork and exec when memory is capped. From there Pump does the work: one poll
 * over the open descriptors moves bytes both ways and notices the exit. Poll and Wait drive Pump,
 * Reap records the exit status once, and Drain empties the pipes afterwards. A descriptor field of
 * -1 means closed, which the methods rely on to skip it.
 */
#include "tools/dev/testsupport/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>

extern char** environ;

namespace testsupport {

namespace {

// Resetting to -1 makes a second call on the same variable do nothing, so the cleanup paths may
// overlap.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A pipe whose ends are closed on exec; the child duplicates the ends it keeps.
bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry between colons stands for the current folder: with PATH "/a::/b" and name "x"
    // the tries are /a/x, ./x and /b/x.
    const std::string full = (dir.empty() ? "." : dir) + "/" + name;
    // X_OK also succeeds on a folder that can be searched, hence the second test. The result is
    // made absolute because Start changes the child's folder before the exec.
    if (access(full.c_str(), X_OK) == 0 && !std::filesystem::is_directory(full))
      return std::filesystem::absolute(full).string();
  }
  return {};
}

// Kill also reaps, so no zombie stays behind.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended_) Kill();
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  CloseFd(pidFd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const ChildOptions& options) {
  result_ = ChildResult{};
  ended_ = false;
  // The limit counts from here, so time spent launching is part of it.
  deadline_ = std::chrono::steady_clock::now() + options.Limit;
  if (argv.empty()) return false;
  // A path is taken as it is, after the change of folder; a bare name is looked up here.
  const std::string program = argv[0].find('/') != std::string::npos ? argv[0] : FindProgram(argv[0]);
  if (program.empty()) return false;
  // These pointers refer to the strings in argv, which must stay unchanged until the program is
  // launched.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string folder = options.Folder.string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // The comparison includes the '=': "HOME=/x" displaces an inherited "HOME=/root" but leaves
    // "HOMEPAGE=y" alone. An entry without '=' displaces nothing.
    const auto replaced = [&](const std::string& set) {
      const std::size_t eq = set.find('=');
      return eq != std::string::npos && entry.substr(0, eq + 1) == std::string_view(set).substr(0, eq + 1);
    };
    if (std::none_of(options.Environment.begin(), options.Environment.end(), replaced)) env.push_back(*e);
  }
  for (const std::string& set : options.Environment) env.push_back(const_cast<char*>(set.c_str()));
  env.push_back(nullptr);
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, execPipe[2] = {-1, -1};
  const bool collect = !options.DiscardOutput;
  const bool limited = options.AddressSpaceLimit != 0;
  const auto closeAll = [&] {
    for (int* p : {inPipe, outPipe, errPipe, execPipe}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  };
  if ((options.Input && !MakePipe(inPipe)) || (collect && !MakePipe(outPipe)) ||
      (collect && !options.MergeErrors && !MakePipe(errPipe)) || (limited && !MakePipe(execPipe))) {
    closeAll();
    return false;
  }
  int devNull = options.Input ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
  int devNullOut = collect ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int in0 = options.Input ? inPipe[0] : devNull;
  const int out1 = collect ? outPipe[1] : devNullOut;
  const int err2 = !collect ? devNullOut : options.MergeErrors ? outPipe[1] : errPipe[1];

  pid_t pid = -1;
  bool started = false;
  if (!limited) {
    // posix_spawn copies nothing of this process, however large it is.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made on 0, 1 and 2 do not inherit close-on-exec, so they survive into the program
    // while the pipe ends behind them close.
    posix_spawn_file_actions_adddup2(&actions, in0, 0);
    posix_spawn_file_actions_adddup2(&actions, out1, 1);
    posix_spawn_file_actions_adddup2(&actions, err2, 2);
    // This comes before the exec, so a relative program path resolves from the new folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Without an empty mask the child would inherit whatever signals the calling thread has
    // blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    started = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  } else {
    // The cap on memory is set in the child between fork and exec. Everything it needs is
    // made before the fork: it calls only what is safe in a copy of a process with threads.
    const struct rlimit cap {
      static_cast<rlim_t>(options.AddressSpaceLimit), static_cast<rlim_t>(options.AddressSpaceLimit)
    };
    pid = fork();
    if (pid == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      int error = 0;
      if (!folder.empty() && chdir(folder.c_str()) != 0) error = errno;
      if (!error) {
        setrlimit(RLIMIT_AS, &cap);
        dup2(in0, 0);
        dup2(out1, 1);
        dup2(err2, 2);
        execve(program.c_str(), args.data(), env.data());
        // Reached when execve failed, since it does not return on success.
        error = errno;
      }
      (void)!write(execPipe[1], &error, sizeof error);
      // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
      // otherwise run or be flushed twice.
      _exit(127);
    }
    // The parent's own write end must go first, or the read below would not see the pipe close.
    CloseFd(execPipe[1]);
    if (pid > 0) {
      // The exec pipe closes on a successful exec; an error number arrives otherwise.
      int error = 0;
      ssize_t got;
      while ((got = read(execPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {}
      // Zero bytes means the exec closed the pipe; a received error number means failure, and the
      // child that sent it is collected at once.
      started = got <= 0;
      if (!started) waitpid(pid, nullptr, 0);
    }
  }
  // The child's ends are closed here too: while the parent held a write end, its reads would not
  // reach end of file.
  CloseFd(devNull);
  CloseFd(devNullOut);
  CloseFd(inPipe[0]);
  CloseFd(outPipe[1]);
  CloseFd(errPipe[1]);
  CloseFd(execPipe[0]);
  if (!started) {
    closeAll();
    return false;
  }
  pid_ = pid;
  in_ = inPipe[1];
  out_ = outPipe[0];
  err_ = errPipe[0];
  result_.Started = true;
  pidFd_ = int(syscall(SYS_pidfd_open, pid_, 0));  // readable once the child ends
  if (options.Input) {
    input_ = *options.Input;
    written_ = 0;
    // Empty input closes the pipe at once, so the child reads end of file. Otherwise writes must
    // not block: a child stuck writing output while the parent is stuck writing input would hang
    // both.
    if (input_.empty())
      CloseFd(in_);
    else
      fcntl(in_, F_SETFL, O_NONBLOCK);
  }
  return true;
}

bool ChildProcess::Pump(int timeoutMs) {
  pollfd fds[4];
  nfds_t n = 0;
  int* owners[4];
  for (int* fd : {&out_, &err_, &in_, &pidFd_}) {
    if (*fd < 0) continue;
    fds[n] = {*fd, short(fd == &in_ ? POLLOUT : POLLIN), 0};
    owners[n++] = fd;
  }
  bool exited = false;
  // After EINTR the revents are still the zeros set above, so the loop finds nothing to do.
  if (poll(fds, n, timeoutMs) < 0 && errno != EINTR) return ended_;
  for (nfds_t i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    int& fd = *owners[i];
    if (&fd == &pidFd_) {
      exited = true;
    } else if (&fd == &in_) {
      // Writing to a pipe without readers raises SIGPIPE, which by default ends the test process.
      // It is blocked in this thread for the write, taken off the pending set on EPIPE, and then
      // the old mask returns.
      sigset_t pipeOnly, before;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
      const ssize_t put = write(fd, input_.data() + written_, input_.size() - written_);
      const int error = errno;
      if (put > 0) written_ += std::size_t(put);
      // Counting the rest as written makes the check below close the pipe.
      if (put < 0 && error != EAGAIN && error != EINTR) written_ = input_.size();  // the child stopped reading
      if (put < 0 && error == EPIPE) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &zero);  // the signal this write raised
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (written_ == input_.size()) CloseFd(fd);
    } else {
      char buffer[65536];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0)
        (&fd == &out_ ? result_.Out : result_.Err).append(buffer, std::size_t(got));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        CloseFd(fd);
    }
  }
  // Without a process descriptor the child's end is noticed once its pipes close.
  if (!ended_ && (exited || (pidFd_ < 0 && out_ < 0 && err_ < 0))) {
    // Closed pipes do not prove an exit, hence WNOHANG. Drain calls Pump again, but with ended_
    // set this branch is not entered twice.
    Reap(WNOHANG);
    if (ended_) Drain();
  }
  return ended_;
}

void ChildProcess::Reap(int flags) {
  if (ended_ || pid_ <= 0) return;
  int status = 0;
  struct rusage usage {};
  pid_t got;
  while ((got = wait4(pid_, &status, flags, &usage)) < 0 && errno == EINTR) {}
  // With WNOHANG, 0 means the child still runs; the state stays untouched.
  if (got != pid_) return;
  ended_ = true;
  result_.MaxRssKb = usage.ru_maxrss;
  // A child ended by SIGKILL (9) gets Status 137 and Signal 9.
  if (WIFEXITED(status))
    result_.Status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result_.Status = 128 + (result_.Signal = WTERMSIG(status));
}

void ChildProcess::Drain() {
  // The child has ended: what it wrote waits in the pipes. A descendant that still holds
  // them open leaves them open; nothing waits for it.
  CloseFd(pidFd_);
  CloseFd(in_);
  while (out_ >= 0 || err_ >= 0) {
    const std::size_t before = result_.Out.size() + result_.Err.size();
    const int open = (out_ >= 0) + (err_ >= 0);
    Pump(0);
    // A round that adds no bytes and closes no pipe ends the loop. With 5 bytes waiting and no
    // writer left, round one appends them and round two closes the pipe; if a descendant holds it,
    // round two changes nothing and stops here.
    if (result_.Out.size() + result_.Err.size() == before && open == (out_ >= 0) + (err_ >= 0)) break;
  }
  CloseFd(out_);
  CloseFd(err_);
}

// The limit is not checked here: a caller that just polls has to end a hanging child through Wait
// or Kill. Without a started child the answer is true, so polling loops finish.
bool ChildProcess::Poll(std::chrono::milliseconds wait) {
  if (pid_ <= 0 || ended_) return true;
  Pump(int(wait.count()));
  // Covers a child whose exit Pump could not see because there is no process descriptor and a
  // descendant keeps a pipe open.
  if (!ended_) Reap(WNOHANG);
  if (ended_) Drain();
  return ended_;
}

const ChildResult& ChildProcess::Wait() {
  if (pid_ <= 0) return result_;
  while (!ended_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      result_.TimedOut = true;
      Kill();
      break;
    }
    // Without a process descriptor and with every pipe closed, its state is looked at
    // now and then.
    const bool blind = pidFd_ < 0 && out_ < 0 && err_ < 0 && in_ < 0;
    if (blind) Reap(WNOHANG);
    // With 300000 ms left a round waits at most 1000, with 40 left at most 40, and at most 20 when
    // blind.
    if (!ended_) Pump(int(std::min<long long>(left, blind ? 20 : 1000)));
  }
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  CloseFd(pidFd_);
  return result_;
}

void ChildProcess::Kill() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  // Flags of 0 block until the killed child is collected. The signal goes to this process alone,
  // not to its descendants.
  Reap(0);
  Drain();  // what it wrote before is still worth reading
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildProcess child;
  if (!child.Start(argv, options)) return child.Result();
  return child.Wait();
}

ChildResult RunShell(const std::string& line, const ChildOptions& options) {
  // Started tells about the shell: a command it cannot find still gives Started true, with the
  // shell's status 127.
  return RunChild({"/bin/sh", "-c", line}, options);
}

MergedRun RunMerged(const std::vector<std::string>& argv, ChildOptions options) {
  // The options are taken by value, so the caller's own stay as they were.
  options.MergeErrors = true;
  const ChildResult child = RunChild(argv, options);
  MergedRun run;
  if (!child.Started) return run;
  run.out = child.Out;
  run.status = child.ExitStatus();
  return run;
}

std::vector<std::string> MissingInOrder(const std::string& text, const std::vector<std::string>& expected) {
  std::vector<std::string> missing;
  // A missing line leaves this position alone. For text "a b c" and expected b, a, c: b is found
  // at 2, a is missing from there on, c is found at 4. The position is the start of a match, so
  // one "b" satisfies two expected in a row.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = text.find(line, at);
    if (found == std::string::npos)
      missing.push_back(line);
    else
      at = found;
  }
  return missing;
}

}  // namespace testsupport
