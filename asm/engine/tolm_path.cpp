/*
 * Works on '/'-separated paths as plain text; only the file tests, the deletion and the current
 * folder ask the system. Joining cuts both paths into steps, kept as views into the arguments,
 * settles "." and ".." on that list and builds a new string from it. Relative paths come from
 * comparing characters up to the last shared separator, with no dots resolved first.
 */
#include "asm/engine/tolm_path.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Tolm {

namespace {

// Appends the non-empty, non-"." steps of a path to parts, resolving "..".
void AddSteps(std::vector<std::string_view>& parts, std::string_view path, bool absolute) {
  // The list works as a stack that carries over between calls: once base "/a/b" has left a and b,
  // path "../c" pops b and pushes c. The views point into the caller's text, which has to outlive
  // parts.
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(pos, end - pos);
    pos = end + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A kept ".." is not popped by the next one, so a relative "../.." remains two steps up.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(step);  // a relative base keeps what it cannot climb
      continue;
    }
    parts.push_back(step);
  }
}

}  // namespace

CString GetPathDir(const CString& path) {
  const std::string_view p = path.View();
  const auto at = p.rfind('/');
  if (at == std::string_view::npos) return CString("");
  return CString(p.substr(0, at + 1));
}

CString GetPathName(const CString& path) {
  const std::string_view p = path.View();
  const auto at = p.rfind('/');
  if (at == std::string_view::npos) return path;
  return CString(p.substr(at + 1));
}

CString SetPathExt(const CString& path, const char* extension) {
  std::string_view p = path.View();
  // Searching for both characters finds whichever comes last: in "a.d/b" that is the '/', so the
  // dot in the folder name is left alone.
  const auto at = p.find_last_of("./");
  if (at != std::string_view::npos && p[at] == '.') p = p.substr(0, at);
  CString out(p);
  out.Append(extension);
  return out;
}

CString FolderForm(const CString& path) {
  if (path.IsEmpty() || path.View().back() == '/') return path;
  return Concat(path, '/');
}

CString MakeAbsolutePath(const CString& base, const CString& path) {
  if (path.IsEmpty()) return FolderForm(base);
  if (base.IsEmpty() || path.View().front() == '/') return FolderForm(path);
  const bool absolute = base.View().front() == '/';
  std::vector<std::string_view> parts;
  AddSteps(parts, base.View(), absolute);
  AddSteps(parts, path.View(), absolute);
  CString out(absolute ? "/" : "");
  for (const auto& step : parts) {
    out.Append(step.data(), step.size());
    out.AppendChar('/');
  }
  // Base "a" with path ".." leaves no steps; "./" still names a folder where an empty text would
  // not.
  if (out.IsEmpty()) out = "./";
  return out;
}

CString MakeRelativePath(const CString& base, const CString& path) {
  const std::string_view b = base.View();
  const std::string_view p = path.View();
  if (b == p) return CString("");
  std::size_t i = 0;
  int common = -1;  // separators in the common part; the root's own '/' counts as 0
  std::size_t lastSep = std::string_view::npos;
  while (i < b.size() && i < p.size() && b[i] == p[i]) {
    if (b[i] == '/') {
      ++common;
      lastSep = i;
    }
    ++i;
  }
  if (common < 0) return FolderForm(path);
  // Base "/a/b" and path "/a/b/c" part at i = 4, on the separator, so the result is "c/".
  if (i == b.size() && i < p.size() && p[i] == '/') return FolderForm(CString(p.substr(i + 1)));
  if (i == p.size() && i < b.size() && b[i] == '/' && i == b.size() - 1)
    return CString("");  // the same folder, one written with its trailing '/'
  CString out("");
  std::size_t pos = lastSep + 1;
  // Each step of base after the shared separator costs one "..": base "/a/b/" and path "/a/c"
  // share "/a/", which gives "../c/".
  while (pos < b.size()) {
    std::size_t end = b.find('/', pos);
    if (end == std::string_view::npos) end = b.size();
    if (end > pos) {
      if (!out.IsEmpty()) out.AppendChar('/');
      out.Append("..");
    }
    pos = end + 1;
  }
  const std::string_view rest = p.substr(lastSep + 1);
  if (!rest.empty()) {
    if (!out.IsEmpty()) out.AppendChar('/');
    out.Append(rest.data(), rest.size());
  }
  return FolderForm(out);
}

CString MakePathBeside(const CString& base, const CString& file) {
  return Concat(MakeAbsolutePath(base, GetPathDir(file)), GetPathName(file));
}

bool FileExists(const CString& path) {
  struct stat st {};
  return !path.IsEmpty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFileIfExists(const CString& path) { return FileExists(path) && unlink(path.c_str()) == 0; }

CString GetCurrentFolder() {
  std::vector<char> buf(256);
  // ERANGE means the buffer is too short, so it doubles and the call is repeated; another error
  // ends with an empty text.
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return CString("");
    buf.resize(buf.size() * 2);
  }
  return CString(buf.data());
}

}  // namespace Tolm
