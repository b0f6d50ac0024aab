/*
 * Turns a program file into chunks, each a run of bytes with its start address. ReadImage takes a
 * whole regular file into memory and either hands the text to ParseIntelHex or wraps the bytes as
 * a single chunk, while ReadEsiImage goes through the ESI loader and copies blocks out of its
 * sections. All three return false with a message on failure; out may then hold old or partial
 * chunks, so use it only after true.
 */
#include "tools/dev/simrun/image.h"

#include "objfile/esi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace simrun {

namespace {

// Gives -1 for anything but a digit, which the caller tests before it combines two digits into a
// byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Goes line by line, keeping the base address set by the latest extended address record. Blank
// lines are skipped but still counted, so messages name the line as an editor shows it.
bool ParseIntelHex(const std::string& text, std::vector<ImageChunk>& out, std::string& error) {
  out.clear();
  std::uint64_t base = 0;
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  // Set by an end record; text after that record is not looked at.
  bool ended = false;
  while (at < text.size() && !ended) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // May pass the end of the text when the last line has no newline; the loop condition then
    // stops.
    at = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    if (line[0] != ':') return fail("a record must start with ':'");
    // The shortest record is 11 characters: the colon and ten digits for count, two address bytes,
    // type and checksum. The even number of digits also makes line[i + 1] below exist.
    if ((line.size() - 1) % 2 != 0 || line.size() < 11) return fail("malformed record");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i < line.size(); i += 2) {
      const int hi = HexDigit(line[i]);
      const int lo = HexDigit(line[i + 1]);
      if (hi < 0 || lo < 0) return fail("not a hexadecimal digit");
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    const std::size_t count = bytes[0];
    // Five bytes surround the data. This check keeps data + count inside the vector.
    if (bytes.size() != count + 5) return fail("record length does not match its byte count");
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    // The checksum byte brings the sum of the record to 0 modulo 256: 00 00 00 01 FF adds up to
    // 0x100, which is 0 in eight bits.
    if (sum != 0) return fail("checksum error");
    const std::uint32_t offset = (std::uint32_t{bytes[1]} << 8) | bytes[2];
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes.data() + 4;
    switch (type) {
      case 0x00: {
        const std::uint64_t address = base + offset;
        // Only the latest chunk can grow. After 16 bytes at 0x0000 a record at 0x0010 is appended,
        // but one at 0x0020 starts a new chunk, so chunks keep the order of the file.
        if (!out.empty() && out.back().Address + out.back().Bytes.size() == address) {
          out.back().Bytes.insert(out.back().Bytes.end(), data, data + count);
        } else {
          ImageChunk chunk;
          chunk.Address = address;
          chunk.Bytes.assign(data, data + count);
          out.push_back(std::move(chunk));
        }
        break;
      }
      case 0x01: ended = true; break;
      case 0x02:
        if (count != 2) return fail("extended segment address record needs 2 bytes");
        // The value counts paragraphs of 16 bytes: data 10 00 gives the base 0x10000.
        base = ((std::uint64_t{data[0]} << 8) | data[1]) << 4;
        break;
      case 0x04:
        if (count != 2) return fail("extended linear address record needs 2 bytes");
        // The value is the upper half of a 32-bit address: data 08 00 gives the base 0x08000000.
        base = ((std::uint64_t{data[0]} << 8) | data[1]) << 16;
        break;
      case 0x03:
      case 0x05: break;
      default: return fail("unknown record type " + std::to_string(type));
    }
  }
  return true;
}

bool ReadImage(const std::string& path, bool hex, std::uint64_t offset, std::vector<ImageChunk>& out,
               std::string& error) {
  // Only a regular file is read: O_NONBLOCK keeps a FIFO from holding the open, and a
  // device or a folder has no image to give.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open image '" + path + "'";
    return false;
  }
  struct stat st {};
  // Asks the open descriptor rather than the path, so the answer is about the very file that is
  // read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "image '" + path + "' is not a regular file";
    return false;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal broke off the read before any byte came; it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      error = "cannot read image '" + path + "'";
      return false;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (hex) {
    if (!ParseIntelHex(content, out, error)) {
      error = path + ": " + error;
      return false;
    }
    return true;
  }
  out.clear();
  // An empty file still gives one chunk, with no bytes in it.
  ImageChunk chunk;
  chunk.Address = offset;
  chunk.Bytes.assign(content.begin(), content.end());
  out.push_back(std::move(chunk));
  return true;
}

bool ReadEsiImage(const std::string& path, std::uint32_t unitBytes, std::vector<ImageChunk>& out, std::string& error) {
  out.clear();
  IESIFile* file = esi::CreateFileObject(true);
  if (!file || !file->LoadFromFile(path.c_str())) {
    if (file) file->Release();
    error = "cannot read the ESI file " + path;
    return false;
  }
  IESISection* data = file->GetSection(esi::kData);
  const auto* dataBegin = data ? static_cast<const std::uint8_t*>(data->GetData()) : nullptr;
  const std::uint64_t dataSize = dataBegin ? static_cast<std::uint64_t>(data->GetDataSize()) : 0;
  IESISection* groups = file->GetSection(esi::kSegmentGroupInfo);
  const auto* group = static_cast<const esi::CSegmentGroupInfo*>(groups ? groups->GetData() : nullptr);
  // The loader checks where each pointer starts, not how far the counts and sizes beside
  // it reach: a damaged file must not make us read past its data.
  bool damaged = false;
  for (int g = 0; !damaged && group && g < groups->GetCount(); ++g) {
    // Other groups are passed over. A file without this group succeeds and leaves out empty.
    if (!group[g].ResourceName || std::string(group[g].ResourceName) != "%DefaultCodeMemory") continue;
    // A null array is fine when its count is 0, and damage otherwise; the same holds for the
    // sections below.
    damaged = !group[g].Segments && group[g].SegmentCount;
    for (std::uint32_t s = 0; !damaged && s < group[g].SegmentCount; ++s) {
      const esi::CSegmentInfo& segment = group[g].Segments[s];
      damaged = !segment.Sections && segment.SectionCount;
      for (std::uint32_t b = 0; !damaged && b < segment.SectionCount; ++b) {
        const esi::CSectionInfo& block = segment.Sections[b];
        if (block.Size == 0) continue;
        // Size counts units of the memory, each unitBytes long in the file's data.
        const std::uint64_t bytes = std::uint64_t{block.Size} * unitBytes;
        const std::uint8_t* p = block.Data;
        // The start is tested before the subtraction, so the offset cannot be negative when cast.
        // With unitBytes 2, a block of Size 0x10 takes 32 bytes; at offset 100 it needs dataSize
        // of at least 132, and a Start of 0x20 becomes address 0x40.
        damaged = !p || !dataBegin || p < dataBegin || std::uint64_t(p - dataBegin) + bytes > dataSize;
        if (!damaged) out.push_back({std::uint64_t{block.Start} * unitBytes, std::vector<std::uint8_t>(p, p + bytes)});
      }
    }
  }
  file->Release();
  if (damaged) {
    // Drops the blocks copied before the damage was met, so no partial program is handed out.
    out.clear();
    error = "the ESI file " + path + " is damaged";
    return false;
  }
  return true;
}

}  // namespace simrun
