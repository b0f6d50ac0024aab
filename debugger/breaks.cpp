/*
 * Compares raw values of any bit width and turns conditions and array values into "$" texts and
 * back. Writing builds from the inside out: the range of elements and bits, then the resource
 * reference, then the type and comparison or the array value. Reading peels the same layers off in
 * reverse. Both directions ask the processor for the word width and default of the resource,
 * falling back to 8 and "0" without one, so a text should be read with the same processor it was
 * written with.
 */
#include "debugger/breaks.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/strconv.h"
#include "core/tokens.h"
#include "debugger/processor.h"

using core::ArrayValueToString;
using core::CCompareType;
using core::CompareTypeText;
using core::CValueFormat;
using core::CVariableType;
using core::NameTypeToString;
using core::RangeToString;
using core::ResourceToString;
using core::StringToArrayValue;
using core::StringToNameType;
using core::StringToRange;
using core::StringToResource;
using core::StrToInt;

namespace {

// Byte i of a number of `bytes` bytes, extended beyond its end.
inline std::uint8_t ExtendedByte(const std::uint8_t* p, std::size_t bytes, std::size_t i, bool isSigned) {
  // Signed data repeats the sign of its own top byte, so the single byte 0xFE still means -2 when
  // compared with 4 bytes. Empty data counts as 0.
  if (i < bytes) return p[i];
  return (isSigned && bytes != 0 && (p[bytes - 1] & 0x80)) ? 0xFF : 0x00;
}

}  // namespace

// Values are stored with the lowest byte first. current must hold all bytes that totalBits covers,
// while data may be shorter and is then extended; bytes of data beyond that width are ignored.
bool CompareValues(const void* current, const void* data, std::size_t dataSize, unsigned totalBits, bool isSigned,
                   CCompareType compare) {
  if (compare < CCompareType::ctEqual || compare > CCompareType::ctGreater) return false;
  const auto* a = static_cast<const std::uint8_t*>(current);
  const auto* b = static_cast<const std::uint8_t*>(data);
  // With 0 bits the loop below would not run and any two values would count as equal; now bit 0 is
  // compared.
  if (totalBits == 0) totalBits = 1;
  const std::size_t bytes = (totalBits + 7) / 8;
  // For 12 bits: 2 bytes, 4 bits used in the top one, topMask 0x0F and signBit 0x08.
  const unsigned topBits = totalBits - (bytes - 1) * 8;  // 1..8 bits used in the top byte
  const std::uint8_t topMask = static_cast<std::uint8_t>(0xFFu >> (8 - topBits));
  const std::uint8_t signBit = static_cast<std::uint8_t>(1u << (topBits - 1));
  int order = 0;  // -1: a < b, 1: a > b
  // Runs from the highest byte down, so the first difference settles the order. In 12 signed bits,
  // 0xFFF (-1) against 1 has top bytes 0x0F and 0x00, which become 0x07 and 0x08 after the flip: a
  // is less.
  for (std::size_t i = bytes; i-- > 0;) {
    std::uint8_t x = a[i];
    std::uint8_t y = ExtendedByte(b, dataSize, i, isSigned);
    if (i == bytes - 1) {
      x &= topMask;
      y &= topMask;
      if (isSigned) {
        // Flipping the sign bit turns two's-complement order into unsigned order.
        x ^= signBit;
        y ^= signBit;
      }
    }
    if (x != y) {
      order = x < y ? -1 : 1;
      break;
    }
  }
  switch (compare) {
    case CCompareType::ctEqual: return order == 0;
    case CCompareType::ctNotEqual: return order != 0;
    case CCompareType::ctLessEqual: return order <= 0;
    case CCompareType::ctLess: return order < 0;
    case CCompareType::ctGreaterEqual: return order >= 0;
    case CCompareType::ctGreater: return order > 0;
    default: return false;
  }
}

std::string VariablePrefixed(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 1);
  s += '$';
  s.append(text);
  return s;
}

std::string ConditionToString(const std::string& processorName, const std::string& resourceName,
                              const std::string& typeText, int fromElement, int fromBit, int toElement, int toBit,
                              CVariableType type, CCompareType compare, std::int64_t value, CProcessor* processor) {
  int width = 8;
  std::string def = "0";
  // The call may replace width as well as def, so it has to come before the range is written.
  if (processor) def = processor->GetResDefWordSize(typeText + "." + resourceName, width);
  const std::string range = RangeToString(std::to_string(fromElement), std::to_string(fromBit),
                                          std::to_string(toElement), std::to_string(toBit), width, def);
  const std::string resource = ResourceToString(processorName, typeText, resourceName, range);
  const std::string typed = NameTypeToString(resource, type);
  return VariablePrefixed(typed + CompareTypeText(compare) + std::to_string(value));
}

// Results are written only after the comparison and the number have been accepted; when ctNone is
// returned, the caller's variables are unchanged.
CCompareType StringToCondition(const std::string& text, std::string& processorName, std::string& resourceName,
                               std::string& typeText, int& fromElement, int& fromBit, int& toElement, int& toBit,
                               CVariableType& type, std::int64_t& value, CProcessor* processor) {
  // The first character is dropped unseen, so the text must carry its "$" prefix.
  const std::string body = text.empty() ? std::string() : text.substr(1);
  // The last comparison text splits the condition; the number behind it keeps all its bits.
  CCompareType compare = CCompareType::ctNone;
  std::size_t at = std::string::npos, opLength = 0;
  for (int t = int(CCompareType::ctGreater); t > int(CCompareType::ctNone); --t) {
    const std::string_view op = CompareTypeText(static_cast<CCompareType>(t));
    const std::size_t p = body.rfind(op);
    if (p == std::string::npos) continue;
    compare = static_cast<CCompareType>(t);
    at = p;
    opLength = op.size();
    break;
  }
  if (compare == CCompareType::ctNone) return CCompareType::ctNone;
  std::string number = body.substr(at + opLength);
  while (!number.empty() && number.front() == ' ') number.erase(number.begin());
  while (!number.empty() && number.back() == ' ') number.pop_back();
  // strtoll would take an empty text as 0 with nothing left over, so it has to be refused here.
  if (number.empty()) return CCompareType::ctNone;
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose the notation: "16", "0x10" and "020" all give 16.
  long long v = std::strtoll(number.c_str(), &end, 0);
  // Numbers from 2^63 to 2^64 - 1 are read again as unsigned and keep their bits:
  // 18446744073709551615 is stored as -1. A negative number out of range stays an error.
  if (errno == ERANGE && number.front() != '-') {
    errno = 0;
    v = static_cast<long long>(std::strtoull(number.c_str(), &end, 0));
  }
  if (errno == ERANGE || !end || *end != 0) return CCompareType::ctNone;  // not a number
  value = static_cast<std::int64_t>(v);
  const std::string left = body.substr(0, at);
  const std::string rest = StringToNameType(left, type);
  std::string range;
  // This fills typeText and resourceName, which the processor needs for the word size, and that in
  // turn is needed to read the range. The three steps cannot change places.
  processorName = StringToResource(rest, typeText, resourceName, range);
  int width = 8;
  std::string def = "0";
  if (processor) def = processor->GetResDefWordSize(typeText + "." + resourceName, width);
  fromElement = StringToRange(range, fromBit, toElement, toBit, width, def);
  return compare;
}

namespace {
std::string DefaultWord(CProcessor* processor, const std::string& typeText, const std::string& resourceName,
                        int& width) {
  // Set on every path, so the caller gets a usable width without a processor too.
  width = 8;
  if (!processor) return "0";
  return processor->GetResDefWordSize(typeText + "." + resourceName, width);
}
}  // namespace

std::string ArrayValueToString(const std::string& processorName, const std::string& resourceName,
                               const std::string& typeText, const std::string& first, const std::string& firstBit,
                               const std::string& last, const std::string& lastBit, const std::string& value,
                               const std::string& elementSize, CValueFormat format, CProcessor* processor) {
  int width = 8;
  const std::string def = DefaultWord(processor, typeText, resourceName, width);
  const std::string range = RangeToString(first, firstBit, last, lastBit, width, def);
  const std::string resource = ResourceToString(processorName, typeText, resourceName, range);
  // The four-argument call picks the overload from core, not this function again.
  return VariablePrefixed(ArrayValueToString(resource, value, elementSize, format));
}

std::string StringToArrayValue(const std::string& text, CProcessor* processor, std::string& processorName,
                               std::string& resourceName, std::string& typeText, int& first, int& firstBit, int& last,
                               int& lastBit, int& elementSize, CValueFormat& format) {
  // The "$" is optional here, unlike in StringToCondition.
  const std::string body = !text.empty() && text[0] == '$' ? text.substr(1) : text;
  std::string resource, count;
  // Set beforehand, so format has a defined value whatever the parsing finds.
  format = CValueFormat::vfUnknown;
  const std::string value = StringToArrayValue(body, resource, count, format);
  std::string range;
  processorName = StringToResource(resource, typeText, resourceName, range);
  int width = 8;
  const std::string def = DefaultWord(processor, typeText, resourceName, width);
  first = StringToRange(range, firstBit, last, lastBit, width, def);
  // A text without an element size means size 1.
  elementSize = StrToInt(count.empty() ? std::string("1") : count);
  return value;
}
