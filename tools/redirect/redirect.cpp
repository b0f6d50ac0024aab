// redirect: runs a command with its standard input taken from a file and its standard output
// and standard error captured line by line; each line is shown on the console and written
// to an output file.
//   redirect <infile> <outfile> <command> [arguments...]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kCannotStart = 127;

void EmitLine(const std::string& line, std::FILE* out) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (out) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("Redirects console I/O\nUsage:\nredirect <infile> <outfile> <command line>\n");
    return -1;
  }
  signal(SIGPIPE, SIG_IGN);
  const char* inName = argv[1];
  const char* outName = argv[2];

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "redirect: cannot create a pipe: %s\n", std::strerror(errno));
    return 1;
  }
  // The input file is created empty when it does not exist.
  int inFd = open(inName, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (inFd < 0) inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inFd >= 0) posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  // This program ignores SIGPIPE; the command gets the default disposition back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawnError = posix_spawnp(&pid, argv[3], &actions, &attr, argv + 3, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (inFd >= 0) close(inFd);
  if (spawnError != 0) {
    close(pipeFds[0]);
    std::printf("CreateProcess error\n\n\n");
    std::fflush(stdout);
    std::fprintf(stderr, "redirect: cannot start %s: %s\n", argv[3], std::strerror(spawnError));
    return kCannotStart;
  }

  std::FILE* out = std::fopen(outName, "w");
  if (!out) std::fprintf(stderr, "redirect: cannot write %s: %s\n", outName, std::strerror(errno));

  // Lines end at LF; CR bytes are dropped; a last line without an end is kept.
  std::string line;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        EmitLine(line, out);
        line.clear();
      } else if (c != '\r') {
        line.push_back(c);
      }
    }
  }
  if (!line.empty()) EmitLine(line, out);
  close(pipeFds[0]);
  if (out) std::fclose(out);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  int code = 1;
  if (WIFEXITED(status))
    code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    code = 128 + WTERMSIG(status);
  if (!out && code == 0) code = 1;
  return code;
}
