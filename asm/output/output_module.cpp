#include "asm/output/output_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "asm/engine/tolm_exception.h"

namespace Tolm {

namespace {

// The extension rule of the tool chain: the text after the last '.' of the file name goes.
std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  const auto at = path.find_last_of("./");
  std::string stem = (at != std::string::npos && path[at] == '.') ? path.substr(0, at) : path;
  return stem + "." + ext;
}

[[noreturn]] void ThrowSystem(const std::string& file) {
  const std::string text = file + " : " + std::strerror(errno);
  throw CException(text.c_str());
}

// An output file with a 64 KB buffer (an image of a large program is written in a few calls),
// written beside its final name and renamed over it when complete, so a failed write leaves an
// earlier image untouched.
class CHexFile {
 public:
  explicit CHexFile(std::string name) : name_(std::move(name)) {
    static std::atomic<unsigned> counter{0};
    temp_ = name_ + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) ThrowSystem(name_);
  }
  ~CHexFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temp_.c_str());
    }
  }
  // Room for the next n bytes (at most the buffer's size), which the caller fills.
  char* Take(std::size_t n) {
    if (kBuffer - used_ < n) Flush();
    char* p = buf_.get() + used_;
    used_ += n;
    return p;
  }
  void Close() {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int e = errno;
      ::unlink(temp_.c_str());
      errno = e;
      ThrowSystem(name_);
    }
    if (::rename(temp_.c_str(), name_.c_str()) != 0) {
      const int e = errno;
      ::unlink(temp_.c_str());
      errno = e;
      ThrowSystem(name_);
    }
  }

 private:
  void Flush() {
    std::size_t at = 0;
    while (at < used_) {
      const ssize_t w = ::write(fd_, buf_.get() + at, used_ - at);
      if (w < 0) {
        if (errno == EINTR) continue;
        ThrowSystem(name_);
      }
      at += static_cast<std::size_t>(w);
    }
    used_ = 0;
  }
  std::string name_, temp_;
  int fd_ = -1;
  static constexpr std::size_t kBuffer = std::size_t{64} << 10;
  std::unique_ptr<char[]> buf_ = std::make_unique_for_overwrite<char[]>(kBuffer);
  std::size_t used_ = 0;
};

// The two hex digits of every byte value.
struct HexPairs {
  char pair[256][2];
  HexPairs() {
    static const char d[] = "0123456789ABCDEF";
    for (int v = 0; v < 256; ++v) {
      pair[v][0] = d[v >> 4];
      pair[v][1] = d[v & 15];
    }
  }
};

// One line, written into the file's buffer in one piece (a record holds at most 255 bytes).
void Record(CHexFile& f, std::uint32_t type, std::uint32_t address, const std::uint8_t* data, std::uint32_t n) {
  static const HexPairs hex;
  char* p = f.Take(1 + 2 * (4 + n + 1) + 2);
  auto put = [&](std::uint32_t v) {
    std::memcpy(p, hex.pair[v & 0xFF], 2);
    p += 2;
  };
  *p++ = ':';
  put(n);
  put(address >> 8);
  put(address);
  put(type);
  std::uint32_t sum = n + ((address >> 8) & 0xFF) + (address & 0xFF) + type;
  for (std::uint32_t i = 0; i < n; ++i) {
    put(data[i]);
    sum += data[i];
  }
  put((0x100 - (sum & 0xFF)) & 0xFF);
  *p++ = '\r';
  *p = '\n';
}

}  // namespace

std::string COutputModule::ImageName(const std::string& memory) const {
  auto it = map_.find(memory);
  if (it == map_.end()) return std::string();
  return ReplaceExtension(base_, it->second);
}

void COutputModule::DeleteOldFiles() const {
  for (const auto& [memory, ext] : map_) {
    const std::string name = ReplaceExtension(base_, ext);
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name.c_str());
  }
}

bool COutputOptions::Parse(const char* text, COutputMap& map) {
  const std::string s(text ? text : "");
  if (s.empty()) return false;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = s.find(',', pos);
    const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string memory = item.substr(0, eq);
    if (map.count(memory)) return false;
    map.emplace(memory, item.substr(eq + 1));
    if (comma == std::string::npos) return true;
    pos = comma + 1;
  }
}

bool WriteIntelHex(COutputModule& module, const esi::CSegmentGroupInfo& group) {
  const std::string memory = group.Name ? group.Name : "";
  const std::string name = module.ImageName(memory);
  if (name.empty()) return false;
  const std::uint32_t b = (group.UnitBits + 7) / 8;
  const std::uint32_t u = b ? 16 / b : 0;
  if (u == 0) throw CException((name + " : units wider than 16 bytes cannot be written").c_str());
  CHexFile f(name);
  module.SetBaseName(name);
  std::uint32_t upper = 0;  // the upper 16 bits of the byte addresses given last
  for (std::uint32_t si = 0; si < group.SegmentCount && group.Segments; ++si) {
    const esi::CSegmentInfo& seg = group.Segments[si];
    for (std::uint32_t ci = 0; ci < seg.SectionCount && seg.Sections; ++ci) {
      const esi::CSectionInfo& sec = seg.Sections[ci];
      if (static_cast<std::int32_t>(sec.Size) <= 0 || !sec.Data) continue;
      std::uint64_t unit = sec.Start;
      std::uint32_t left = sec.Size;
      const std::uint8_t* data = sec.Data;
      while (left > 0) {
        const std::uint64_t byteAddress = unit * b;
        std::uint32_t units = left < u ? left : u;
        // A record never crosses a 64 KB boundary: the next one gets its own upper address.
        const std::uint64_t room = (0x10000 - (byteAddress & 0xFFFF)) / b;
        if (room == 0)
          units = 1;
        else if (units > room)
          units = static_cast<std::uint32_t>(room);
        const std::uint32_t hi = static_cast<std::uint32_t>(byteAddress >> 16) & 0xFFFF;
        if (hi != upper) {
          const std::uint8_t ext[2] = {static_cast<std::uint8_t>(hi >> 8), static_cast<std::uint8_t>(hi)};
          Record(f, 4, 0, ext, 2);
          upper = hi;
        }
        Record(f, 0, static_cast<std::uint32_t>(byteAddress & 0xFFFF), data, units * b);
        data += units * b;
        unit += units;
        left -= units;
      }
    }
  }
  const std::uint8_t none = 0;
  Record(f, 1, 0, &none, 0);
  f.Close();
  return true;
}

}  // namespace Tolm
