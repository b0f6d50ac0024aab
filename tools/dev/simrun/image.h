// Program images for simrun: Intel HEX, raw binary or the code of an ESI file, as runs of bytes at addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simrun {

struct ImageChunk {
  std::uint64_t Address = 0;
  std::vector<std::uint8_t> Bytes;
};

// Parses Intel HEX text (record types 00, 01, 02, 04; 03 and 05 are skipped). Every
// record is checked: its syntax, its length against its byte count, its checksum.
// Contiguous data records merge into one chunk. False with a message naming the line.
bool ParseIntelHex(const std::string& text, std::vector<ImageChunk>& out, std::string& error);

// Reads a file as Intel HEX (hex = true) or as raw bytes placed at offset.
bool ReadImage(const std::string& path, bool hex, std::uint64_t offset, std::vector<ImageChunk>& out,
               std::string& error);

// Reads the code of an ESI object file: every block of the code memory's segment groups,
// at its own address. Sizes and addresses in the file count units of the memory, each
// unitBytes long. A block whose data does not lie inside the file is an error.
bool ReadEsiImage(const std::string& path, std::uint32_t unitBytes, std::vector<ImageChunk>& out, std::string& error);

}  // namespace simrun
