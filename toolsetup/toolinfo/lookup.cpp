/*
 * Finds the folder that holds a translator's program. FindBinFolder ties the parts together: it
 * looks for the identifier in the file SettingsFile names, and if that gives nothing it tries the
 * folders from SearchFolders in order. Nothing is kept between calls, so a change to the
 * environment or the settings file counts from the next call on. A missing file, setting or
 * program comes back as an empty string, not as an error.
 */
#include "toolsetup/toolinfo/lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace toolinfo {

namespace {

// Settings files are small; anything beyond this is not read.
constexpr std::size_t MaxSettingsFile = 1 << 20;

// Carriage returns go too, so a file with CR LF line ends gives the same values.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The whole of a regular file, at most MaxSettingsFile bytes; empty for anything else.
// Opened without waiting, so a FIFO put in its place cannot stall the caller.
std::string ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text;
  struct stat st {};
  // Checks the open descriptor, not the path, so the file tested is the file read.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[8192];
    while (text.size() < MaxSettingsFile) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, std::size_t(n));
    }
    // Short reads can leave the size off a multiple of the buffer, so the last one may overshoot
    // the limit.
    if (text.size() > MaxSettingsFile) text.resize(MaxSettingsFile);
  }
  close(fd);
  return text;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string SettingsFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return JoinPath(xdg, "tarlin/translators.ini");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return JoinPath(home, ".config/tarlin/translators.ini");
  return std::string();
}

std::string SettingFolder(const std::string& settingsFile, const std::string& identifier) {
  if (settingsFile.empty() || identifier.empty()) return std::string();
  const std::string text = ReadSmallFile(settingsFile);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, std::min(end - pos, MaxSettingBytes));
    // Steps past the real end of the line, so the tail of an overlong line is not read as another
    // line.
    pos = end + 1;
    const std::size_t zero = line.find('\0');
    if (zero != std::string::npos) line.resize(zero);
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (Trim(t.substr(0, eq)) != identifier) continue;
    // The first line with the identifier decides, even if its value is empty; FindBinFolder then
    // goes on to search.
    return Trim(t.substr(eq + 1));
  }
  return std::string();
}

std::string FindInFolders(const std::vector<std::string>& folders, const std::string& executable) {
  if (executable.empty() || executable.find('/') != std::string::npos) return std::string();
  for (const auto& folder : folders) {
    if (folder.empty() || folder[0] != '/') continue;
    const std::string full = JoinPath(folder, executable);
    struct stat st {};
    // stat follows symbolic links, so a link to a program counts. The regular file test rules out
    // folders, which often have execute permission too.
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return folder;
  }
  return std::string();
}

std::vector<std::string> SearchFolders(const std::vector<std::string>& extraOptNames) {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("PATH")) {
    const std::string p = path;
    std::size_t pos = 0;
    // The equal sign lets the entry after a trailing ':' be looked at; pos then becomes size + 1
    // and the loop ends.
    while (pos <= p.size()) {
      std::size_t end = p.find(':', pos);
      if (end == std::string::npos) end = p.size();
      const std::string entry = p.substr(pos, end - pos);
      // An empty entry means the current folder to a shell; it is dropped along with relative
      // ones.
      if (!entry.empty() && entry[0] == '/') folders.push_back(entry);
      pos = end + 1;
    }
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') folders.push_back(JoinPath(home, ".local/bin"));
  folders.push_back("/usr/local/bin");
  folders.push_back("/usr/bin");
  for (const auto& name : extraOptNames) folders.push_back("/opt/" + name + "/bin");
  return folders;
}

std::string FindBinFolder(const std::string& identifier, const std::string& executable,
                          const std::vector<std::string>& extraOptNames) {
  std::string folder = SettingFolder(SettingsFile(), identifier);
  // Returned without a look at the disk, so the folder may lack the program or not exist.
  if (!folder.empty()) return folder;
  return FindInFolders(SearchFolders(extraOptNames), executable);
}

}  // namespace toolinfo
