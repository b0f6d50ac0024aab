// Merging, comparing and searching plain string lists, as the list editors of the dialogs do.
#pragma once

#include <string>

#include "core/stringlist.h"

namespace core {

// Appends each source line not yet in the target (ignoring case); duplicates are added once.
void OrStringsIC(CStrings& target, const CStrings& source);
// Each source line not among the target's original lines (the target's own search) is
// appended; one that is there is deleted from the target when remove is set.
CStrings& CompactStrings(CStrings& target, const CStrings& source, bool remove);
// Each source line is an assignment "left = right": a target line with the same left side
// (searched from the end) is replaced when its right side differs, deleted when it is the
// same and remove is set; without one the line is appended. A line without " = " or " - "
// counts as a left side with an empty right side.
CStrings& CompactAssigns(CStrings& target, const CStrings& source, bool remove);
// Line by line; the first difference decides, a list that begins the other is smaller.
int CompareStrings(const CStrings& a, const CStrings& b);
int CompareStringsIC(const CStrings& a, const CStrings& b);
// The last line equal to the text ignoring case; -1 when none.
int IndexOfIC(const CStrings& list, const std::string& text);
// The first line equal to the text, else the line with the longest common beginning
// (case-sensitive unless ignoring case gives a strictly longer one); -1 when none shares a character.
int MatchIndex(const CStrings& list, const std::string& text);

}  // namespace core
