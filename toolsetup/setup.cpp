/*
 * Finds the translators described by libraries under the program folder, checks whether their
 * executables are present and fills in platform files from templates. LoadTranslators copies the
 * descriptions out of the libraries, and FindPlatforms then collects the "platform.id" files that
 * carry a translator's identifier. SetupPlatform takes one of those paths and writes the files of
 * the "template" folder beside it into the platform folder, with the folder marks replaced. The
 * searches through sub-folders share Tree, which keeps the full and relative lists in step.
 */
#include "toolsetup/setup.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <utility>

#include "platform/modules.h"
#include "toolsetup/toolinfo/toolinfo.h"

namespace toolsetup {

namespace {

// Deeper trees than this are not platform folders; the limit also bounds the recursion.
constexpr int MaxDepth = 32;
// A "platform.id" is a line of text; more than this is not read.
constexpr std::size_t MaxIdFile = 4096;

using Visited = std::set<std::pair<dev_t, ino_t>>;

// Uses stat, which follows links, so a link to a folder counts as a folder. The out value is
// written only on success.
bool IsFolder(const std::string& path, struct stat* out = nullptr) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (out) *out = st;
  return true;
}

// Names of the folder's entries in listing order, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened is treated as empty, so a search passes over it without an
  // error.
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    names.emplace_back(n);
  }
  closedir(dir);
  return names;
}

// With no flags set, "*" also matches names that start with a dot, so hidden files are found too.
bool Matches(const std::string& mask, const std::string& name) { return fnmatch(mask.c_str(), name.c_str(), 0) == 0; }

// Adds the matches of this folder first, then those of its sub-folders, and returns how many were
// added. Only the name is tested, so a folder may match as well. Both lists grow together, which
// lets callers pair their entries by index.
int Tree(const std::string& folder, const std::string& relative, const std::string& mask,
         std::vector<std::string>& full, std::vector<std::string>* relativeList, Visited& visited, int depth) {
  struct stat st {};
  if (depth > MaxDepth || !IsFolder(folder, &st)) return 0;
  // Device and inode identify a folder whatever path led to it. A link back to a parent therefore
  // ends here instead of looping, and a folder reachable by two paths is searched once.
  if (!visited.insert({st.st_dev, st.st_ino}).second) return 0;
  const std::vector<std::string> names = ListFolder(folder);
  int count = 0;
  for (const auto& n : names) {
    if (!Matches(mask, n)) continue;
    full.push_back(JoinPath(folder, n));
    if (relativeList) relativeList->push_back(JoinPath(relative, n));
    ++count;
  }
  for (const auto& n : names) {
    const std::string sub = JoinPath(folder, n);
    if (!IsFolder(sub)) continue;
    count += Tree(sub, JoinPath(relative, n), mask, full, relativeList, visited, depth + 1);
  }
  return count;
}

// Returns at most MaxIdFile bytes, and an empty string on failure. O_NONBLOCK keeps the open from
// waiting on a named pipe, and the type is checked on the open descriptor, so the file tested is
// the one read.
std::string ReadIdFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(MaxIdFile);
    const ssize_t n = read(fd, text.data(), text.size());
    text.resize(n > 0 ? std::size_t(n) : 0);
  }
  close(fd);
  return text;
}

// The drive and directory part of a path, without its trailing separators.
std::string FolderOf(const std::string& path) {
  // "pc/asm/platform.id" gives "pc/asm", while a bare "platform.id" gives an empty string.
  const std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// One write may take fewer bytes than asked for, so the loop goes on from done. An interrupted
// call is repeated, and a result of 0 counts as failure because it would otherwise loop forever.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

// An empty first part returns second unchanged, so relative paths do not gain a leading slash.
std::string JoinPath(const std::string& first, const std::string& second) {
  if (first.empty() || first.back() == '/') return first + second;
  return first + "/" + second;
}

// Looks in one folder only, gives bare names and clears the list first. The two searches below
// append full paths to what their lists already hold.
int FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list) {
  list.clear();
  for (const auto& n : ListFolder(folder))
    if (Matches(mask, n)) list.push_back(n);
  return int(list.size());
}

int FindFilesRecursive(const std::string& folder, const std::string& mask, std::vector<std::string>& list) {
  Visited visited;
  return Tree(folder, std::string(), mask, list, nullptr, visited, 0);
}

// Under the root /r with an empty relative, the match /r/a/platform.id is paired with
// "a/platform.id".
int FindFilesTree(const std::string& folder, const std::string& relative, const std::string& mask,
                  std::vector<std::string>& full, std::vector<std::string>& relativeList) {
  Visited visited;
  return Tree(folder, relative, mask, full, &relativeList, visited, 0);
}

// Works from the right end to the left and never searches the inserted text again, so a
// replacement that contains the pattern cannot cause an endless loop. For "aaa" and the pattern
// "aa", the match at 1 is replaced and the search stops, as fewer than two characters are left
// before it.
int ReplaceAll(std::string& line, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty() || line.size() < pattern.size()) return 0;
  int count = 0;
  std::size_t start = line.size() - pattern.size();
  for (;;) {
    const std::size_t p = line.rfind(pattern, start);
    if (p == std::string::npos) break;
    line.replace(p, pattern.size(), replacement);
    ++count;
    if (p < pattern.size()) break;
    start = p - pattern.size();
  }
  return count;
}

// Looks for the executable in folder, or in the translator's BinFolder when folder is empty. It
// has to be a regular file that can be opened for reading; whether it may be executed is not
// tested.
bool IsDetected(const CTranslatorInfo& translator, const std::string& folder) {
  const std::string where = folder.empty() ? translator.BinFolder : folder;
  if (where.empty() || translator.Executable.empty()) return false;
  const std::string file = JoinPath(where, translator.Executable);
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

// A library that does not open or lacks either of the two functions is skipped, and the others
// still load.
std::vector<std::unique_ptr<CTranslatorInfo>> LoadTranslators(const std::string& programFolder) {
  std::vector<std::unique_ptr<CTranslatorInfo>> result;
  std::vector<std::string> libraries;
  FindFilesRecursive(programFolder, "toolinfo.so", libraries);
  for (const auto& path : libraries) {
    CSharedLibrary library;
    if (!library.Open(path)) continue;
    auto get = library.Proc<TGetTranslatorInfo>("GetTranslatorInfo");
    auto free = library.Proc<TFreeTranslatorInfo>("FreeTranslatorInfo");
    if (!get || !free) continue;
    // Zeroed first, so a field the library leaves alone reads as null or 0, which the code below
    // turns into an empty string or no values.
    CTranslatorInfoData data{};
    get(&data);
    auto info = std::make_unique<CTranslatorInfo>();
    auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    info->Name = text(data.Name);
    info->Identifier = text(data.Identifier);
    info->Executable = text(data.Executable);
    info->BinFolder = text(data.BinFolder);
    for (std::int32_t i = 0; i < data.Count && data.Names && data.Values; ++i)
      info->Values[text(data.Names[i])] = text(data.Values[i]);
    // This is the library's own function, not the C one. It must come after the last copy, since
    // the text belongs to the library's data.
    free(&data);
    result.push_back(std::move(info));
  }
  return result;
}

// Platforms are searched from the parent of the program folder, unless that parent is a system
// folder, which would make the search far too wide. /opt/tool has the parent /opt and gives
// /opt/tool itself; /home/u/tool gives /home/u/tool/.. instead.
std::string SearchRoot(const std::string& programFolder) {
  static const char* const systemFolders[] = {"/",    "/usr", "/usr/local", "/opt",  "/bin",  "/sbin",
                                              "/lib", "/etc", "/var",       "/home", "/root", "/tmp"};
  std::string folder = programFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  char resolved[PATH_MAX];
  const std::string parentPath = JoinPath(folder, "..");
  // Resolved so that links and ".." do not hide a system folder from the text comparison. If that
  // fails, "/" is assumed, which is on the list and so keeps the search inside the program folder.
  const std::string parent = realpath(parentPath.c_str(), resolved) ? std::string(resolved) : std::string("/");
  for (const char* s : systemFolders)
    if (parent == s) return folder;
  return parentPath;
}

// Skips leading white space and ends at the next white space or zero byte, so "  abc\r\n" gives
// "abc". Text without a word gives an empty string.
std::string FirstWord(const std::string& text) {
  std::size_t b = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (b < text.size() && space(text[b])) ++b;
  std::size_t e = b;
  while (e < text.size() && !space(text[e]) && text[e] != '\0') ++e;
  return text.substr(b, e - b);
}

void CPlatformSetup::FindPlatforms(const std::string& root, const std::string& identifier) {
  Full.clear();
  Relative.clear();
  std::vector<std::string> full, relative;
  FindFilesTree(root, std::string(), "platform.id", full, relative);
  for (std::size_t i = 0; i < full.size(); ++i) {
    // The whole first word has to match, with case. Full and Relative are then extended together,
    // so an index means the same platform in both.
    if (FirstWord(ReadIdFile(full[i])) != identifier) continue;
    Full.push_back(full[i]);
    Relative.push_back(relative[i]);
  }
}

std::vector<std::string> CPlatformSetup::PlatformLines() const {
  std::vector<std::string> lines;
  for (const auto& r : Relative) lines.push_back(FolderOf(r));
  return lines;
}

// Fills in each file of the template folder on its own: a failure is reported through OnWriteError
// and makes the result false, but the remaining files are still tried.
bool CPlatformSetup::SetupPlatform(const std::string& platformId, const std::string& binFolder) {
  const std::string platform = FolderOf(platformId);
  const std::string templ = JoinPath(platform.empty() ? std::string("/") : platform, "template");
  std::vector<std::string> names;
  FindFiles(templ, "*", names);
  const std::string up = JoinPath(binFolder, "..");
  bool ok = true;
  for (const auto& name : names) {
    const std::string source = JoinPath(templ, name);
    const std::string target = JoinPath(platform, name);
    if (IsFolder(source)) continue;  // a folder of the template is not a file to fill in
    // A template file that cannot be read whole leaves the platform's file as it is (an
    // empty or cut copy would lose the platform's set-up) and fails the set-up.
    std::string text;
    bool whole = false;
    if (const int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); in >= 0) {
      struct stat st {};
      if (fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[8192];
        ssize_t n;
        while ((n = read(in, buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
        // Only a read that ends with 0 has reached the end of the file; -1 means an error, and the
        // part read so far is not used.
        whole = n == 0;
      }
      close(in);
    }
    if (!whole) {
      if (OnWriteError) OnWriteError(target);
      ok = false;
      continue;
    }
    // A link in the platform folder is not written through: the set-up changes the
    // platform's own files only.
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
      if (OnWriteError) OnWriteError(target);
      ok = false;
      continue;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      // Line ends become a single line feed and the last line gets one too, so "a\r\nb" is written
      // as "a\nb\n".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The two marks cannot be mixed up: after "%bin_path" one has "%" and the other "_". With
      // /opt/t/bin, "%bin_path_up%/lib" becomes "/opt/t/bin/../lib".
      ReplaceAll(line, "%bin_path%", binFolder);
      ReplaceAll(line, "%bin_path_up%", up);
      if (!WriteAll(out, line + "\n")) {
        if (OnWriteError) OnWriteError(target);
        ok = false;
        break;
      }
    }
    if (close(out) != 0 && ok) {
      if (OnWriteError) OnWriteError(target);
      ok = false;
    }
  }
  return ok;
}

}  // namespace toolsetup
