/*
 * Turns HEX text into a byte image and decodes the info image's header and variable list.
 * ReadHexFile builds the image's name, reads the whole file and hands its text to ReadHexText,
 * which overwrites just the bytes its records name. ParseInfo is a separate step over such a
 * buffer. Failure is a plain false, and what was stored before it stays stored.
 */
#include "seqtor/seqimages.h"

#include "platform/runfiles.h"

namespace seqtor {

std::string ImageFileName(const std::string& source, const std::string& ext) {
  size_t slash = source.find_last_of("/\\"), dot = source.find_last_of('.');
  // A dot counts as an extension only after the last slash: "a.b/prog" with ".hex" gives
  // "a.b/prog.hex", not "a.hex".
  std::string base =
      (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? source.substr(0, dot) : source;
  return base + ext;
}

bool ReadHexFile(const std::string& source, const std::string& ext, uint8_t* buffer) {
  std::string name = ImageFileName(source, ext);
  if (name.size() > 255) return false;
  // Only a regular file of a size an image can have is read: a FIFO would hold the reader
  // and a device never end.
  std::string text;
  if (!ReadRegularFile(name, text, MaxHexFileBytes)) return false;
  return ReadHexText(text.data(), text.size(), buffer);
}

namespace {
class CReader {
 public:
  CReader(const char* p, size_t n) : p_(p), end_(p + n) {}
  // Next character that is not white space; false at the end.
  bool Next(char& c) {
    while (p_ < end_) {
      c = *p_++;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return true;
    }
    return false;
  }
  // A character that is no hex digit reads as 0, so false means only that the text ended.
  bool Digit(int& v) {
    char c;
    if (!Next(c)) return false;
    // The tool chain writes uppercase digits; lowercase ones are read as their value too.
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      v = 0;
    return true;
  }
  bool Hex(int digits, uint32_t& v) {
    v = 0;
    for (int i = 0; i < digits; i++) {
      int d;
      if (!Digit(d)) return false;
      v = v << 4 | uint32_t(d);
    }
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};
}  // namespace

bool ReadHexText(const char* text, size_t length, uint8_t* buffer) {
  CReader r(text, length);
  for (;;) {
    char c;
    if (!r.Next(c) || c != ':') return false;
    uint32_t count, address, b;
    if (!r.Hex(2, count) || !r.Hex(4, address)) return false;
    char t0, t1;
    // Of the type's second digit only 1 is told apart: it ends the image at once, its checksum
    // unread. Other types are handled as data.
    if (!r.Next(t0) || t0 != '0' || !r.Next(t1)) return false;
    if (t1 == '1') return true;
    for (uint32_t i = 0; i < count; i++) {
      if (!r.Hex(2, b)) return false;
      // A record can start at 0xFFFF and hold 255 bytes; those past the image are read but
      // dropped.
      if (address + i < SeqImageBytes) buffer[address + i] = uint8_t(b);
    }
    if (!r.Hex(2, b))  // the checksum is not checked
      return false;
  }
}

namespace {
bool Word(const uint8_t* p, size_t length, size_t at, uint32_t& v) {
  if (at + 4 > length) return false;
  v = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
  return true;
}
}  // namespace

bool ParseInfo(const uint8_t* p, size_t length, CSeqInfo& info) {
  info = CSeqInfo{};
  CSeqSegment* head[] = {&info.regs, &info.in, &info.out, &info.bi, &info.consts, &info.arrays};
  size_t at = 0;
  for (CSeqSegment* s : head) {
    if (!Word(p, length, at, s->address) || !Word(p, length, at + 4, s->length)) return false;
    at += 8;
  }
  for (;;) {
    if (at >= length) return false;
    if (p[at] == 0) return true;
    size_t end = at;
    while (end < length && p[end]) end++;
    SVar v;
    if (end >= length || !Word(p, length, end + 1, v.address) || !Word(p, length, end + 5, v.size)) return false;
    v.name.assign(reinterpret_cast<const char*>(p + at), end - at);
    info.vars.push_back(std::move(v));
    // Two 4-byte words follow the name's zero: for a two-letter name at 48 the zero is at 50, the
    // address at 51, the size at 55 and the next entry at 59.
    at = end + 9;
  }
}

}  // namespace seqtor
