// Intel HEX images of the debug loader: the reader (data, end, segment and linear
// extended address records), the line file beside an image, and the writer.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/paths.h"
#include "debugger/debugloader.h"
#include "debugger/processor.h"
#include "debugger/textformat.h"
#include "debugger/tracer.h"
#include "platform/runfiles.h"

using core::BeginRelativeOperation;
using core::ChangeExt;
using core::EndRelativeOperation;
using core::ExpandFileName;
using core::FormatText;

namespace {

// Reads the text lines of a file; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  // Blank lines are kept, so an index in the list plus one is the line number in the file.
  std::string bytes;
  if (!ReadRegularFile(path, bytes)) return false;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    // The carriage return must go, because the reader compares the exact length of a line with its
    // byte count.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

// Digits of one record: "0"-"9" and upper-case "A"-"F" only.
class CHexLine {
 public:
  // Only a reference to the text is kept, so the line must outlive this object.
  explicit CHexLine(const std::string& text) : FText(text) {}
  unsigned Byte() {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = FPos < FText.size() ? FText[FPos++] : '?';
      unsigned d;
      if (c >= '0' && c <= '9')
        d = unsigned(c - '0');
      else if (c >= 'A' && c <= 'F')
        d = unsigned(c - 'A' + 10);
      else {
        // A bad digit, or reading past the end, counts as 0 and sets a flag that stays set;
        // callers can read several bytes and check once.
        Error = true;
        d = 0;
      }
      v = v * 16 + d;
    }
    Sum += v;
    return v;
  }
  void Skip(std::size_t n) { FPos += n; }
  bool Error = false;
  unsigned Sum = 0;

 private:
  const std::string& FText;
  std::size_t FPos = 0;
};

}  // namespace

bool CDebugLoader::LoadHexCode(const std::string& file) {
  BeginRelativeOperation(FApp.StartPath);
  const std::string path = ExpandFileName(file);
  EndRelativeOperation();
  const std::string processor = FProcessor ? FProcessor->GetNickname() : std::string();
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) {
    if (FMessages) FMessages->AddFor(processor, file, rmNone, Text(dlCantRead));
    return false;
  }
  int rejected = 0;
  std::uint64_t base = 0;  // from the extended address records
  std::uint8_t data[256];
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const std::string& line = lines[j];
    int error = 0;
    bool end = false;
    // The shortest record has 11 characters: the colon and two digits each for count, both address
    // bytes, type and checksum.
    if (line.size() < 11) {
      error = dlLineTooShort;
    } else if (line[0] != ':') {
      error = dlNoColon;
    } else {
      CHexLine h(line);
      h.Skip(1);
      const unsigned count = h.Byte();
      if (h.Error) {
        error = dlBadHexDigit;
      } else if (2 * count + 11 != line.size()) {
        error = dlLengthMismatch;
      } else {
        const unsigned offset = h.Byte() << 8 | h.Byte();
        const unsigned type = h.Byte();
        for (unsigned i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(h.Byte());
        // The checksum byte is read only to be added to the sum, which must then end in 00. For
        // ":0100000041BE" the bytes add up to 0x100.
        h.Byte();
        if (h.Error)
          error = dlBadHexDigit;
        else if (h.Sum & 0xFF)
          error = dlChecksum;
        else if ((type == 2 || type == 4) && count != 2)
          error = dlBadExtendedAddress;
        else if (type == 1)
          end = true;
        else if (type == 2)
          base = std::uint64_t{std::uint32_t(data[0]) << 8 | data[1]} << 4;
        else if (type == 4)
          base = std::uint64_t{std::uint32_t(data[0]) << 8 | data[1]} << 16;
        else if (type == 0 && count) {
          // The 64-bit sum cannot wrap, so the range check below sees the true end of the record.
          const std::uint64_t address = base + offset;
          if (address + count > 0xFFFFFFFFull ||
              !FTracer->WriteMemoryBytes("%DefaultCodeMemory", 0, std::uint32_t(address), data, count))
            return false;
        }
      }
    }
    // A rejected line does not stop the load: later good records still reach the memory, although
    // the result is false in the end.
    if (error) {
      if (FMessages) FMessages->AddAt(std::uint32_t(j + 1), 1, processor, file, rmError, Text(error));
      ++rejected;
    }
    // Whatever follows the end record is ignored. An image without one is accepted as well.
    if (end) break;
  }
  if (rejected) {
    if (FMessages) FMessages->AddFor(processor, file, rmNone, FormatText(Text(dlLinesRejected), {std::to_string(rejected)}));
    return false;
  }
  return true;
}

bool CDebugLoader::LoadHexDebugInfo(const std::string& file) {
  FOwnsTable = true;
  if (FTracer) FTracer->BeforeDebugInfoChanged();
  // This has to run while FLines still points to the old records, because the swap below replaces
  // their storage.
  if (FLines) LineInfoToBreaks();
  BeginRelativeOperation(FApp.StartPath);
  const std::string path = ExpandFileName(ChangeExt(file, "dbg"));
  EndRelativeOperation();
  std::string bytes;
  if (!ReadRegularFile(path, bytes)) {
    // Nothing changed: the index is built again over the table as it was.
    AfterDebugInfoChanged();
    return false;
  }
  // The lines of the file carry no source file: they all belong to the image.
  if (!FHexArea) FHexArea = std::make_unique<dbg::CAreaInfo>();
  FHexAreaName = file;
  // The name points into the string's own storage, so it must be taken again after each
  // assignment.
  FHexArea->Name = FHexAreaName.c_str();
  // New records are added to a copy of the present table, which stays intact until the swap.
  std::vector<dbg::CLineInfo> table(FOwnTable);
  // A record is 8 bytes, address then line; leftover bytes at the end are ignored, so 20 bytes
  // give two records.
  const std::size_t pairs = bytes.size() / 8;
  table.reserve(table.size() + pairs);
  // Builds a word from little-endian bytes whatever the host's byte order: 34 12 00 00 is 0x1234.
  auto word = [&](std::size_t at) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  };
  for (std::size_t i = 0; i < pairs; ++i) {
    dbg::CLineInfo rec{};
    rec.Address = word(i * 8);
    rec.Line = word(i * 8 + 4);
    rec.Area = FHexArea.get();
    table.push_back(rec);
  }
  FOwnTable.swap(table);
  // After the swap the records lie in other storage, so the pointer and the count are set anew
  // before sorting and indexing.
  FLines = FOwnTable.empty() ? nullptr : FOwnTable.data();
  FLineCount = static_cast<int>(FOwnTable.size());
  SortTable();
  AfterDebugInfoChanged();
  return true;
}

// ---------------------------------------------------------------- the writer

bool CDebugLoader::CreateHEXFile(const std::string& file) {
  // An image still open from an earlier call is dropped with its temporary file; its target is not
  // touched.
  if (FHex) {
    std::fclose(FHex);
    std::remove(FHexTemp.c_str());
    FHex = nullptr;
  }
  BeginRelativeOperation(FApp.StartPath);
  FHexFile = ExpandFileName(file);
  EndRelativeOperation();
  // Written beside the target and renamed over it when closed.
  FHexTemp = FHexFile + ".tmp";
  FHex = std::fopen(FHexTemp.c_str(), "wb");
  // Addresses start with an upper half of zero, so data below 64 KB needs no extended record.
  FHexUpper = 0;
  FHexFailed = !FHex;
  if (!FHex) FHexTemp.clear();
  return FHex != nullptr;
}

namespace {
void PutRecord(std::FILE* f, unsigned type, unsigned address, const std::uint8_t* data, unsigned n, bool& failed) {
  static const char digits[] = "0123456789ABCDEF";
  // Even 255 data bytes need only 523 characters, line end included.
  char line[600];
  std::size_t k = 0;
  // The checksum covers the count, both address bytes and the type as well as the data.
  unsigned sum = n + (address & 0xFF) + (address >> 8 & 0xFF) + type;
  auto put = [&](unsigned b) {
    line[k++] = digits[b >> 4 & 15];
    line[k++] = digits[b & 15];
  };
  line[k++] = ':';
  put(n);
  put(address >> 8 & 0xFF);
  put(address & 0xFF);
  put(type);
  for (unsigned i = 0; i < n; ++i) {
    put(data[i]);
    sum += data[i];
  }
  // The checksum brings the sum of all bytes to a multiple of 256. For an extended record with the
  // data 00 01 the sum is 07 and the checksum F9; the outer mask turns 0x100 into 00.
  put((0x100 - (sum & 0xFF)) & 0xFF);
  line[k++] = '\r';
  line[k++] = '\n';
  // The flag is only set here, never cleared, so one failed write marks the whole file.
  if (std::fwrite(line, 1, k, f) != k) failed = true;
}
}  // namespace

bool CDebugLoader::WriteHEXFile(std::uint32_t start, const std::uint8_t* data, std::uint32_t count,
                                std::uint32_t bytesPerWord) {
  if (!FHex) return false;
  // Start and count are in words: word 0x100 with 2 bytes per word lies at byte address 0x200.
  std::uint64_t address = std::uint64_t{start} * bytesPerWord;
  std::uint64_t remaining = std::uint64_t{count} * bytesPerWord;
  // The range may end exactly at 4 GB. A refused range writes nothing and leaves FHexFailed as it
  // was.
  if (address + remaining > 0x100000000ull) return false;
  while (remaining) {
    const std::uint32_t upper = std::uint32_t(address >> 16);
    // The upper half is remembered between calls, and going back to a lower address writes a new
    // record too.
    if (upper != FHexUpper) {
      // Above 64 KB the upper half of the address goes into an extended linear record.
      const std::uint8_t u[2] = {std::uint8_t(upper >> 8), std::uint8_t(upper)};
      PutRecord(FHex, 4, 0, u, 2, FHexFailed);
      FHexUpper = upper;
    }
    std::uint64_t n = std::min<std::uint64_t>(remaining, 16);
    // A record never crosses a 64 KB border: 32 bytes from 0xFFF8 become records of 8, 16 and 8
    // bytes, with an extended record after the first.
    n = std::min<std::uint64_t>(n, 0x10000 - (address & 0xFFFF));
    PutRecord(FHex, 0, unsigned(address & 0xFFFF), data, unsigned(n), FHexFailed);
    data += n;
    address += n;
    remaining -= n;
  }
  return !FHexFailed;
}

bool CDebugLoader::CloseHEXFile() {
  if (!FHex) return false;
  if (std::fwrite(":00000001FF\r\n", 1, 13, FHex) != 13) FHexFailed = true;
  // The file is closed first even if a write has failed, and an error in flushing the last
  // buffered bytes shows up here.
  bool ok = std::fclose(FHex) == 0 && !FHexFailed;
  FHex = nullptr;
  // The rename happens only after a complete write, so on failure an existing target keeps its old
  // contents.
  if (ok) ok = std::rename(FHexTemp.c_str(), FHexFile.c_str()) == 0;
  if (!ok) std::remove(FHexTemp.c_str());
  FHexTemp.clear();
  return ok;
}
