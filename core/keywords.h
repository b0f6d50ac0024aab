// Keyword texts of the debugger, the link editor and the settings: link arrows,
// comparisons, breakpoint lines, translator folders, typed value lines, variable
// types, short-cut keys and colour names. Each writer has a reader that accepts
// what it writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The two ends of a link, three bits each: bit 0 arrow towards this end, bit 1 "?",
// bit 2 "~". Bits 0-2 are the right (target) end, bits 3-5 the left (source) end.
using CLinkType = uint8_t;

enum class CCompareType : uint8_t {
  ctNone = 0,
  ctEqual = 1,
  ctNotEqual = 2,
  ctLessEqual = 3,
  ctLess = 4,
  ctGreaterEqual = 5,
  ctGreater = 6,
};

enum class CCurrentDir : uint8_t { cdUnknown = 0, cdTranslator = 1, cdProject = 2, cdSource = 3 };

enum class CValueFormat : uint8_t {
  vfUnknown = 0,
  vfBin = 1,
  vfDec = 2,
  vfSgn = 3,
  vfHex = 4,
  vfStr = 5,
  vfStrz = 6,
  vfBool = 7,
  vfFlt = 8,
};

enum class CVariableType : uint8_t { vtNone = 0, vtSigned = 1, vtUnsigned = 2 };

// Lines of the language's state and action lists; 1 is the default of both.
using CBreakState = int;
using CBreakAction = int;

std::string LinkToString(CLinkType type, std::string_view source, std::string_view target);
CLinkType StringToLink(std::string_view text, std::string& source, std::string& target);

std::string CompareToString(std::string_view left, CCompareType type, int value);
CCompareType StringToCompare(std::string_view text, std::string& left, int& value);
const char* CompareTypeText(CCompareType type);  // " == " and the others

std::string BreakStateToString(CBreakState state);
std::string BreakActionToString(CBreakAction action);
CBreakState StringToBreakState(std::string_view text);
CBreakAction StringToBreakAction(std::string_view text);

std::string SourceBreakToString(std::string_view file, int line, std::string_view condition, int count,
                                CBreakAction action, std::string_view actionValue, CBreakState state);
std::string StringToSourceBreak(std::string_view text, int& line, std::string& condition, int& count,
                                CBreakAction& action, std::string& actionValue, CBreakState& state);

std::string CurrentDirToString(CCurrentDir dir);
CCurrentDir StringToCurrentDir(std::string_view text);

std::string ValueFormatToString(CValueFormat format);
CValueFormat StringToValueFormat(std::string_view text);
std::string ValueToString(std::string_view name, std::string_view value, CValueFormat format);
std::string StringToValue(std::string_view line, std::string& name, CValueFormat& format);
std::string ArrayValueToString(std::string_view name, std::string_view value, std::string_view count,
                               CValueFormat format);
std::string StringToArrayValue(std::string_view line, std::string& name, std::string& count, CValueFormat& format);

std::string NameTypeToString(std::string_view name, CVariableType type);
std::string StringToNameType(std::string_view text, CVariableType& type);

// Short-cut codes: the key code in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000;
// texts such as "Ctrl+Shift+F5" (keys without a name are stored as "$" + the code).
std::string ShortCutToString(uint16_t code);
uint16_t StringToShortCut(std::string_view text);
std::string ShortCutToText(uint16_t code);       // the key's name, empty when it has none
uint16_t TextToShortCut(std::string_view text);  // 0 when not a known name

// Colours: 0x00BBGGRR, or a system colour 0xFF0000nn; named ones are written by name
// ("clRed", "clBtnFace"), the others as "$" and eight hexadecimal digits.
std::string ColorToString(int32_t color);
int32_t StringToColor(std::string_view text);  // raises EConvertError when neither

}  // namespace core
