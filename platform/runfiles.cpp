#include "platform/runfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // A regular file never blocks; reads go on in the ordinary mode.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string RegularFileProblem(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return errno == EINVAL ? std::string("not a regular file") : std::string(std::strerror(errno));
  ::close(fd);
  return {};
}

bool ReadRegularFile(const std::string& path, std::string& data, std::size_t limit) {
  data.clear();
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && std::uint64_t(st.st_size) > limit) {
    ok = false;
    errno = EFBIG;
  }
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // The file may grow while it is read: the bound holds for what is read, too.
    if (std::size_t(n) > limit - data.size()) {
      ok = false;
      errno = EFBIG;
      break;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  const int err = errno;
  ::close(fd);
  errno = err;
  if (!ok) data.clear();
  return ok;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  const bool hasA = ::stat(a.c_str(), &sa) == 0;
  const bool hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  std::error_code ec;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
  return pa == pb;
}

const std::string* ReplacedInput(const std::string& output, std::span<const std::string> inputs) {
  for (const std::string& input : inputs)
    if (!input.empty() && IsSameFile(output, input)) return &input;
  return nullptr;
}

int CreateUniqueFile(int folder, const std::string& target, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(::getpid()), counter.fetch_add(1));
    temp = target + suffix;
    // The kernel applies the umask (and a folder's default permissions) to 0666, as for any
    // new file; O_EXCL never opens what another put at the name, nor follows a link there.
    const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  const int err = errno;
  temp.clear();
  errno = err;
  return -1;
}

bool CReplacingFile::Open(const std::string& target, int folder) {
  Abort();
  FFolder = folder;
  FTarget = target;
  const int fd = CreateUniqueFile(folder, target, FTemp);
  if (fd < 0) return false;
  // The file being replaced keeps its permissions; a new one has the usual ones. The rename
  // replaces a link standing at the target, so a link lends none.
  struct stat st {};
  if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    (void)::fchmod(fd, st.st_mode & 07777);
  FFile = ::fdopen(fd, "wb");
  if (!FFile) {
    const int err = errno;
    ::close(fd);
    ::unlinkat(folder, FTemp.c_str(), 0);
    FTemp.clear();
    errno = err;
    return false;
  }
  return true;
}

bool CReplacingFile::Commit(bool replace) {
  if (!FFile) return false;
  bool ok = std::fflush(FFile) == 0 && !std::ferror(FFile);
  if (ok && FSync) ok = ::fsync(fileno(FFile)) == 0;
  ok = (std::fclose(FFile) == 0) && ok;
  FFile = nullptr;
  if (ok && replace) {
    ok = ::renameat(FFolder, FTemp.c_str(), FFolder, FTarget.c_str()) == 0;
  } else if (ok) {
    // Fails when the name is taken, whatever stands there. A file system without that
    // kind of rename gets a hard link, which fails the same way.
    ok = ::renameat2(FFolder, FTemp.c_str(), FFolder, FTarget.c_str(), RENAME_NOREPLACE) == 0;
    if (!ok && (errno == EINVAL || errno == ENOSYS)) {
      ok = ::linkat(FFolder, FTemp.c_str(), FFolder, FTarget.c_str(), 0) == 0;
      if (ok) ::unlinkat(FFolder, FTemp.c_str(), 0);
    }
  }
  if (!ok) {
    const int err = errno;
    ::unlinkat(FFolder, FTemp.c_str(), 0);
    errno = err;
  }
  FTemp.clear();
  return ok;
}

void CReplacingFile::Abort() {
  if (FFile) {
    std::fclose(FFile);
    FFile = nullptr;
  }
  if (!FTemp.empty()) {
    ::unlinkat(FFolder, FTemp.c_str(), 0);
    FTemp.clear();
  }
}

bool WriteReplacingFile(const std::string& path, std::string_view data) {
  CReplacingFile file;
  if (!file.Open(path)) return false;
  if (!data.empty() && std::fwrite(data.data(), data.size(), 1, file.Handle()) != 1) return false;
  return file.Commit();
}

std::FILE* CreateFreshFile(const std::string& path) {
  std::string temp;
  const int fd = CreateUniqueFile(AT_FDCWD, path, temp);
  if (fd < 0) return nullptr;
  // Opened before it replaces anything, so a failure leaves the old file where it was.
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file || std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    if (file)
      std::fclose(file);
    else
      ::close(fd);
    ::unlink(temp.c_str());
    errno = err;
    return nullptr;
  }
  return file;
}

bool COpenFolder::OpenAt(int folder, const std::string& name) {
  Close();
  FFd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return FFd >= 0;
}

void COpenFolder::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

std::vector<std::string> COpenFolder::Entries() const {
  std::vector<std::string> names;
  const int fd = FFd >= 0 ? ::openat(FFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (name != "." && name != ".." && ::fstatat(FFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool COpenFolder::Identity(const std::string& name, std::pair<std::uint64_t, std::uint64_t>& id) const {
  struct stat st {};
  if (FFd < 0 || ::fstatat(FFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  return true;
}

bool COpenFolder::Remove(const std::string& name) const { return FFd >= 0 && ::unlinkat(FFd, name.c_str(), 0) == 0; }
