/*
 * Converts diagnostics to and from the byte records of a message file, and derives that file's
 * name. AppendRecord writes position, kind and zero-ended text through PutLe32; ParseRecords walks
 * the same layout with GetLe32, so the two must change together. No file is opened and no state is
 * kept here: callers pass the bytes in and out.
 */
#include "toolmsg/tool_message.h"

#include <cstring>

namespace toolmsg {

namespace {

void PutLe32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
  out.push_back(static_cast<char>((v >> 24) & 0xFF));
}

std::uint32_t GetLe32(const unsigned char* p) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 80h or more
  // would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

void AppendRecord(std::string& out, std::int32_t line, std::int32_t column, std::uint8_t kind, std::string_view text) {
  // The text ends at its first zero byte, as it would when read back.
  auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  PutLe32(out, static_cast<std::uint32_t>(line));
  PutLe32(out, static_cast<std::uint32_t>(column));
  out.push_back(static_cast<char>(kind));
  out.append(text.data(), text.size());
  out.push_back('\0');
}

std::vector<CToolMessageRecord> ParseRecords(std::string_view bytes, bool* truncated) {
  std::vector<CToolMessageRecord> records;
  if (truncated) *truncated = false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  const std::size_t size = bytes.size();
  while (pos < size) {
    if (size - pos < kRecordHeaderSize) {
      if (truncated) *truncated = true;
      break;
    }
    const unsigned char* text = data + pos + kRecordHeaderSize;
    const std::size_t room = size - pos - kRecordHeaderSize;
    const void* end = room ? std::memchr(text, 0, room) : nullptr;
    if (!end) {
      if (truncated) *truncated = true;
      break;
    }
    const std::size_t len = static_cast<const unsigned char*>(end) - text;
    CToolMessageRecord r;
    r.line = static_cast<std::int32_t>(GetLe32(data + pos));
    r.column = static_cast<std::int32_t>(GetLe32(data + pos + 4));
    r.kind = data[pos + 8];
    r.text.assign(reinterpret_cast<const char*>(text), len);
    records.push_back(std::move(r));
    // Steps over header, text and zero byte: a record with the text "ab" takes 9 + 2 + 1 = 12
    // bytes.
    pos += kRecordHeaderSize + len + 1;
  }
  return records;
}

std::string MessageFileName(std::string_view path) {
  std::string name(path);
  auto at = name.find_last_of("./");
  // Whichever of '.' and '/' comes last decides, so a dot in a folder name is left alone.
  // "a.b.asm" is cut at index 3 and becomes "a.b.err".
  if (at != std::string::npos && name[at] == '.') name.resize(at);
  name += ".err";
  return name;
}

}  // namespace toolmsg
