/*
 * Resolves, rewrites and compares paths, and lists, moves, copies and times the files behind them.
 * Relative names are resolved against a current folder kept here; the process working directory is
 * only read to give it its first value. That folder and the stack of folders saved around relative
 * operations share one non-recursive mutex, so code already holding it must use the unlocked
 * helpers and not GetCurrentDir or ExpandFileName. A change of the start path remembers the
 * previous one, moves the current folder and then calls the registered handlers, which can rebase
 * stored relative paths from the old folder to the new.
 */
#include "core/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/strconv.h"
#include "core/stringsupport.h"
#include "platform/modules.h"

extern char** environ;

namespace core {

namespace {

// The current folder of relative operations and the folders saved by them.
std::mutex gDirMutex;
// Empty until first needed.
std::string gCurrentDir;
// Used as a stack, with one entry for each relative operation begun and not yet ended.
std::vector<std::string> gSavedDirs;

struct HandlerEntry {
  // Identifies the owner when unregistering; it is only compared, never dereferenced.
  const void* key;
  CStartPathHandler handler;
};
std::vector<HandlerEntry> gHandlers;  // newest at the back

std::string ProcessWorkingDir() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
    // ERANGE means the buffer was too short and is doubled; after another failure the root stands
    // in as the folder.
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
}

// The caller must hold gDirMutex, and for as long as it uses the returned reference, since that is
// the shared string itself.
std::string& CurrentDirLocked() {
  if (gCurrentDir.empty()) gCurrentDir = ProcessWorkingDir();
  return gCurrentDir;
}

std::string Translate(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string StripTrailingSep(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Collapses "//", "." and "name/.." in an absolute path.
std::string Normalize(std::string_view path) {
  // The parts are views into the given path, so nothing is copied until the result is joined.
  // "/a/./b//../c" leaves a and c and gives "/a/c". The work is purely textual: a symbolic link
  // before ".." is not followed.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing left to remove, so "/../b" becomes "/b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

std::string ExpandAgainst(const std::string& dir, std::string_view name) {
  std::string n = Translate(name);
  // An absolute name ignores the folder, and an empty name yields the folder itself.
  if (!n.empty() && n[0] == '/') return Normalize(n);
  return Normalize(dir + "/" + n);
}

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool IsSearchableDir(const std::string& path) {
  struct stat st;
  // Entering a folder takes execute permission, so existing alone is not enough.
  return StatPath(path, st) && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Splits a mask into its folder (resolved against the current folder) and its pattern.
void SplitMask(std::string_view mask, std::string& folder, std::string& pattern) {
  std::string m = Translate(mask);
  const size_t slash = m.rfind('/');
  if (slash == std::string::npos) {
    folder = GetCurrentDir();
    pattern = m;
  } else {
    folder = ExpandFileName(slash == 0 ? "/" : std::string_view(m).substr(0, slash));
    pattern = m.substr(slash + 1);
  }
  // As a pattern "*.*" would demand a dot; this way it also finds names without an extension.
  if (pattern == "*.*") pattern = "*";
}

struct DirEntry {
  std::string name;
  std::string path;
  uint32_t attributes;
};

uint32_t AttributesOf(const std::string& name, const struct stat& st) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= faDirectory;
  // The length test keeps "." from counting as hidden, and ".." is excluded by name.
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= faHidden;
  if (!S_ISDIR(st.st_mode)) {
    if (!(st.st_mode & S_IWUSR)) a |= faReadOnly;
    // A writable, visible file gets faArchive and faNormal; a hidden or read-only one gets
    // faArchive without faNormal.
    a = a == 0 ? faArchive | faNormal : a | faArchive;
  }
  return a;
}

// The entries of the mask's folder whose names match its pattern, sorted by name.
// False when the folder cannot be read.
bool ListMatches(std::string_view mask, std::vector<DirEntry>& out) {
  std::string folder, pattern;
  SplitMask(mask, folder, pattern);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // With no flags set, "*" also matches a leading dot, so hidden names and "." and ".." come
    // through here; callers filter them by attribute or name. An empty pattern, as in "folder/",
    // matches nothing.
    if (pattern.empty() || ::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat st;
    // An entry can vanish between reading the folder and this call and is then skipped. For a link
    // the data of its target replaces that of the link, so a link to a folder counts as a folder.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode) && !StatPath(path, st)) continue;  // a dangling link
    out.push_back({std::move(name), std::move(path), 0});
    // Has to read the name from the stored entry, because the local string was moved into it.
    out.back().attributes = AttributesOf(out.back().name, st);
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return true;
}

// Copies a file over target through a temporary file beside it, so a failed copy
// leaves the old target as it was.
bool CopyFileOver(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0) {
    ::close(in);
    return false;
  }
  // Being in the target's folder keeps the temporary file on the same file system, which the final
  // rename depends on.
  std::string temp = to + ".XXXXXX";
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may take fewer bytes than offered, so the rest is offered again until the block is
    // through.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // The temporary file starts out readable and writable by its owner alone; the permission bits of
  // the source are applied before it takes the target's name.
  if (ok) ok = ::fchmod(out, st.st_mode & 07777) == 0;
  // Closing can still report a failed write, so its result is checked before the old target is
  // replaced.
  if (::close(out) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Days since 1899-12-30 of a civil date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before. For 2000-01-01 y becomes 1999, era 4, yoe 399, doy 306 and doe 146037, and the
  // result is 36526.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

// A file time as a local date-time value through the two-second DOS resolution;
// false outside the years the DOS form holds (1980 to 2107).
bool FileTimeToDateTime(time_t t, double& out) {
  struct tm lt;
  if (!::localtime_r(&t, &lt)) return false;
  const int year = lt.tm_year + 1900;
  if (year < 1980 || year > 2107) return false;
  const int64_t days = DaysFromCivil(year, unsigned(lt.tm_mon + 1), unsigned(lt.tm_mday));
  // Odd seconds are rounded down to even ones. Noon and one second on 2000-01-01 thus gives
  // 36526.5, the whole part being days and the fraction the time of day.
  const int seconds = lt.tm_hour * 3600 + lt.tm_min * 60 + (lt.tm_sec / 2) * 2;
  out = double(days) + double(seconds) / 86400.0;
  return true;
}

}  // namespace

void InitStartPaths() {
  AppContext().ExePath = ProgramFolder();
  // Taken only now, after ProgramFolder has returned. Current folder and start path begin as the
  // same folder.
  std::lock_guard<std::mutex> lock(gDirMutex);
  gCurrentDir = ProcessWorkingDir();
  AppContext().StartPath = gCurrentDir;
}

std::string GetBasePath(CBaseDir base) {
  switch (base) {
    case CBaseDir::bdExePath: return AppContext().ExePath;
    case CBaseDir::bdStartPath: return AppContext().StartPath;
    default: return std::string();
  }
}

std::string GetRelativePath(std::string_view baseIn, std::string_view pathIn) {
  const std::string b = Translate(baseIn), p = Translate(pathIn);
  if (b == p) return std::string();
  // Walks the common beginning and remembers the last separator in it, since two folder names may
  // share letters without being the same folder. count ends as the number of shared separators
  // less one.
  size_t i = 0, lastSep = std::string::npos;
  int count = -1;
  while (i < b.size() && i < p.size() && b[i] == p[i]) {
    if (b[i] == '/') {
      ++count;
      lastSep = i;
    }
    ++i;
  }
  if (count < 0) return p;  // no common root: a relative path stays as it is
  // The whole base is a beginning of the path. "/a/b" and "/a/b/c.txt" give "c.txt", but "/a/b"
  // and "/a/bc" drop through to the general case and give "../bc".
  if (i == b.size()) {
    if (b[i - 1] == '/') return p.substr(i);
    if (i < p.size() && p[i] == '/') return p.substr(i + 1);
  }
  std::string_view folders;
  std::string_view tail;
  // The path is itself a folder above the base: "/a/b/c" and "/a" leave the folders "b/c" and no
  // tail, giving "../..".
  if (i == p.size() && i < b.size() && b[i] == '/') {
    folders = std::string_view(b).substr(i + 1);
  } else {
    folders = std::string_view(b).substr(lastSep + 1);
    tail = std::string_view(p).substr(lastSep);
  }
  std::string result;
  size_t k = 0;
  // Each folder of the base below the common part costs one "..", and empty parts from doubled
  // separators cost none. For "/a/b/c" and "/a/x/f" the folders are "b/c" and the tail is "/x/f",
  // which gives "../../x/f".
  while (k < folders.size()) {
    size_t j = folders.find('/', k);
    if (j == std::string_view::npos) j = folders.size();
    if (j > k) {
      if (!result.empty()) result += '/';
      result += "..";
    }
    k = j + 1;
  }
  if (result.empty()) return std::string(tail.empty() ? tail : tail.substr(1));
  return result + std::string(tail);
}

std::string GetRelativePath(CBaseDir base, std::string_view path) {
  // Without a base the path is returned untouched, with its backslashes too.
  if (base == CBaseDir::bdNone) return std::string(path);
  return GetRelativePath(GetBasePath(base), path);
}

std::string GetAbsolutePath(std::string_view baseIn, std::string_view pathIn) {
  const std::string p = Translate(pathIn);
  std::string b = StripTrailingSep(Translate(baseIn));
  if (p.empty()) return b;
  // An absolute path needs no base, and without a base there is nothing to put in front.
  if (p[0] == '/' || b.empty()) return p;
  // Leading ".." folders climb up the base; the climbing stops at its root.
  size_t cut = b.size(), r = 0;
  // Two dots count only as a whole folder name, so "..x" does not climb.
  auto dotsAt = [&](size_t at) { return p.compare(at, 2, "..") == 0 && (at + 2 == p.size() || p[at + 2] == '/'); };
  if (dotsAt(0)) {
    for (;;) {
      if (cut == 0) break;
      // Each round cuts one folder off the base and skips two dots of the path. With "/a/b" and
      // "../c" the cut goes from 4 to 2 and r to 2, leaving "/a" and "/c", joined to "/a/c".
      const size_t k = b.rfind('/', cut - 1);
      cut = k == std::string::npos ? 0 : k;
      r += 2;
      // The size test keeps r + 1 within the string; compare throws for a position beyond the end.
      if (r < p.size() && dotsAt(r + 1)) {
        ++r;
        continue;
      }
      break;
    }
  }
  const std::string kept = b.substr(0, cut);
  const std::string rest = p.substr(r);
  if ((!rest.empty() && rest[0] == '/') || (!kept.empty() && kept.back() == '/')) return kept + rest;
  return kept + "/" + rest;
}

std::string GetAbsolutePath(CBaseDir base, std::string_view path) {
  if (base == CBaseDir::bdNone) return std::string(path);
  return GetAbsolutePath(GetBasePath(base), path);
}

std::string GetAbsolutePath(std::string_view nameIn) {
  const std::string name = Translate(nameIn);
  if (name.empty()) return std::string();
  struct stat st;
  // A name with a folder part is looked up in that one place. A bare name is searched in the
  // program folder, the current folder and then the PATH folders, and the first one found wins.
  // Existing is enough: it may be a folder or not executable.
  if (name.find('/') != std::string::npos) {
    std::string full = ExpandFileName(name);
    return StatPath(full, st) ? full : std::string();
  }
  std::vector<std::string> dirs;
  if (!AppContext().ExePath.empty()) dirs.push_back(AppContext().ExePath);
  dirs.push_back(GetCurrentDir());
  if (const char* path = std::getenv("PATH")) {
    std::string_view ps(path);
    size_t i = 0;
    while (i <= ps.size()) {
      size_t j = ps.find(':', i);
      if (j == std::string_view::npos) j = ps.size();
      if (j > i) dirs.emplace_back(ps.substr(i, j - i));
      i = j + 1;
    }
  }
  for (const std::string& d : dirs) {
    // PATH may hold relative folders; these are resolved against the current folder kept here.
    std::string full = ExpandAgainst(GetCurrentDir(), d + "/" + name);
    if (StatPath(full, st)) return full;
  }
  return std::string();
}

std::string GetCurrentDir() {
  std::lock_guard<std::mutex> lock(gDirMutex);
  return CurrentDirLocked();
}

std::string ExpandFileName(std::string_view name) {
  std::lock_guard<std::mutex> lock(gDirMutex);
  return ExpandAgainst(CurrentDirLocked(), name);
}

bool BeginRelativeOperation(std::string_view folder) {
  std::lock_guard<std::mutex> lock(gDirMutex);
  std::string& current = CurrentDirLocked();
  // Saved before any test, so the call needs its EndRelativeOperation even when it returns false.
  gSavedDirs.push_back(current);
  if (folder.empty()) return false;
  std::string target = ExpandAgainst(current, folder);
  if (!IsSearchableDir(target)) return false;
  current = std::move(target);
  return true;
}

bool BeginRelativeOperation(CBaseDir base) {
  if (base == CBaseDir::bdNone) {
    std::lock_guard<std::mutex> lock(gDirMutex);
    // Nothing changes here, but the entry keeps the begin and end calls paired.
    gSavedDirs.push_back(CurrentDirLocked());
    return false;
  }
  return BeginRelativeOperation(GetBasePath(base));
}

void EndRelativeOperation() {
  std::lock_guard<std::mutex> lock(gDirMutex);
  if (gSavedDirs.empty()) return;
  gCurrentDir = std::move(gSavedDirs.back());
  gSavedDirs.pop_back();
}

void SetStartPath(std::string_view folderIn) {
  const std::string folder = StripTrailingSep(Translate(folderIn));
  // A difference in trailing separators alone is no change: no handler runs and the previous start
  // path stays.
  if (folder == StripTrailingSep(AppContext().StartPath)) return;
  // Must be stored before the new path overwrites it; ChangeStartPathBase, called from a handler,
  // needs both.
  AppContext().PredStartPath = AppContext().StartPath;
  AppContext().StartPath = folder;
  {
    // The lock ends with this block, before the handlers run, since a handler that resolves a path
    // takes the same mutex.
    std::lock_guard<std::mutex> lock(gDirMutex);
    std::string target = ExpandAgainst(CurrentDirLocked(), folder);
    // A folder that cannot be entered still becomes the start path, but the current folder then
    // stays where it was.
    if (IsSearchableDir(target)) gCurrentDir = std::move(target);
  }
  // A handler may register or unregister others while it runs: call a copy.
  const std::vector<HandlerEntry> handlers = gHandlers;
  // The newest handler runs first.
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (it->handler) it->handler();
}

void RegisterStartPathHandler(const void* key, CStartPathHandler handler) {
  gHandlers.push_back({key, std::move(handler)});
}

void UnRegisterStartPathHandler(const void* key) {
  // Searches from the back, so of several entries with the same key only the newest is removed.
  for (auto it = gHandlers.end(); it != gHandlers.begin();) {
    --it;
    if (it->key == key) {
      gHandlers.erase(it);
      return;
    }
  }
}

std::string ChangeStartPathBase(std::string_view path) {
  if (path.empty()) return std::string();
  // Makes the path absolute with the old start path and relative again with the new. From "/a/b"
  // to "/a/c", "x.txt" becomes "/a/b/x.txt" and then "../b/x.txt".
  return GetRelativePath(AppContext().StartPath, GetAbsolutePath(AppContext().PredStartPath, path));
}

std::string GetFilePath(std::string_view path) {
  const size_t p = path.rfind('/');
  // A file directly in the root gives an empty folder here, unlike GetFilePathName, which returns
  // "/".
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

// Splits in place: for "/a/b.txt" it returns "/a" and leaves "b.txt" in the argument. Without a
// separator the argument stays as it is.
std::string GetFilePathName(std::string& path) {
  const size_t p = path.rfind('/');
  if (p == std::string::npos) return std::string();
  std::string folder = path.substr(0, p == 0 ? 1 : p);  // the root keeps its separator
  path.erase(0, p + 1);
  return folder;
}

std::string GetFileName(std::string_view path) {
  const size_t p = path.rfind('/');
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string GetFileName(std::string_view path, int& depth) {
  // Counts the separators, so "a/b/c" has depth 2.
  depth = int(std::count(path.begin(), path.end(), '/'));
  return GetFileName(path);
}

std::string GetExt(std::string_view name) {
  // The last dot of the whole text decides, folders included: "a.b/c" gives "b/c". Pass a bare
  // file name where folders may contain dots.
  const size_t p = name.rfind('.');
  return p == std::string_view::npos ? std::string() : std::string(name.substr(p + 1));
}

std::string ChangeExt(std::string_view name, std::string_view ext) {
  const size_t p = name.rfind('.');
  if (p == std::string_view::npos) return std::string(name) + "." + std::string(ext);
  return std::string(name.substr(0, p + 1)) + std::string(ext);
}

std::string GetName(std::string_view name, bool keepFolder) {
  std::string_view s = name;
  if (!keepFolder) {
    const size_t slash = s.rfind('/');
    if (slash != std::string_view::npos) s = s.substr(slash + 1);
  }
  // Only the last extension goes: "a.tar.gz" becomes "a.tar", and ".profile" becomes empty.
  const size_t dot = s.rfind('.');
  return std::string(dot == std::string_view::npos ? s : s.substr(0, dot));
}

std::string GetBackupName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name) + ".~";
  // At most two characters of the extension are kept behind the tilde: "a.txt" becomes "a.~tx".
  const std::string_view ext = name.substr(dot + 1);
  return std::string(name.substr(0, dot + 1)) + "~" + std::string(ext.substr(0, 2));
}

std::string GetPathLevelUp(std::string_view path) {
  if (path.empty()) return "..";
  return GetFilePath(path);
}

std::string CorrectFilePath(std::string_view path) { return Translate(path); }

std::string GetValidPath(std::string_view path, char replacement) {
  std::string s(path);
  // strchr also finds the closing null of its list, so a null character needs the extra test to
  // stay unreplaced. Separators are kept here; GetValidName replaces them as well.
  for (char& c : s)
    if (std::strchr("<>:|*?\"", c) && c) c = replacement;
  return s;
}

std::string GetValidName(std::string_view name, char replacement) {
  std::string s = GetValidPath(name, replacement);
  for (char& c : s)
    if (c == '\\' || c == '/') c = replacement;
  return s;
}

std::string GetFileNameParams(std::string_view command, std::string& params) {
  params.clear();
  if (command.empty()) return std::string();
  if (command[0] == '"') {
    const size_t close = command.find('"', 1);
    if (close == std::string_view::npos) return std::string(command.substr(1));
    // Skips the closing quote and the one character after it: "\"a b\" x y" gives the name "a b"
    // and the parameters "x y". Without a closing quote everything after the first one is the
    // name.
    if (close + 2 < command.size()) params = std::string(command.substr(close + 2));
    return std::string(command.substr(1, close - 1));
  }
  const size_t blank = command.find(' ');
  if (blank == std::string_view::npos) return std::string(command);
  params = std::string(command.substr(blank + 1));
  return std::string(command.substr(0, blank));
}

bool IsMatchWildCard(std::string_view mask, std::string_view name) {
  // Only the extensions are compared, with case: "a.txt" as a mask accepts "b.txt", and a mask
  // without a dot accepts names without an extension.
  const std::string ext = GetExt(mask);
  return ext == "*" || ext == GetExt(name);
}

bool IsPathExists(std::string_view path) {
  struct stat st;
  return !path.empty() && StatPath(ExpandFileName(path), st) && S_ISDIR(st.st_mode);
}

bool IsFileExists(std::string_view path) {
  struct stat st;
  return !path.empty() && StatPath(ExpandFileName(path), st) && !S_ISDIR(st.st_mode);
}

bool IsNameMissing(std::string_view path) {
  struct stat st;
  if (path.empty()) return true;
  if (StatPath(ExpandFileName(path), st)) return false;
  // Only these two errors prove that the name is absent. After another one, such as a refused
  // access, the result is false, so false does not prove that the name exists.
  return errno == ENOENT || errno == ENOTDIR;
}

bool IsDOSExecutable(std::string_view path) {
  if (path.empty()) return false;
  const int fd = ::open(ExpandFileName(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[2];
  const bool ok = ::read(fd, head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
  ::close(fd);
  return ok;
}

bool GetFileTimeByName(std::string_view name, double* lastWrite, double* lastAccess, double* creation) {
  if (name.empty()) return false;
  const int fd = ::open(ExpandFileName(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  struct statx sx;
  // The empty name together with AT_EMPTY_PATH asks about the open descriptor itself.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) ok = false;
  ::close(fd);
  if (!ok) return false;
  // Without a birth time the last status change stands in for the creation time.
  const time_t created = (sx.stx_mask & STATX_BTIME) ? time_t(sx.stx_btime.tv_sec) : time_t(sx.stx_ctime.tv_sec);
  double value;
  // Each result pointer may be null. They are filled one after another, so a time outside the
  // range makes the call fail with the earlier ones already written.
  if (creation) {
    if (!FileTimeToDateTime(created, value)) return false;
    *creation = value;
  }
  if (lastAccess) {
    if (!FileTimeToDateTime(time_t(sx.stx_atime.tv_sec), value)) return false;
    *lastAccess = value;
  }
  if (lastWrite) {
    if (!FileTimeToDateTime(time_t(sx.stx_mtime.tv_sec), value)) return false;
    *lastWrite = value;
  }
  return true;
}

std::string GetEnvVariable(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

std::string GetShortPathNameA(std::string_view path) {
  struct stat st;
  if (path.empty() || !StatPath(ExpandFileName(path), st)) return std::string();
  return std::string(path);
}

bool MoveFileA(std::string_view fromIn, std::string_view toIn, bool replace) {
  const std::string from = ExpandFileName(fromIn), to = ExpandFileName(toIn);
  struct stat st;
  if (!StatPath(from, st)) return false;
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // EXDEV means that the target lies on another file system, where a rename cannot work; files
    // are copied and then deleted instead, folders are refused. If only the deletion fails, the
    // result is false although the target is already complete.
    if (errno != EXDEV || S_ISDIR(st.st_mode)) return false;
    return CopyFileOver(from, to) && ::unlink(from.c_str()) == 0;
  }
  // The kernel tests for an existing target and renames in one step, so nothing can appear in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: link and unlink keep the same rule.
    if (!S_ISDIR(st.st_mode) && ::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0;
    return false;
  }
  if (errno != EXDEV || S_ISDIR(st.st_mode)) return false;
  struct stat target;
  if (StatPath(to, target)) return false;
  return CopyFileOver(from, to) && ::unlink(from.c_str()) == 0;
}

std::string CreateTempFile(std::string_view prefix) {
  std::string name = GetCurrentDir();
  if (name != "/") name += '/';
  name += std::string(prefix.substr(0, 3)) + "XXXXXX.tmp";
  // The 4 is the length of ".tmp", which follows the six characters to be replaced. The file is
  // created empty and stays, which reserves the name; removing it is up to the caller.
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return std::string();
  ::close(fd);
  return name;
}

std::string CreateTempDir(std::string_view prefix) {
  // The folder is made at once under a unique name: no window in which another
  // process could take the name between the file and the folder.
  std::string name = GetCurrentDir();
  if (name != "/") name += '/';
  name += std::string(prefix.substr(0, 3)) + "XXXXXX";
  if (!::mkdtemp(name.data())) return std::string();
  return name;
}

CTextList& MakeFileList(CTextList& list, std::string_view mask, bool withExtensions, bool, uint32_t wanted,
                        uint32_t excluded, bool keepDots) {
  list.clear();
  std::vector<DirEntry> entries;
  if (!ListMatches(mask, entries)) return list;
  for (const DirEntry& e : entries) {
    // An entry needs at least one wanted attribute and none of the excluded ones.
    if (!(e.attributes & wanted) || (e.attributes & excluded)) continue;
    if (!keepDots && (e.attributes & faDirectory) && (e.name == "." || e.name == "..")) continue;
    // Without extensions a name can occur twice: "a.bak" and "a.txt" both give "a".
    list.push_back(withExtensions ? e.name : GetName(e.name));
  }
  return list;
}

void DeleteFiles(std::string_view mask, bool) {
  std::vector<DirEntry> entries;
  if (!ListMatches(mask, entries)) return;
  // Folders stay, and so do links to folders. For a link to a file the link goes, not its target.
  for (const DirEntry& e : entries)
    if (!(e.attributes & faDirectory)) ::unlink(e.path.c_str());
}

void CopyFiles(std::string_view mask, std::string_view target, bool) {
  if (target.empty()) return;
  const std::string folder = ExpandFileName(target);
  // The target folder has to exist already. A file that fails to copy does not stop the others.
  if (!IsSearchableDir(folder)) return;
  std::vector<DirEntry> entries;
  if (!ListMatches(mask, entries)) return;
  for (const DirEntry& e : entries)
    if (!(e.attributes & faDirectory)) CopyFileOver(e.path, folder + "/" + e.name);
}

bool ShowDocument(std::string_view document) {
  if (document.empty()) return false;
  // The document is one argument of the opener: no shell sees it.
  std::string opener = "xdg-open", doc(document);
  char* argv[] = {opener.data(), doc.data(), nullptr};
  pid_t pid;
  // Success means that the opener was started, not that it could show the document.
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // The child has to be waited for or it would remain as a zombie; a detached thread does so
  // without holding up the caller. The pid is captured by value because this function returns
  // first.
  std::thread([pid] {
    int status;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool SetUniqueNameIfNeed(std::string& name, std::string_view className, const CTextList& siblings) {
  // The first letter of the class name is dropped: "CButton" gives the base "Button". A name that
  // is neither empty nor this base is kept.
  const std::string base(className.empty() ? className : className.substr(1));
  if (!name.empty() && name != base) return false;
  bool zeroTaken = false;
  int64_t largest = 0;
  for (const std::string& s : siblings) {
    if (!StartsWith(s, base)) continue;
    const std::string_view rest = std::string_view(s).substr(base.size());
    // Whatever follows the base without being a plain number counts as 1. Eighteen digits still
    // fit in 64 bits, so the conversion cannot overflow.
    int64_t n = 1;
    if (!rest.empty() && rest.size() <= 18 && rest.find_first_not_of("0123456789") == std::string_view::npos)
      n = std::stoll(std::string(rest));
    if (n == 0) zeroTaken = true;
    largest = std::max(largest, n);
  }
  // Zero is given out first; once it is taken, the largest number plus one follows. "Button0" and
  // "Button3" lead to "Button4", while "Button3" alone leads to "Button0".
  std::string fresh = base + (zeroTaken ? IntToStr(largest + 1) : std::string("0"));
  const bool changed = fresh != name;
  name = std::move(fresh);
  return changed;
}

std::string CorrectFileName(const CFileDialogModel& dialog, std::string_view name) {
  // Only the file's own name counts here: a dot in a folder name is no extension.
  if (!GetExt(GetFileName(name)).empty()) return std::string(name);
  const std::string& filter = dialog.Filter;
  // The filter alternates descriptions and patterns, separated by "|", and the index counts the
  // pairs from 1. For "Text|*.txt;*.log" and index 1 one separator is skipped, the pattern ends at
  // the semicolon, and "txt" is appended. An index of 0 leaves the name alone.
  const int cuts = 2 * dialog.FilterIndex - 1;
  if (cuts < 1) return std::string(name);
  size_t p = 0;
  for (int i = 0; i < cuts; ++i) {
    p = filter.find('|', p);
    if (p == std::string::npos) return std::string(name);
    ++p;
  }
  const size_t end = filter.find_first_of(";|", p);
  const std::string pattern = filter.substr(p, end == std::string::npos ? std::string::npos : end - p);
  const std::string ext = Trim(GetExt(pattern));
  if (ext.empty()) return std::string(name);
  return std::string(name) + "." + ext;
}

void CorrectFileNames(CFileDialogModel& dialog, std::string_view base) {
  // A copy, because GetFilePathName cuts the folder off its argument.
  std::string file = dialog.FileName;
  dialog.InitialDir = GetRelativePath(base, GetFilePathName(file));
  for (std::string& f : dialog.Files) f = GetRelativePath(base, CorrectFileName(dialog, f));
  if (!dialog.Files.empty()) dialog.FileName = dialog.Files.front();
}

bool OpenSaveFile(CFileDialogModel& dialog, std::string_view base, std::string_view file) {
  // Kept because FileName is overwritten below and has to be put back when the dialog is
  // cancelled.
  const std::string original(file);
  if (file.empty()) {
    dialog.InitialDir = GetAbsolutePath(base, dialog.InitialDir);
    dialog.FileName.clear();
  } else {
    std::string name = GetAbsolutePath(base, file);
    dialog.InitialDir = GetFilePathName(name);
    dialog.FileName = name;
  }
  if (dialog.Execute()) {
    // The dialog worked with absolute paths; folder and names are turned back to relative ones,
    // after a cancel the folder as well.
    CorrectFileNames(dialog, base);
    return true;
  }
  dialog.InitialDir = GetRelativePath(base, dialog.InitialDir);
  dialog.FileName = original;
  return false;
}

bool OpenSaveFile(CFileDialogModel& dialog, std::string_view base) {
  const std::string file = dialog.FileName;
  return OpenSaveFile(dialog, base, file);
}

bool OpenSaveFile(CFileDialogModel& dialog, CBaseDir base) {
  if (base == CBaseDir::bdNone) return false;
  return OpenSaveFile(dialog, std::string_view(GetBasePath(base)));
}

namespace {

std::vector<CCmdSection> SectionsOf(const CTextList& args) {
  std::vector<CCmdSection> sections;
  // Collects what comes before the first "--" argument, and is returned as the first section even
  // when empty. The arguments x, --log-file, a give "no name" with x and "log file" with a.
  CCmdSection current{"no name", {}};
  for (const std::string& arg : args) {
    // A bare "--" is too short to open a section and is kept as a line.
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
      sections.push_back(std::move(current));
      std::string name = arg.substr(2);
      std::replace(name.begin(), name.end(), '-', ' ');
      current = CCmdSection{std::move(name), {}};
    } else {
      current.Lines.push_back(arg);
    }
  }
  // The loop stores a section only when the next one begins, so the last is added here.
  sections.push_back(std::move(current));
  return sections;
}

}  // namespace

std::vector<CCmdSection> ParseCmdLine(std::string_view text) {
  CTextList args;
  StringToList(text, args, ' ', '"', '"', true);
  return SectionsOf(args);
}

std::vector<CCmdSection> ParseCmdLine(int argc, const char* const* argv) {
  CTextList args;
  // Starts at 1 because argv[0] is the program itself.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return SectionsOf(args);
}

}  // namespace core
