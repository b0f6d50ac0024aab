// The files of one run of a tool or of the tester, and the rules every reader and writer keeps:
// - a reader opens only a regular file, never waits for the writer of a FIFO and reads at most
//   a bound it names;
// - a writer writes a new file beside the target and renames it over the target, so a link
//   standing at the target is replaced, never written through, and a failed write leaves the
//   old file as it was;
// - an output never replaces an input of the same run;
// - a failure deletes only a file the run itself made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>

// Empty when path names a regular file that can be opened for reading; otherwise the reason.
std::string RegularFileProblem(const std::string& path);
// Opens a regular file for reading (descriptor in blocking mode); -1 otherwise, with errno
// EINVAL for a FIFO, a device or a folder.
int OpenRegularFile(const std::string& path);
// Reads a whole regular file of at most limit bytes; false when it cannot be opened or read,
// is no regular file, or is larger (errno EFBIG then).
bool ReadRegularFile(const std::string& path, std::string& data, std::size_t limit = SIZE_MAX);

// True when both names lead to the same file: the same file when both exist (links
// followed), otherwise the same absolute path after "." and ".." are resolved.
bool IsSameFile(const std::string& a, const std::string& b);
// The first of the inputs that writing output would replace (an element of inputs, so a
// caller can tell its place); nullptr when none. An empty name is no input.
const std::string* ReplacedInput(const std::string& output, std::span<const std::string> inputs);

// Creates a new file for writing under a name not taken yet beside target (target and a
// suffix; both relative to the folder descriptor, or to the current folder for AT_FDCWD),
// with the permissions the umask gives a new file; its name in temp. -1 (errno set) when
// none can be made.
int CreateUniqueFile(int folder, const std::string& target, std::string& temp);

// A file written under a temporary name beside the target and renamed over it when every
// write succeeded.
class CReplacingFile {
 public:
  // Unless sync is false, Commit waits until the content is on the disk before the rename,
  // so that a crash leaves the old file or the new one whole. A build output, made again by
  // the next build, need not wait.
  explicit CReplacingFile(bool sync = true) : FSync(sync) {}
  CReplacingFile(const CReplacingFile&) = delete;
  CReplacingFile& operator=(const CReplacingFile&) = delete;
  ~CReplacingFile() { Abort(); }

  // Creates the temporary file beside target (relative to the folder descriptor when one is
  // given, so that a link swapped in for a folder of the path cannot lead it elsewhere);
  // false (with errno set) when it cannot.
  bool Open(const std::string& target, int folder = AT_FDCWD);
  std::FILE* Handle() const { return FFile; }
  // The temporary file's descriptor, for writers that do not go through Handle().
  int Descriptor() const { return FFile ? fileno(FFile) : -1; }
  // The name the content is written under until Commit (relative as the target was given).
  const std::string& TempName() const { return FTemp; }
  bool IsOpen() const { return FFile != nullptr; }
  // Flushes, closes and renames the temporary file over the target; false when any step
  // failed (the temporary file is removed then and the target is unchanged). Without
  // replace, anything standing at the target's name makes it fail (errno EEXIST).
  bool Commit(bool replace = true);
  // Drops the temporary file; the target is unchanged.
  void Abort();

 private:
  bool FSync = true;
  int FFolder = AT_FDCWD;
  std::string FTarget;
  std::string FTemp;
  std::FILE* FFile = nullptr;
};

// Writes data as the whole new content of the file through a CReplacingFile; false when
// anything failed.
bool WriteReplacingFile(const std::string& path, std::string_view data);

// A file written as it goes (a log): a new file is made beside the target and renamed over it
// at once, so a link or a FIFO standing there is replaced, never written through or waited on.
// nullptr (errno set) when it cannot be made.
std::FILE* CreateFreshFile(const std::string& path);

// A folder held open by a descriptor: names inside it are used relative to it, so a link
// swapped in later for the folder or for one above it cannot lead a delete or a write
// elsewhere.
class COpenFolder {
 public:
  COpenFolder() = default;
  COpenFolder(const COpenFolder&) = delete;
  COpenFolder& operator=(const COpenFolder&) = delete;
  ~COpenFolder() { Close(); }

  // Opens the folder at path, or the folder name inside parent; false when it is no folder
  // or is a link (a link in the last place is not followed).
  bool Open(const std::string& path) { return OpenAt(AT_FDCWD, path); }
  bool OpenIn(const COpenFolder& parent, const std::string& name) {
    return parent.IsOpen() && OpenAt(parent.FFd, name);
  }
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  // The names of the entries that are no folders (links among them, not followed), sorted.
  std::vector<std::string> Entries() const;
  // The device and inode of the entry itself (a link is not followed); false when none.
  bool Identity(const std::string& name, std::pair<std::uint64_t, std::uint64_t>& id) const;
  // Deletes the entry (a link itself, never what it leads to); false when it could not.
  bool Remove(const std::string& name) const;

 private:
  bool OpenAt(int folder, const std::string& name);
  int FFd = -1;
};
