#pragma once
// The three images of a translated Seqtor program: code (".hex"), data (".dat") and info (".inf"),
// each an Intel HEX text read into a 64 KB buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace seqtor {

constexpr uint32_t SeqImageBytes = 65536;
// The largest image file read: the whole image in records of one byte each takes under 1 MB.
constexpr size_t MaxHexFileBytes = size_t(16) << 20;

// Reads the image beside `source` with its extension replaced by `ext` into `buffer`
// (SeqImageBytes). True only when an end record was read; bytes no record names are kept.
// A file that is no regular file, or larger than MaxHexFileBytes, is not read (false).
bool ReadHexFile(const std::string& source, const std::string& ext, uint8_t* buffer);
// The same reading over text already in memory.
bool ReadHexText(const char* text, size_t length, uint8_t* buffer);
// The image's file name: `source` with its extension replaced (or appended).
std::string ImageFileName(const std::string& source, const std::string& ext);

struct SVar {
  std::string name;
  uint32_t address = 0;  // cell of the least significant bit
  uint32_t size = 0;     // width in bits
};

struct CSeqSegment {
  uint32_t address = 0, length = 0;
  bool Holds(uint32_t a) const { return a >= address && uint64_t(a) < uint64_t(address) + length; }
};

// The head and variable list of an info image.
struct CSeqInfo {
  CSeqSegment regs, in, out, bi, consts, arrays;
  std::vector<SVar> vars;
};

// Decodes an info image of `length` bytes. Every field is read inside the buffer: a list that
// runs off its end, or a name without its terminating zero, ends the list there (false).
bool ParseInfo(const uint8_t* buffer, size_t length, CSeqInfo& info);

}  // namespace seqtor
