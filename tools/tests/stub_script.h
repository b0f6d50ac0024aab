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

}  // namespace stub
