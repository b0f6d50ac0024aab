// The gutter marks of a source view: which mark a line of code gets from its breakpoints,
// whether the program is loaded and where its line record lives.
#pragma once

#include "objfile/esi.h"

enum CMarkType : int {
  mkNone = 0,
  mkMessage = 1,      // the line of the selected translator message
  mkCode = 2,         // a line with code and no breakpoint
  mkBreakLoaded = 3,  // breakpoints of kinds 0 and 1 on a line outside the loaded debug information
  mkBreakKind3 = 4,   // the first breakpoint is of kind 3
  mkBreakKind2 = 5,   // the first breakpoint is of kind 2
  mkIP = 6,           // the instruction pointer
  mkBreak = 7,        // breakpoints of kinds 0 and 1
  mkCount = 8
};

// The kind of a break record: the low two bits of its flags.
inline int BreakKind(const esi::CBreakInfo& b) { return int(b.Flags & 3); }

// The mark of a line record: inDebugMemory tells whether the record lies in the loaded
// debug information (records the user added on lines without code do not).
CMarkType LineMarkType(const esi::CLineInfo* line, bool programLoaded, bool inDebugMemory);
