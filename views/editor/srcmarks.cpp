/*
 * Picks one mark per line record: the first break of kind 2 or 3 decides, so kinds 0, 2, 3 give
 * mkBreakKind2.
 */
#include "views/editor/srcmarks.h"

CMarkType LineMarkType(const esi::CLineInfo* line, bool programLoaded, bool inDebugMemory) {
  if (!line) return mkNone;
  if (!line->BreakCount || !line->Breaks) return mkCode;
  for (std::uint32_t i = 0; i < line->BreakCount; ++i) {
    const int kind = BreakKind(line->Breaks[i]);
    if (kind == 3) return mkBreakKind3;
    if (kind == 2) return mkBreakKind2;
  }
  return programLoaded && !inDebugMemory ? mkBreakLoaded : mkBreak;
}
