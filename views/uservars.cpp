/*
 * Converts a user variable between its text and its fields, and turns such a text into a value
 * description. VarToString and StringToVar both take the resource's default range from the
 * processor, so what one leaves out the other can fill in again. CreateUserValue parses through
 * StringToVar and then passes the range to the processor as numbers.
 */
#include "views/uservars.h"

#include <cstdlib>

#include "core/textforms.h"
#include "core/tokens.h"
#include "debugger/processor.h"

using core::NameToString;
using core::RangeToString;
using core::ResourceToString;
using core::StringToName;
using core::StringToRange;
using core::StringToResource;

namespace views {

namespace {

std::string DefaultRange(CProcessor& processor, const std::string& type, const std::string& resource, int& width) {
  return processor.GetResDefWordSize(type + "." + resource, width);
}

}  // namespace

std::string VarToString(CProcessor& processor, const CUserVariable& v) {
  int width = 8;
  const std::string def = DefaultRange(processor, v.Type, v.Resource, width);
  const std::string range = RangeToString(v.FirstWord, v.FirstBit, v.LastWord, v.LastBit, width, def);
  return NameToString(ResourceToString(v.Processor, v.Type, v.Resource, range), v.Caption);
}

bool ReadUserVariable(CProcessor& processor, const std::string& text, CUserVariable& v);

std::unique_ptr<dbg::CValueInfo> CreateUserValue(CProcessor& processor, const std::string& text, std::string* caption) {
  CUserVariable v;
  if (!StringToVar(processor, text, v)) return nullptr;
  // Written before the processor is asked, so a caller still gets the caption when the result is
  // null because CreateValueInfo refused.
  if (caption) *caption = v.Caption;
  auto number = [](const std::string& t, unsigned def) {
    return t.empty() ? def : unsigned(std::strtoul(t.c_str(), nullptr, 10));
  };
  // Missing parts get defaults: a first word of 5 with the other three empty gives word 5, bits 0
  // to 7.
  const unsigned w1 = number(v.FirstWord, 0), b1 = number(v.FirstBit, 0);
  const unsigned w2 = number(v.LastWord, w1), b2 = number(v.LastBit, 7);
  auto value = std::make_unique<dbg::CValueInfo>();
  if (!processor.CreateValueInfo(value.get(), v.Resource, v.Type, w1, b1, w2, b2)) return nullptr;
  return value;
}

bool StringToVar(CProcessor& processor, const std::string& text, CUserVariable& v) {
  try {
    return ReadUserVariable(processor, text, v);
  } catch (const std::exception&) {
    return false;  // a damaged text from a desktop names nothing
  }
}

bool ReadUserVariable(CProcessor& processor, const std::string& text, CUserVariable& v) {
  std::string reference;
  v.Caption = StringToName(text, reference);
  std::string range;
  v.Processor = StringToResource(reference, v.Type, v.Resource, range);
  if (v.Resource.empty() || v.Type.empty()) return false;
  int width = 8;
  const std::string def = DefaultRange(processor, v.Type, v.Resource, width);
  v.FirstWord = StringToRange(range.empty() ? def : range, v.FirstBit, v.LastWord, v.LastBit, width, def);
  // A caption equal to the whole reference is replaced by the shorter resource name.
  if (v.Caption == reference) v.Caption = v.Resource;
  return true;
}

}  // namespace views
