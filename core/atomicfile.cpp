/*
 * Replaces a file in one step, and reads regular files whole. Open creates a temporary file beside
 * the target, the caller writes through Handle(), and Commit flushes, syncs and closes it before
 * renaming it over the target; Abort discards it. A non-empty FTemp between calls means a
 * temporary name is still to be removed.
 */
#include "core/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace core {

bool CAtomicFile::Open(const std::string& target) {
  Abort();
  FTarget = target;
  FTemp = target + ".XXXXXX";
  int fd = mkstemp(FTemp.data());
  if (fd < 0) {
    // mkstemp created nothing, so a later Abort must find no name to unlink.
    FTemp.clear();
    return false;
  }
  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  struct stat st;
  mode_t mode = 0666;
  if (stat(target.c_str(), &st) == 0)
    mode = st.st_mode & 07777;
  else {
    // umask gives the old mask only while setting a new one, so it is put back at once; a mask of
    // 022 turns 0666 into 0644.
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

bool CAtomicFile::Commit() {
  if (!FFile) return false;
  bool ok = std::fflush(FFile) == 0 && !std::ferror(FFile);
  if (ok) ok = fsync(fileno(FFile)) == 0;
  // fclose stands left of && so that the stream is closed even after a failed flush or sync.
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

void CAtomicFile::Abort() {
  if (FFile) {
    std::fclose(FFile);
    FFile = nullptr;
  }
  if (!FTemp.empty()) {
    unlink(FTemp.c_str());
    FTemp.clear();
  }
}

bool WriteFileAtomic(const std::string& fileName, std::string_view data) {
  CAtomicFile file;
  if (!file.Open(fileName)) return false;
  // fwrite returns 0 for a zero-size item, which would read as a failure, so empty data skips it.
  if (!data.empty() && std::fwrite(data.data(), data.size(), 1, file.Handle()) != 1) return false;
  return file.Commit();
}

bool ReadWholeFile(const std::string& fileName, std::string& data) {
  data.clear();
  // O_NONBLOCK: a FIFO would otherwise hold the open until some writer came; only regular
  // files are read.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace core
