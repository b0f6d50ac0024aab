/*
 * Wraps one C runtime FILE, held in FHandle, which the stream owns from Open or Attach until
 * Close. Integers go through the byte-array forms of Write and Read, so the layout in the file
 * does not depend on the machine. Without a handle the calls report failure through their result
 * instead of raising. Open takes two routes: a mode starting with 'r' passes a descriptor check
 * before it becomes a FILE, other modes go straight to fopen.
 */
#include "core/stdstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"

namespace core {

bool CStdStream::Open(const std::string& name, const std::string& mode) {
  Close();
  const std::string path = ExpandFileName(name);
  if (mode.empty() || mode[0] != 'r') {
    FHandle = std::fopen(path.c_str(), mode.c_str());
    return FHandle != nullptr;
  }
  // Only regular files are read: a FIFO would hold the open until some writer came, and a
  // folder or a device has no contents to read. O_NONBLOCK lets the open return at once;
  // it is cleared again for the reads.
  const bool update = mode.find('+') != std::string::npos;
  const int fd = ::open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so the file examined is the very
  // one that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which could otherwise overwrite errno.
    errno = EINVAL;
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // fdopen comes last because a successful call hands fd over to the FILE; until then a failure
  // must close fd here.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(FHandle = ::fdopen(fd, mode.c_str()))) {
    const int why = errno;
    ::close(fd);
    errno = why;
    return false;
  }
  return true;
}

void CStdStream::Attach(std::FILE* handle) {
  Close();
  FHandle = handle;
}

bool CStdStream::Close() {
  if (!FHandle) return false;
  // fclose writes out buffered data, so false can mean that earlier writes were lost. The handle
  // is unusable after either result and is therefore cleared in both cases.
  bool ok = std::fclose(FHandle) == 0;
  FHandle = nullptr;
  return ok;
}

bool CStdStream::Write(uint32_t value) {
  unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return Write(b, 4);
}

bool CStdStream::Write(const void* data, unsigned size) {
  // Written as one item of size bytes, so a partial write counts as 0 items and gives false.
  return FHandle && size > 0 && std::fwrite(data, size, 1, FHandle) == 1;
}

bool CStdStream::Read(uint32_t* value) {
  unsigned char b[4];
  // A short read leaves *value untouched.
  if (!Read(b, 4)) return false;
  *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool CStdStream::Read(void* data, unsigned size) {
  return FHandle && size > 0 && std::fread(data, size, 1, FHandle) == 1;
}

bool CStdStream::Seek(long long offset, CSeekMode mode) {
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The range check also protects the index into whence.
  if (!FHandle || mode < CSeekMode::smFromBeginning || mode > CSeekMode::smFromEnd) return false;
  return fseeko(FHandle, static_cast<off_t>(offset), whence[size_t(mode)]) == 0;
}

long long CStdStream::Tell() const { return FHandle ? static_cast<long long>(ftello(FHandle)) : -1; }

long long CStdStream::Size() const {
  if (!FHandle) return -1;
  // Remembers the position, measures by seeking to the end, then goes back.
  off_t here = ftello(FHandle);
  if (here < 0 || fseeko(FHandle, 0, SEEK_END) != 0) return -1;
  off_t size = ftello(FHandle);
  fseeko(FHandle, here, SEEK_SET);
  return size;
}

int CStdStream::GetByte() { return FHandle ? std::fgetc(FHandle) : EOF; }

bool CStdStream::PutByte(unsigned byte) { return FHandle && std::fputc(static_cast<int>(byte & 0xFF), FHandle) != EOF; }

std::string CStdStream::GetSmallLine() {
  std::string line;
  if (!FHandle) return line;
  while (line.size() < 255) {
    int c = std::fgetc(FHandle);
    if (c == EOF) break;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line += static_cast<char>(c);
  }
  // A line of exactly the limit: its line end belongs to it, not to an empty next piece.
  int c = std::fgetc(FHandle);
  if (c == '\n') {
    if (line.back() == '\r') line.pop_back();
  } else if (c != EOF)
    std::ungetc(c, FHandle);
  return line;
}

}  // namespace core
