/*
 * Turns texts into CR LF lines and appends them to a file, either one named by the caller or the
 * log file whose name is kept here behind a lock. The complete block is built in memory first and
 * then goes to one routine that opens, writes and closes, so no descriptor stays open between
 * calls. Log lines get a local time stamp in front and are dropped while the log name is empty, so
 * that name has to be set before the first line that matters.
 */
#include "core/logsupport.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/paths.h"
#include "core/stringlist.h"

namespace core {

namespace {

std::mutex LogNameLock;
std::string LogFileName;

// Appends a text as lines: cut at each line feed, each piece followed by CR LF.
void AppendAsLines(std::string& out, const std::string& text) {
  // There is always one more line than there are line feeds: "a\nb" gives two lines, "a\n" gives
  // "a" and an empty one, and an empty text gives one empty line.
  size_t pos = 0;
  for (;;) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) {
      out.append(text, pos, std::string::npos);
      out += "\r\n";
      return;
    }
    out.append(text, pos, lf - pos);
    out += "\r\n";
    pos = lf + 1;
  }
}

// One append of the whole block, so lines of concurrent writers never interleave.
void AppendToFile(const std::string& fileName, const std::string& block) {
  if (fileName.empty()) return;
  int fd = open(ExpandFileName(fileName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const char* p = block.data();
  size_t left = block.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    // An interrupted write has stored nothing and is repeated; another error gives up the rest of
    // the block. A short write goes on behind the bytes already taken.
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

void AddFileLine(const std::string& fileName, const std::string& text) {
  std::string block;
  AppendAsLines(block, text);
  AppendToFile(fileName, block);
}

std::string FileLinesText(const CStrings& lines) {
  std::string block;
  int n = lines.GetCount();
  for (int i = 0; i < n; ++i) AppendAsLines(block, lines.Get(i));
  return block;
}

void AddFileLines(const std::string& fileName, const CStrings& lines) { AppendToFile(fileName, FileLinesText(lines)); }

void AddLogLine(const char* format, ...) {
  // Working on a copy of the name keeps the lock out of the formatting and the file access.
  std::string fileName = GetLogFileName();
  if (fileName.empty()) return;
  char buffer[4096];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first formatting uses up its argument list, so a second pass needs a copy made beforehand.
  va_copy(again, args);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  // The returned length leaves out the closing null, so a text of exactly 4096 characters is
  // already too long for the buffer.
  if (n >= static_cast<int>(sizeof buffer)) {
    // Longer texts are formatted whole rather than cut.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  } else if (n > 0)
    text.assign(buffer, static_cast<size_t>(n));
  va_end(again);

  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S] ", &local);
  std::string block = stamp;
  AppendAsLines(block, text);
  AppendToFile(fileName, block);
}

void StartLogFile(const std::string& programPath) {
  std::string name = programPath;
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  // The dot has to come after the last slash: "/opt/a.b/prog" becomes "/opt/a.b/prog.log", not
  // "/opt/a.log".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  name += ".log";
  unlink(name.c_str());
  SetLogFileName(name);
}

void SetLogFileName(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(LogNameLock);
  LogFileName = fileName;
}

std::string GetLogFileName() {
  std::lock_guard<std::mutex> lock(LogNameLock);
  return LogFileName;
}

std::string GetLastErrorStr() {
  // Read before anything else here can overwrite it.
  int err = errno;
  char buffer[256];
  // The GNU form returns the message, which may or may not be in the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  return text;
}

}  // namespace core
