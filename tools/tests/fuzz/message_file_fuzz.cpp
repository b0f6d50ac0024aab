// Fuzz target: arbitrary bytes as a message file. Every record read must lie inside the
// bytes, and writing the records out again must give back exactly the bytes they came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolmsg/tool_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool truncated = false;
  const auto records = toolmsg::ParseRecords(bytes, &truncated);
  std::string written;
  for (const auto& r : records) toolmsg::AppendRecord(written, r.line, r.column, r.kind, r.text);
  if (written.size() > size || bytes.substr(0, written.size()) != written) __builtin_trap();
  if (!truncated && written.size() != size) __builtin_trap();
  return 0;
}
