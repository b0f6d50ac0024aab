/*
 * Opens a file beneath a folder and hands it back as a C stream. OpenBeneath leaves the path rules
 * to openat2, or to the component walk where the kernel lacks that call; either way the resulting
 * descriptor must pass the same regular-file check before fdopen wraps it.
 */
#include "simulators/Cpu8086/dosfiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace cpu8086 {

namespace {

int FlagsOf(const char* mode) {
  if (std::strcmp(mode, "rb") == 0) return O_RDONLY;
  if (std::strcmp(mode, "wb") == 0) return O_WRONLY | O_CREAT | O_TRUNC;
  if (std::strcmp(mode, "r+b") == 0) return O_RDWR;
  if (std::strcmp(mode, "w+b") == 0) return O_RDWR | O_CREAT | O_TRUNC;
  return -1;
}

// ENOSYS: a kernel before 5.6; EPERM: a filter that does not know the call.
bool KernelLacksOpenat2(int error) { return error == ENOSYS || error == EPERM; }

}  // namespace

// Borrows folderFd: the chain starts with a duplicate, so closing the chain leaves the caller's
// descriptor open. For "a/../b.txt" the chain grows to folder and a, shrinks back to folder, and
// b.txt is opened there; a must still exist.
int OpenBeneathByWalk(int folderFd, const std::string& name, int flags) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::string leaf = parts.back();
  parts.pop_back();
  if (leaf.empty() || leaf == "." || leaf == "..") return -1;
  // The chain of folders walked so far; ".." steps back along it and never above the first.
  std::vector<int> chain{dup(folderFd)};
  if (chain.back() < 0) return -1;
  auto closeAll = [&] {
    for (int fd : chain) close(fd);
    chain.clear();
  };
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (chain.size() == 1) {
        closeAll();
        return -1;
      }
      close(chain.back());
      chain.pop_back();
      continue;
    }
    // With O_PATH, O_NOFOLLOW alone would yield a descriptor of the link itself; O_DIRECTORY makes
    // a link fail here.
    const int next = openat(chain.back(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      closeAll();
      return -1;
    }
    chain.push_back(next);
  }
  const int fd = openat(chain.back(), leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  closeAll();
  return fd;
}

std::FILE* OpenBeneath(const std::string& folder, const std::string& rawName, const char* mode) {
  const int flags = FlagsOf(mode);
  if (flags < 0) return nullptr;
  std::string name = rawName;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.front() == '/' || name.back() == '/') return nullptr;
  const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return nullptr;
  open_how how{};
  // O_NONBLOCK: a FIFO put into the folder must not stop the simulation; it is refused below.
  how.flags = static_cast<std::uint64_t>(flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // openat2 fails with EINVAL when a mode is given without O_CREAT.
  how.mode = (flags & O_CREAT) ? 0666 : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
  if (fd < 0 && KernelLacksOpenat2(errno)) fd = OpenBeneathByWalk(dir, name, flags | O_NONBLOCK | O_NOCTTY);
  close(dir);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Tests the opened descriptor rather than the name, so the file checked is the file used.
  // O_NONBLOCK served only the open and is cleared once the file is known to be regular.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, mode);
  // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace cpu8086
