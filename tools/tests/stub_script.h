// Scripted messages for the stub tool libraries. A script file holds one command a line:
//   msg <kind> <line> <column> <text>   send a message (the text may be empty)
//   fail                                 make the call return false
// An option -M<kind>,<line>,<column>,<text> sends one message directly, and -R<file> records
// the call's arguments into file, one a line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "toolmsg/tool_message.h"

namespace stub {

inline bool RunScript(const std::string& path, ToolMessageProc proc) {
  std::ifstream in(path, std::ios::binary);
  bool ok = true;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "fail") {
      ok = false;
    } else if (line.rfind("msg ", 0) == 0) {
      int kind = 0, ln = 0, col = 0, used = 0;
      if (std::sscanf(line.c_str() + 4, "%d %d %d%n", &kind, &ln, &col, &used) >= 3) {
        const char* text = line.c_str() + 4 + used;
        if (*text == ' ') ++text;
        proc(kind, ln, col, text);
      }
    }
  }
  return ok;
}

inline void DirectMessage(const char* spec, ToolMessageProc proc) {
  int kind = 0, ln = 0, col = 0, used = 0;
  if (std::sscanf(spec, "%d,%d,%d,%n", &kind, &ln, &col, &used) >= 3) proc(kind, ln, col, spec + used);
}

// With a -R<file> item: writes argc and the items into file, one a line, then rest (the
// call's other arguments, as "name=value" lines).
inline void RecordCall(int argc, char** argv, const std::string& rest) {
  std::string record;
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] == 'R') record = argv[i] + 2;
  }
  if (record.empty()) return;
  std::ofstream out(record, std::ios::binary);
  out << "argc=" << argc << "\n";
  for (int i = 0; i < argc; ++i) out << "item=" << argv[i] << "\n";
  out << rest;
}

// Sends the messages of the -M items and runs the scripts the other items name; false when
// a script fails.
inline bool RunItems(int argc, char** argv, ToolMessageProc proc) {
  bool ok = true;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      if (arg[1] == 'M') DirectMessage(arg + 2, proc);
      continue;
    }
    if (!RunScript(arg, proc)) ok = false;
  }
  return ok;
}

}  // namespace stub
