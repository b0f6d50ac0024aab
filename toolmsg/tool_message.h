// The one way the tool chain reports diagnostics: a callback that tool libraries
// (assembler plug-ins, the linker) call, and the ".err" message file that the console
// drivers write and the environment reads back after a translator run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// kind: 1 error, 0 warning (assembler), 2 warning (linker), -1 post-link failure.
// line and column are 1-based; 0 or negative when there is none. text is never null
// and is valid only during the call.
typedef void (*ToolMessageProc)(int kind, int line, int column, const char* text);

namespace toolmsg {

// Kind bytes as the environment reads them from a message file.
constexpr std::uint8_t kKindMessage = 0;
constexpr std::uint8_t kKindError = 1;
constexpr std::uint8_t kKindWarning = 2;

// Fixed part of a record: 32-bit line, 32-bit column, 8-bit kind; the zero-ended text follows.
constexpr std::size_t kRecordHeaderSize = 9;

struct CToolMessageRecord {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::uint8_t kind = 0;
  std::string text;
};

// Appends one record, field by field and little-endian, to out.
void AppendRecord(std::string& out, std::int32_t line, std::int32_t column, std::uint8_t kind, std::string_view text);

// Reads records from the bytes of a message file, in order. A last record cut short by the
// end of the data (a header shorter than 9 bytes or a text without its zero byte) is not
// returned; truncated then tells so.
std::vector<CToolMessageRecord> ParseRecords(std::string_view bytes, bool* truncated = nullptr);

// Name of the message file for a path: the extension after the last '.' of the file name
// (a '.' with no '/' after it) is replaced by ".err", or ".err" is appended.
// "prog.asm" -> "prog.err", "dir.x/prog" -> "dir.x/prog.err", "" -> ".err".
std::string MessageFileName(std::string_view path);

}  // namespace toolmsg
