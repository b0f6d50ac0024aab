/*
 * Fills lists of texts into the lines of a language script. When a line ends in the mark and has a
 * name before it, the name is looked up in one static list that pairs names with column functions.
 * The matching function gives the texts in the wanted language, and they go back as one quoted
 * list. Other lines pass through unchanged, so the output has as many lines as the input, in the
 * same order.
 */
#include "shell/langtables.h"

#include <stdexcept>

#include "debugger/engine.h"
#include "devicehost/hosttexts.h"
#include "project/tester/packet.h"
#include "project/tester/testertexts.h"
#include "project/texts.h"

namespace {
constexpr const char* kMark = " = @table";
}  // namespace

const std::vector<CLanguageTable>& LanguageTables() {
  static const std::vector<CLanguageTable> tables = {
      {"StatusName", &CProjectTexts::StatusNamesIn},
      {"ProjectMessages", &CProjectTexts::ProjectMessagesIn},
      {"DebuggerMessages", &DebuggerMessagesIn},
      {"DebugLoaderMessages", &DebugLoaderMessagesIn},
      {"TestMessages", &TestMessagesIn},
      {"PacketReports", &PacketReportsIn},
      {"ProgressMessages", &ProgressMessagesIn},
      {"DeviceParamsDescribe", &DeviceParamsDescribeIn},
  };
  return tables;
}

std::string LanguageTableLine(const char* name, const std::vector<std::string>& texts) {
  std::string line = std::string("  ") + name + " = (";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) line += ", ";
    line += '\'';
    for (char c : texts[i]) line += c == '\'' ? std::string("''") : std::string(1, c);
    line += '\'';
  }
  return line + ")";
}

std::vector<std::string> FillLanguageTables(const std::vector<std::string>& lines, bool russian) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) {
    const std::size_t mark = line.find(kMark), start = line.find_first_not_of(' ');
    // In "  = @table" the mark is found at 1 but the first non-space at 2, so there is no name and
    // the line is copied.
    if (mark == std::string::npos || mark + std::char_traits<char>::length(kMark) != line.size() || start >= mark) {
      out.push_back(line);
      continue;
    }
    const std::string name = line.substr(start, mark - start);
    const CLanguageTable* table = nullptr;
    for (const CLanguageTable& t : LanguageTables())
      if (name == t.name) table = &t;
    if (!table) throw std::runtime_error("no table for the list " + name);
    out.push_back(LanguageTableLine(table->name, table->column(russian)));
  }
  return out;
}
