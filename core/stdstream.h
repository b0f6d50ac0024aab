// A thin wrapper of a C runtime file with typed reads and writes. Numbers are little-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace core {

// File errors of the stream classes; the message names the file.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFCreateError : public EFileError {
 public:
  using EFileError::EFileError;
};
class EFOpenError : public EFileError {
 public:
  using EFileError::EFileError;
};
class EReadError : public EFileError {
 public:
  using EFileError::EFileError;
};
class EWriteError : public EFileError {
 public:
  using EFileError::EFileError;
};

enum class CSeekMode { smFromBeginning = 0, smFromCurrent = 1, smFromEnd = 2 };

class CStdStream {
 public:
  CStdStream() = default;
  CStdStream(const std::string& name, const std::string& mode) { Open(name, mode); }
  ~CStdStream() { Close(); }
  CStdStream(const CStdStream&) = delete;
  CStdStream& operator=(const CStdStream&) = delete;

  // Closes an open file first; mode is a C runtime mode ("rb", "wb", "r+b", ...).
  bool Open(const std::string& name, const std::string& mode);
  // Takes over an open handle (closed by this stream).
  void Attach(std::FILE* handle);
  bool Close();
  bool IsOpen() const { return FHandle != nullptr; }
  // Open and not at the end of the file.
  explicit operator bool() const { return FHandle && !std::feof(FHandle); }
  std::FILE* Handle() const { return FHandle; }

  bool Write(uint32_t value);
  // Writes size bytes; false when not all were written (or size is 0).
  bool Write(const void* data, unsigned size);
  bool Read(uint32_t* value);
  bool Read(void* data, unsigned size);
  bool Seek(long long offset, CSeekMode mode);
  long long Tell() const;
  // The size of the file (the position is kept); -1 on failure.
  long long Size() const;
  // The next byte, or EOF.
  int GetByte();
  bool PutByte(unsigned byte);
  // A line of at most 255 characters without its line end (LF or CR LF); empty at the end
  // of the file. A longer line comes back in pieces on the following calls.
  std::string GetSmallLine();

 private:
  std::FILE* FHandle = nullptr;
};

}  // namespace core
