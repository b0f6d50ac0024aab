#include "asm/output/output_module.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_path.h"

namespace Tolm {

bool COutputMap::Add(std::string memory, std::string extension) {
  return map_.emplace(std::move(memory), std::move(extension)).second;
}

const std::string* COutputMap::Find(const char* memory) const {
  if (!memory) return nullptr;
  const auto it = map_.find(memory);
  return it == map_.end() ? nullptr : &it->second;
}

bool COutputOptions::Parse(const char* list, COutputMap& map) {
  std::string_view rest(list ? list : "");
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    if (!map.Add(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)))) return false;
    if (comma == std::string_view::npos) return true;
    rest = rest.substr(comma + 1);
  }
}

CString COutputModule::ImageName(const std::string& extension) const {
  return SetPathExt(base_, ("." + extension).c_str());
}

void COutputModule::DeleteOldFiles() const {
  for (const auto& [memory, extension] : map_.Entries()) DeleteFileIfExists(ImageName(extension));
}

namespace {

std::atomic<unsigned> g_tempCounter{0};

// A HEX file being written: a 4096-byte buffer over a temporary file beside the final one,
// renamed over it when closed. Any failure throws "name : " + the system's text.
class CHexFile {
 public:
  explicit CHexFile(const CString& name) : name_(name) {
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temp_ = name_.View();
      temp_ += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(g_tempCounter.fetch_add(1));
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && (errno != EEXIST || attempt > 100)) Fail();
    }
  }
  ~CHexFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temp_.c_str());
    }
  }
  CHexFile(const CHexFile&) = delete;
  CHexFile& operator=(const CHexFile&) = delete;

  void Put(char c) {
    if (fill_ == sizeof buffer_) Flush();
    buffer_[fill_++] = c;
  }
  void PutHex(std::uint32_t byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    Put(kDigits[(byte >> 4) & 15]);
    Put(kDigits[byte & 15]);
  }
  void PutText(const char* s) {
    while (*s) Put(*s++);
  }
  void Close() {
    Flush();
    if (::close(fd_) != 0) {
      fd_ = -1;
      ::unlink(temp_.c_str());
      Fail();
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), name_.c_str()) != 0) {
      const int e = errno;
      ::unlink(temp_.c_str());
      errno = e;
      Fail();
    }
  }

 private:
  void Flush() {
    std::size_t done = 0;
    while (done < fill_) {
      const ssize_t w = ::write(fd_, buffer_ + done, fill_ - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail();
      }
      done += static_cast<std::size_t>(w);
    }
    fill_ = 0;
  }
  [[noreturn]] void Fail() const {
    throw CStrException(Concat(name_, " : ") + std::strerror(errno));
  }

  CString name_;
  std::string temp_;
  int fd_ = -1;
  char buffer_[4096];
  std::size_t fill_ = 0;
};

}  // namespace

void WriteIntelHex(COutputModule& output, const esi::CSegmentGroupInfo& group) {
  const std::string* extension = output.map_.Find(group.Name);
  if (!extension) return;
  const std::uint32_t b = (group.UnitBits + 7) / 8;
  const std::uint32_t u = b ? 16 / b : 0;
  const CString name = output.ImageName(*extension);
  CHexFile file(name);
  output.base_ = name;
  if (u == 0 && group.SegmentCount != 0) {
    // Units wider than a record: no record can hold one.
    throw CStrException(Concat(name, " : units of more than 16 bytes cannot be written as Intel HEX"));
  }
  for (std::uint32_t si = 0; si < group.SegmentCount && group.Segments; ++si) {
    const esi::CSegmentInfo& segment = group.Segments[si];
    for (std::uint32_t k = 0; k < segment.SectionCount && segment.Sections; ++k) {
      const esi::CSectionInfo& section = segment.Sections[k];
      if (static_cast<std::int32_t>(section.Size) <= 0 || !section.Data) continue;
      const std::uint8_t* data = section.Data;
      std::uint32_t address = section.Start;
      for (std::uint32_t left = section.Size; left > 0;) {
        const std::uint32_t units = left < u ? left : u;
        const std::uint32_t n = units * b;
        const std::uint32_t at = (address * b) & 0xFFFFu;
        std::uint32_t sum = n + (at >> 8) + (at & 0xFF);
        file.Put(':');
        file.PutHex(n);
        file.PutHex(at >> 8);
        file.PutHex(at & 0xFF);
        file.PutHex(0);
        for (std::uint32_t i = 0; i < n; ++i) {
          file.PutHex(data[i]);
          sum += data[i];
        }
        file.PutHex((0x100 - (sum & 0xFF)) & 0xFF);
        file.PutText("\r\n");
        data += n;
        address += units;
        left -= units;
      }
    }
  }
  file.PutText(":00000001FF\r\n");
  file.Close();
}

}  // namespace Tolm
