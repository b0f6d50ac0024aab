/*
 * Builds the whole hex text in memory and hands it to the disk only in Close. Create resets the
 * state, Write cuts the words into records through Record, and FUpper carries the last upper
 * address half from one Write to the next. Write and Close do nothing unless Create got a
 * non-empty name first.
 */
#include "project/hexwriter.h"

#include <algorithm>
#include <cstdio>

#include "platform/runfiles.h"


CIntelHexWriter::~CIntelHexWriter() = default;

bool CIntelHexWriter::Create(const std::string& file) {
  FFile = file;
  FText.clear();
  FUpper = 0;
  FOpen = !file.empty();
  return FOpen;
}

void CIntelHexWriter::Record(uint8_t type, uint16_t address, const uint8_t* data, uint32_t size) {
  char buf[16];
  uint8_t sum = uint8_t(size + (address >> 8) + (address & 0xFF) + type);
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(size), unsigned(address), unsigned(type));
  FText += buf;
  for (uint32_t i = 0; i < size; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", unsigned(data[i]));
    FText += buf;
    sum = uint8_t(sum + data[i]);
  }
  // The checksum brings the sum of a record's bytes to 0 modulo 256: 02 00 00 04 00 01 add up to
  // 7, so F9 follows.
  std::snprintf(buf, sizeof buf, "%02X\r\n", unsigned(uint8_t(-sum)));
  FText += buf;
}

void CIntelHexWriter::Write(uint32_t start, const uint8_t* data, uint32_t bytesPerWord, uint32_t count) {
  if (!FOpen) return;
  uint64_t address = uint64_t(start) * bytesPerWord;
  uint64_t left = uint64_t(count) * bytesPerWord;
  while (left > 0) {
    const uint32_t upper = uint32_t(address >> 16);
    if (upper != FUpper) {
      const uint8_t ext[2] = {uint8_t(upper >> 8), uint8_t(upper)};
      Record(4, 0, ext, 2);
      FUpper = upper;
    }
    // A record stays inside its 64 KB page.
    uint64_t n = std::min<uint64_t>(16, left);
    // With address 0xFFF8 and 20 bytes left, 8 go out first, then an address record for upper half
    // 1, then 12.
    n = std::min<uint64_t>(n, 0x10000 - (address & 0xFFFF));
    Record(0, uint16_t(address & 0xFFFF), data, uint32_t(n));
    data += n;
    address += n;
    left -= n;
  }
}

bool CIntelHexWriter::Close() {
  if (!FOpen) return false;
  FText += ":00000001FF\r\n";
  FOpen = false;
  return WriteReplacingFile(FFile, FText);
}
