/*
 * Maps a named block of memory that several processes of one user can share. Open escapes the
 * name, creates or joins the object, sizes it under a file lock and keeps only the mapping. Close
 * drops that mapping, while the object itself stays until Unlink removes its name.
 */
#include "platform/shm.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Escapes '%' too, so two different names never give the same result: "a/b c" becomes
// "/a%2Fb%20c".
std::string PosixShmName(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "/";
  out.reserve(name.size() + 1);
  for (const char ch : name) {
    // A negative char would index hex out of its bounds.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c > 0x7E || c == '/' || c == '%') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {

// Holds the exclusive lock of an open descriptor for a scope.
class CLockGuard {
 public:
  explicit CLockGuard(int fd) : Fd(fd) {
    while ((Locked = flock(Fd, LOCK_EX) == 0) == false && errno == EINTR) {}
  }
  ~CLockGuard() {
    if (Locked) flock(Fd, LOCK_UN);
  }
  bool Locked = false;

 private:
  int Fd;
};

// Reads errno, so it must run before another call can change it.
std::string Reason(const char* what, const std::string& name) {
  return std::string(what) + " \"" + name + "\": " + std::strerror(errno);
}

}  // namespace

bool CSharedBlock::Open(std::string_view name, std::size_t size) {
  Close();
  FError.clear();
  const std::string posix = PosixShmName(name);
  if (size == 0) {
    FError = "Shared memory \"" + posix + "\" of no size";
    return false;
  }
  // Created exclusively, or else opened as it is and then trusted only when this user owns it
  // and nobody else may reach it: another user's object could feed or read our queues.
  int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == EEXIST) {
    fd = shm_open(posix.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
                    (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)) {
      close(fd);
      FError = "Shared memory \"" + posix + "\" belongs to another user or is open to others";
      return false;
    }
  }
  if (fd < 0) {
    FError = Reason("Cannot open shared memory", posix);
    return false;
  }
  bool ok = false;
  {
    // Creating and sizing are two steps, so a second process may find the object still empty;
    // under the lock exactly one of them sizes it.
    CLockGuard lock(fd);
    struct stat st {};
    if (!lock.Locked) {
      FError = Reason("Cannot lock shared memory", posix);
    } else if (fstat(fd, &st) != 0) {
      FError = Reason("Cannot read shared memory", posix);
    } else if (st.st_size == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
      FError = Reason("Cannot size shared memory", posix);
    } else if (st.st_size != 0 && static_cast<std::size_t>(st.st_size) < size) {
      FError = "Shared memory \"" + posix + "\" is smaller than expected";
    } else {
      void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) {
        FError = Reason("Cannot map shared memory", posix);
      } else {
        FData = p;
        FSize = size;
        // st still holds the size from before ftruncate, so this marks the call that sized the
        // object, even if another process created it.
        FCreated = st.st_size == 0;
        ok = true;
      }
    }
  }
  // The mapping outlives the descriptor.
  close(fd);
  return ok;
}

void CSharedBlock::Close() {
  if (FData != nullptr) munmap(FData, FSize);
  FData = nullptr;
  FSize = 0;
  FCreated = false;
}

// Existing mappings stay valid; a later Open of the name makes a new object.
bool CSharedBlock::Unlink(std::string_view name) { return shm_unlink(PosixShmName(name).c_str()) == 0; }
