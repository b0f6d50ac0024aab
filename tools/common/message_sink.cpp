/*
 * Carries each diagnostic to the console and the message file, and keeps the counts that decide
 * the exit code and whether the file survives. Error and Warning count first and then share
 * Report, which works with or without an open file. Close settles the file and clears the counts,
 * so Finish has to be called before it, and Open, which closes first, before the first message.
 * The destructor closes whatever is still open.
 */
#include "tools/common/message_sink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "toolmsg/tool_message.h"

namespace toolmsg {

CToolMessageSink::CToolMessageSink(std::FILE* console) : console_(console) { StartTimer(); }

CToolMessageSink::~CToolMessageSink() { Close(); }

std::uint32_t CToolMessageSink::TickCount() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<std::uint32_t>(ms);
}

void CToolMessageSink::StartTimer() { start_ = TickCount(); }

bool CToolMessageSink::Open(const std::string& name) {
  Close();
  // Opened for reading too, because RestoreIfUnlinked reads the records back through this same
  // handle.
  std::FILE* f = std::fopen(name.c_str(), "w+b");
  if (!f) {
    // The environment reads only the message file; without one the user must hear of it here.
    std::fprintf(stderr, "Can't create message file %s : %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  // Device and inode identify the file itself, so Close can later tell whether the name still
  // leads to it.
  if (fstat(fileno(f), &st) == 0) {
    file_dev_ = st.st_dev;
    file_ino_ = st.st_ino;
  }
  file_ = f;
  name_ = name;
  return true;
}

// A tool may delete "its" old message file while the driver holds it open (the linker
// clears name.err before it links). On this platform the deletion succeeds on an open file,
// so the records written meanwhile would vanish with it; put them back under the name.
void CToolMessageSink::RestoreIfUnlinked() {
  struct stat st {};
  // A different file under the same name counts as lost too, and is overwritten below with this
  // run's records.
  if (stat(name_.c_str(), &st) == 0 && st.st_dev == file_dev_ && st.st_ino == file_ino_) return;
  std::fflush(file_);
  std::string content;
  std::rewind(file_);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) content.append(buf, n);
  std::FILE* out = std::fopen(name_.c_str(), "wb");
  if (!out) {
    WriteFailed(errno);
    return;
  }
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  // Saved before fclose, which may change errno; a failed write is then reported with its own
  // cause.
  const int error = errno;
  if (std::fclose(out) != 0 || !written) WriteFailed(written ? errno : error);
}

void CToolMessageSink::WriteFailed(int error) {
  // One report per open file is enough; Close resets the flag for the next one.
  if (write_failed_) return;
  write_failed_ = true;
  std::fprintf(stderr, "Can't write message file %s : %s\n", name_.c_str(), std::strerror(error));
}

void CToolMessageSink::Close() {
  if (file_) {
    if (errors_ == 0 && warnings_ == 0) {
      std::fclose(file_);
      struct stat st {};
      // The name is looked up again and only a regular file is removed, so a message file name
      // that leads to a device is left in place.
      if (stat(name_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(name_.c_str());
    } else {
      // Flushed before the check so that a failure to write buffered records is reported even when
      // the name is still intact.
      if (std::fflush(file_) != 0) WriteFailed(errno);
      RestoreIfUnlinked();
      if (std::fclose(file_) != 0) WriteFailed(errno);
    }
    file_ = nullptr;
  }
  write_failed_ = false;
  name_.clear();
  errors_ = 0;
  warnings_ = 0;
}

void CToolMessageSink::Print(std::string_view text) {
  if (!console_on_ || !console_) return;
  std::fwrite(text.data(), 1, text.size(), console_);
}

void CToolMessageSink::Report(const char* prefix, int kind, int line, int column, const char* text) {
  if (!text) text = "";
  if (file_) {
    std::string rec;
    // The mask keeps the low byte, so a kind of -1 is stored as 255.
    AppendRecord(rec, line, column, static_cast<std::uint8_t>(kind & 0xFF), text);
    if (std::fwrite(rec.data(), 1, rec.size(), file_) != rec.size()) WriteFailed(errno);
  }
  std::string out = prefix;
  // The position is printed only when both parts are positive; the record above keeps the values
  // as given.
  if (line > 0 && column > 0) {
    out += "at [";
    out += std::to_string(static_cast<unsigned>(line));
    out += ", ";
    out += std::to_string(static_cast<unsigned>(column));
    out += "] ";
  }
  out += ": ";
  out += text;
  out += '\n';
  Print(out);
}

void CToolMessageSink::Error(int kind, int line, int column, const char* text) {
  ++errors_;
  Report("Error ", kind, line, column, text);
}

void CToolMessageSink::Warning(int kind, int line, int column, const char* text) {
  ++warnings_;
  Report("Warning ", kind, line, column, text);
}

bool CToolMessageSink::ConsoleOption(const char* option) {
  // Reads the second character unchecked, so option must hold at least one character before its
  // ending zero.
  if (option[1] != 'E') return false;
  if (std::strcmp(option, "-E-") == 0) console_on_ = false;
  return true;
}

int CToolMessageSink::Refuse(const std::string& text) {
  // With no file open, Report only prints, so this leaves the disk untouched. The text goes to
  // standard error too, where it shows even after "-E-".
  Error(kKindError, 0, 0, text.c_str());
  std::fprintf(stderr, "Error : %s\n", text.c_str());
  PrintSummary();
  return -1;
}

int CToolMessageSink::Finish(bool ok) {
  PrintSummary();
  return (errors_ != 0 || !ok) ? -1 : 0;
}

void CToolMessageSink::PrintSummary() {
  std::string out;
  if (errors_ + warnings_ != 0) {
    out = std::to_string(errors_) + " Errors " + std::to_string(warnings_) + " Warnings ";
  } else {
    out = "Done ";
  }
  // Unsigned subtraction stays right across one wrap of the clock: a start of 4294967290 and a
  // present count of 10 give 16 ms, printed as 0.02 sec.
  const std::uint32_t elapsed = TickCount() - start_;
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f sec)", elapsed * 0.001);
  out += buf;
  out += '\n';
  Print(out);
}

}  // namespace toolmsg
