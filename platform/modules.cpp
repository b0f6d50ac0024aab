#include "platform/modules.h"

#include "platform/library_flags.h"
#include "platform/runfiles.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

std::string RealPath(const char* path) {
  char* r = ::realpath(path, nullptr);
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

std::string FolderOfFile(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  return file.substr(0, slash == 0 ? 1 : slash);  // the root keeps its separator
}

}  // namespace

std::string LibraryFileProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct CClose {
    int fd;
    ~CClose() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Reads exactly n bytes at offset; false when the file does not hold them.
  auto readAt = [fd, size](void* to, std::size_t n, std::uint64_t offset) {
    if (offset > size || n > size - offset) return false;
    auto* p = static_cast<char*>(to);
    while (n > 0) {
      const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  };
  ElfW(Ehdr) header{};
  if (!readAt(&header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32))
    return "an ELF file of another word size";
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) return "no usable program headers";
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (!readAt(&segment, sizeof segment, header.e_phoff + std::uint64_t(i) * sizeof segment))
      return "the program headers lie past the end of the file (it is cut)";
    if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC || segment.p_type == PT_INTERP) {
      if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
        return "a segment lies past the end of the file (it is cut)";
    }
  }
  return std::string();
}

std::string ProgramFile() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ProgramFolder() { return FolderOfFile(ProgramFile()); }

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  std::string file;
  if (::dladdr(address, &info) && info.dli_fname && *info.dli_fname) file = RealPath(info.dli_fname);
  if (file.empty()) file = ProgramFile();
  return file;
}

namespace {

struct CProbeState {
  std::mutex Lock;
  bool Chosen = false;
  std::string Program;          // empty: no probing
  std::set<std::string> Passed;  // stamp lines of the files that loaded in a child
  bool CacheRead = false;
};

CProbeState& Probe() {
  static CProbeState state;
  return state;
}

const char ProbeCacheName[] = "LoadProbe.lst";
// A cache larger than this is begun afresh (old stamps of replaced files pile up in it).
constexpr off_t MaxProbeCache = 256 * 1024;
// A library still loading after this long is taken for one that hangs.
constexpr long ProbeTimeoutMs = 20000;

// The stamp of a file as one line: a change of its contents changes at least one field.
std::string StampLine(const struct stat& st, const std::string& path) {
  char head[160];
  std::snprintf(head, sizeof head, "%llu %llu %lld %lld.%09ld %lld.%09ld ", (unsigned long long)st.st_dev,
                (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_ctim.tv_sec,
                st.st_ctim.tv_nsec, (long long)st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return head + path;
}

std::string CachePath(const std::string& program) { return FolderOfFile(program) + "/" + ProbeCacheName; }

void ReadProbeCache(CProbeState& s) {
  if (s.CacheRead) return;
  s.CacheRead = true;
  std::string text;
  // A cache too large to read is left out; it is begun afresh at the next addition.
  if (!ReadRegularFile(CachePath(s.Program), text, MaxProbeCache)) return;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) break;  // a line cut by a writer that died stays out
    if (end > from) s.Passed.insert(text.substr(from, end - from));
    from = end + 1;
  }
}

// Appends one line; several programs of one start folder may do so at once, each line in one
// write. A cache that grew too large is begun afresh.
void AddToProbeCache(const CProbeState& s, const std::string& line) {
  const std::string file = CachePath(s.Program);
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > MaxProbeCache)) {
    if (!S_ISREG(st.st_mode)) return;  // never written through a link or into a FIFO
    ::unlink(file.c_str());
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) {
    // A cache that cannot be written only costs a probe at the next start.
  }
  ::close(fd);
}

}  // namespace

std::optional<std::string> RunLoadProbe(const std::string& program, const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;  // no child to ask: the load goes on as without a probe
  int status = 0;
  long waited = 0;
  for (long pause = 1;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::nullopt;  // its end went elsewhere: no answer
    if (waited >= ProbeTimeoutMs) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return "loading it did not end within " + std::to_string(ProbeTimeoutMs / 1000) + " s";
    }
    const timespec t{0, pause * 1000000L};
    ::nanosleep(&t, nullptr);
    waited += pause;
    if (pause < 20) pause *= 2;
  }
  if (WIFSIGNALED(status))
    return std::string("loading it ended a test process with signal ") + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  // Only the probe's own answers count: a library may end the process from its
  // initialisation with any status, the ordinary 0 and 1 among them.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == kProbeLoaded || WEXITSTATUS(status) == kProbeRefused))
    return std::string();
  return "loading it ended a test process with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

std::string ProbeLibrary(const std::string& path) {
  CProbeState& s = Probe();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (!s.Chosen) {
    s.Chosen = true;
    const std::string folder = ProgramFolder();
    const std::string program = folder.empty() ? std::string() : folder + "/loadprobe";
    if (!program.empty() && ::access(program.c_str(), X_OK) == 0) s.Program = program;
  }
  if (s.Program.empty()) return std::string();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string();  // the load itself says why
  const std::string stamp = StampLine(st, RealPath(path.c_str()));
  ReadProbeCache(s);
  if (s.Passed.count(stamp)) return std::string();
  // Only a child that answered vouches for the library: without an answer it is loaded as
  // without a probe, and nothing is remembered.
  const std::optional<std::string> problem = RunLoadProbe(s.Program, path);
  if (!problem) return std::string();
  if (problem->empty()) {
    s.Passed.insert(stamp);
    AddToProbeCache(s, stamp);
  }
  return *problem;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no library named";
    return nullptr;
  }
  // The loader maps a library's segments as its program headers describe them and does not
  // check them against the file's length: a cut file would fault on the first touch of a
  // page past its end, and a FIFO would hold the open. A named file is checked first.
  if (path.find('/') != std::string::npos) {
    std::string problem = LibraryFileProblem(path);
    // The structure checked so far says nothing of the records the loader follows inside
    // (versions, relocations): a child process loads the library first.
    if (problem.empty()) problem = ProbeLibrary(path);
    if (!problem.empty()) {
      if (error) *error = path + ": " + problem;
      return nullptr;
    }
  }
  void* handle = ::dlopen(path.c_str(), kLibraryLoadFlags);
  if (!handle && error) {
    const char* why = ::dlerror();
    *error = why ? why : "unknown reason";
  }
  return handle;
}

void* LibrarySymbol(void* handle, const char* name) { return handle && name ? ::dlsym(handle, name) : nullptr; }

void CloseLibrary(void* handle) {
  if (handle) ::dlclose(handle);
}

bool CSharedLibrary::Open(const std::string& path) {
  Close();
  FError.clear();
  FHandle = OpenLibrary(path, &FError);
  return FHandle != nullptr;
}

void CSharedLibrary::Close() {
  CloseLibrary(FHandle);
  FHandle = nullptr;
}

void* CSharedLibrary::Symbol(const char* name) const { return LibrarySymbol(FHandle, name); }

std::string LibraryFileOf(void* handle) {
  link_map* map = nullptr;
  if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
  return RealPath(map->l_name);
}
