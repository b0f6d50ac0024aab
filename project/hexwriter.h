// Intel HEX writer: data records of at most 16 bytes, extended linear address records where
// the address passes 64 KB, and the end record; every line ends with CR LF. The file is
// written beside its target and renamed over it when closed.
#pragma once

#include <cstdint>
#include <string>

class CIntelHexWriter {
 public:
  ~CIntelHexWriter();
  bool Create(const std::string& file);
  // count words of bytesPerWord bytes from the word address start (byte address start *
  // bytesPerWord).
  void Write(uint32_t start, const uint8_t* data, uint32_t bytesPerWord, uint32_t count);
  // Writes the end record and replaces the file; false when nothing could be written.
  bool Close();
  const std::string& Text() const { return FText; }

 private:
  void Record(uint8_t type, uint16_t address, const uint8_t* data, uint32_t size);
  std::string FFile, FText;
  uint32_t FUpper = 0;
  bool FOpen = false;
};
