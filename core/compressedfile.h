// The compressed container file: a 12-byte header (signature, offset of the extra block,
// unpacked length; 32-bit little-endian), the body as a Kelp stream, and an optional
// fixed-size extra block that can be rewritten in place later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/stdstream.h"

namespace core {

class CCompressedFile {
 public:
  // signature: chosen per kind of file (it also serves as its version); extraSize: the size
  // of the extra block this caller expects (0 for none).
  CCompressedFile(const std::string& fileName, uint32_t signature, uint32_t extraSize);

  // Writes a new container holding the bytes, through a temporary file that replaces the
  // old one only when everything was written; with extra given, the extra block too.
  // EFCreateError when the file cannot be created, EWriteError when writing fails.
  void Write(const void* data, size_t size, const void* extra = nullptr);
  void Write(const std::vector<uint8_t>& data, const void* extra = nullptr) { Write(data.data(), data.size(), extra); }
  // Rewrites the extra block in place (EFOpenError, EWriteError).
  void WriteExtra(const void* data);
  // Reads the header; true when the file's length is the extra offset plus the extra size.
  // False, without an error, for a missing or wrongly sized file.
  bool IsCompressed();
  // The stored signature is the expected one.
  bool CheckVersion() const { return FReadSignature == FSignature; }
  // Unpacks the body (EFOpenError; EReadError for a file that is not a valid container or
  // whose body is damaged).
  void Read(std::vector<uint8_t>& data);
  void ReadExtra(void* data);

  const std::string& FileName() const { return FFileName; }
  uint32_t PackedSize() const { return FPackedSize; }

 private:
  bool OpenChecked(CStdStream& file);

  std::string FFileName;
  uint32_t FSignature;
  uint32_t FExtraSize;
  uint32_t FReadSignature = 0;
  uint32_t FExtraOffset = 0;
  uint32_t FUnpackedSize = 0;
  uint32_t FPackedSize = 0;
  bool FChecked = false;  // IsCompressed found a valid container
  bool FOffsetKnown = false;
};

}  // namespace core
