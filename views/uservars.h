// User variables of the variables view: ranges of words and bits of a processor resource,
// written as text. The view and its dialogs both build on this leaf.
#pragma once

#include <memory>
#include <string>

#include "objfile/esi.h"

class CProcessor;

namespace views {

// A user variable as text: "processor.type.resource[range]" with the caption in the
// name/caption form; parts of the range equal to the resource's defaults are left out.
struct CUserVariable {
  std::string Caption, Processor, Resource, Type;
  std::string FirstWord, FirstBit, LastWord, LastBit;
};
std::string VarToString(CProcessor& processor, const CUserVariable& v);
bool StringToVar(CProcessor& processor, const std::string& text, CUserVariable& v);
// The value description of a user variable's text, or null when the processor lacks it.
std::unique_ptr<dbg::CValueInfo> CreateUserValue(CProcessor& processor, const std::string& text, std::string* caption);

}  // namespace views
