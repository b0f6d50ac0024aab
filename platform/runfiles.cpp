#include "platform/runfiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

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

const std::string* ReplacedInput(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (!input.empty() && IsSameFile(output, input)) return &input;
  return nullptr;
}

bool CReplacingFile::Open(const std::string& target) {
  Abort();
  FTarget = target;
  FTemp = target + ".XXXXXX";
  int fd = mkstemp(FTemp.data());
  if (fd < 0) {
    FTemp.clear();
    return false;
  }
  // Keep the permissions of the file being replaced; a new file gets the usual ones. The
  // rename replaces a link standing at the target, so a link lends no permissions.
  struct stat st {};
  mode_t mode = 0666;
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  FFile = fdopen(fd, "wb");
  if (!FFile) {
    int err = errno;
    close(fd);
    unlink(FTemp.c_str());
    FTemp.clear();
    errno = err;
    return false;
  }
  return true;
}

bool CReplacingFile::Commit() {
  if (!FFile) return false;
  bool ok = std::fflush(FFile) == 0 && !std::ferror(FFile);
  if (ok) ok = fsync(fileno(FFile)) == 0;
  ok = (std::fclose(FFile) == 0) && ok;
  FFile = nullptr;
  if (ok) ok = std::rename(FTemp.c_str(), FTarget.c_str()) == 0;
  if (!ok) {
    int err = errno;
    unlink(FTemp.c_str());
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
    unlink(FTemp.c_str());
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
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return nullptr;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  // Opened before it replaces anything, so a failure leaves the old file where it was.
  std::FILE* file = fdopen(fd, "wb");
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
