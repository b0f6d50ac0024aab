// Breakpoint vocabulary: the states and actions of a break item, the layout of its flags
// word, the comparison of a value with the item's data, and the two text forms of a
// condition on a processor resource ("$" + typed resource range + comparison + number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/keywords.h"

class CProcessor;

enum : int { bsNone = 0, bsActive = 1, bsDisabled = 2, bsInvalid = 3 };
enum : int { baNothing = 0, baStop = 1, baUpdate = 2, baSet = 3, baVerify = 4, baError = 5, baOk = 6 };

// The flags word of a break item.
enum CBreakFlags : std::uint32_t {
  BreakStateMask = 0x00000003,
  BreakActionShift = 2,
  BreakActionMask = 0x0000001C,
  BreakConditionShift = 5,
  BreakConditionMask = 0x000000E0,
  BreakVerifyShift = 8,
  BreakVerifyMask = 0x00000700,
  // The condition / the verification compares its values as signed numbers (the
  // condition text was typed "signed "); without these bits both compare unsigned.
  BreakSignedCondition = 0x00000800,
  BreakSignedVerify = 0x00001000,
  BreakSaved = 0x80000000,  // kept across reloads and stored; the hook ignores it
};

inline int BreakStateOf(std::uint32_t flags) { return static_cast<int>(flags & BreakStateMask); }
inline int BreakActionOf(std::uint32_t flags) {
  return static_cast<int>((flags & BreakActionMask) >> BreakActionShift);
}
inline core::CCompareType BreakConditionOf(std::uint32_t flags) {
  return static_cast<core::CCompareType>((flags & BreakConditionMask) >> BreakConditionShift);
}
inline core::CCompareType BreakVerifyOf(std::uint32_t flags) {
  return static_cast<core::CCompareType>((flags & BreakVerifyMask) >> BreakVerifyShift);
}

// Compares the current contents of a value (totalBits bits, least significant byte first)
// with the data of a break item (dataSize bytes, least significant byte first), current
// value on the left. Both are taken as numbers of totalBits bits: the data is cut there,
// or extended with zeros (with its sign bit when signed) when shorter. Signed numbers
// compare by their two's-complement value. Comparison types outside 1..6 give false.
bool CompareValues(const void* current, const void* data, std::size_t dataSize, unsigned totalBits, bool isSigned,
                   core::CCompareType compare);

// "$" followed by the text.
std::string VariablePrefixed(std::string_view text);

// The resource form of a condition. The number keeps all 64 bits.
std::string ConditionToString(const std::string& processorName, const std::string& resourceName,
                              const std::string& typeText, int fromElement, int fromBit, int toElement, int toBit,
                              core::CVariableType type, core::CCompareType compare, std::int64_t value,
                              CProcessor* processor);
// Splits the resource form; ctNone when the text holds no comparison (the parts are
// then left as they were).
core::CCompareType StringToCondition(const std::string& text, std::string& processorName, std::string& resourceName,
                                     std::string& typeText, int& fromElement, int& fromBit, int& toElement, int& toBit,
                                     core::CVariableType& type, std::int64_t& value, CProcessor* processor);

// The array-value text of a range of processor resources: "$" followed by the array-value
// text whose name is the resource text (processor, type, resource and the range of words and
// bits, written against the resource's default word size). Written by set actions, the value
// entry dialog and test descriptions.
std::string ArrayValueToString(const std::string& processorName, const std::string& resourceName,
                               const std::string& typeText, const std::string& first, const std::string& firstBit,
                               const std::string& last, const std::string& lastBit, const std::string& value,
                               const std::string& elementSize, core::CValueFormat format, CProcessor* processor);
// Splits such a text (the "$" first) into its parts and returns the value text. Numbers that
// are not numbers raise the string-to-integer conversion's error.
std::string StringToArrayValue(const std::string& text, CProcessor* processor, std::string& processorName,
                               std::string& resourceName, std::string& typeText, int& first, int& firstBit, int& last,
                               int& lastBit, int& elementSize, core::CValueFormat& format);
