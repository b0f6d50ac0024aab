// Exceptions of the tool chain. Every failure inside the assembler engine, the linker and
// the console drivers is one of these; each public entry point catches them and turns each
// into one message of the tool message protocol. Thrown by value, caught by reference.
#pragma once

#include <cstddef>

namespace Tolm {

class CString;

class CException {
 public:
  static constexpr std::size_t kTextSize = 1024;  // including the terminating zero

  CException() noexcept { text_[0] = '\0'; }
  explicit CException(const char* text) noexcept { SetText(text); }
  explicit CException(const CString& text) noexcept;
  virtual ~CException() = default;

  const char* Text() const noexcept { return text_; }

 protected:
  // Keeps at most 1023 bytes, never cutting a UTF-8 sequence in two.
  void SetText(const char* text) noexcept;

 private:
  char text_[kTextSize];
};

// The usual carrier of a message without a position.
class CStrException : public CException {
 public:
  using CException::CException;
};

// A message that belongs to a line and column of a source.
class CPosException : public CStrException {
 public:
  CPosException(const char* text, int line, int column) noexcept : CStrException(text), line_(line), column_(column) {}
  CPosException(const CString& text, int line, int column) noexcept
      : CStrException(text), line_(line), column_(column) {}

  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }

 private:
  int line_;
  int column_;
};

}  // namespace Tolm
