// Kinds of a line of the messages list, shared by the projects manager and the producers
// of messages (device host, debugger). The value indexes the ProjectMessages table for
// the line's label.
#pragma once

#include <cstdint>

enum CMessageTemplate : uint8_t { mtNone = 0, mtError = 8, mtWarning = 9, mtMessage = 10 };
