/*
 * Turns the indicator and button records of a view into single settings lines and back. Writers
 * wrap the name in layers and put the visibility mark in front last; readers strip the mark first
 * and peel the layers in the opposite order. A layer added or moved in a writer must therefore be
 * mirrored in its reader.
 */
#include "devices/standard/views/viewlines.h"

#include <exception>

#include "core/keywords.h"
#include "core/textforms.h"
#include "devices/standard/views/viewbase.h"

using core::CTextList;
using core::CVariableType;
using core::FunctionToString;
using core::NameColorToString;
using core::NamePosToString;
using core::NameSizeToString;
using core::NameTypeToString;
using core::ShortCutToString;
using core::StringToFunction;
using core::StringToNameColor;
using core::StringToNamePos;
using core::StringToNameSize;
using core::StringToNameType;
using core::StringToShortCut;

namespace bp {

std::string IndicatorToString(const CIndicatorLine& l) {
  std::string s = NameTypeToString(l.Name, l.Signed ? CVariableType::vtSigned : CVariableType::vtUnsigned);
  // The trailing zeros here and in the place below match those StringToIndicator passes; change
  // both sides together.
  s = NameColorToString(s, l.Color, 0);
  s = NamePosToString(s, l.X, l.Y, 0, 0);
  return VisibleToString(s, l.Visible);
}

CIndicatorLine StringToIndicator(const std::string& text) {
  CIndicatorLine l;
  const std::string rest = StringToVisible(text, l.Visible);
  try {
    std::string s = StringToNamePos(rest, l.X, l.Y, 0, 0);
    s = StringToNameColor(s, l.Color, 0);
    CVariableType type = CVariableType::vtNone;
    l.Name = StringToNameType(s, type);
    // Any type other than vtSigned, including none, reads as unsigned.
    l.Signed = type == CVariableType::vtSigned;
  } catch (const std::exception&) {
    // A damaged line (a place or colour that is not one) reads as a name alone, which
    // matches no register and is dropped with the next merge.
    const bool visible = l.Visible;
    // Parsing may have filled some fields before it threw, so the whole record is reset. The
    // visibility was read before the try and is carried over.
    l = CIndicatorLine{};
    l.Visible = visible;
    l.Name = rest;
  }
  return l;
}

std::string ButtonViewToString(const CButtonViewLine& l) {
  std::string s = FunctionToString(l.Name, {ShortCutToString(l.HotKey), l.Trigger ? "true" : "false"});
  s = NamePosToString(s, l.X, l.Y, 0, 0);
  // The pair 24, 24 must match the one the reader passes.
  s = NameSizeToString(s, l.Width, l.Height, 24, 24);
  return VisibleToString(s, l.Visible);
}

CButtonViewLine StringToButtonView(const std::string& text) {
  CButtonViewLine l;
  const std::string rest = StringToVisible(text, l.Visible);
  try {
    std::string s = StringToNameSize(rest, l.Width, l.Height, 24, 24);
    s = StringToNamePos(s, l.X, l.Y, 0, 0);
    CTextList items;
    l.Name = StringToFunction(s, items);
    // Missing arguments are allowed: without any, the hot key is 0, and without a second one the
    // button is no trigger. Just the exact word "true" sets Trigger.
    l.HotKey = items.empty() ? 0 : StringToShortCut(items[0]);
    l.Trigger = items.size() > 1 && items[1] == "true";
  } catch (const std::exception&) {
    // A damaged line reads as a name alone (see StringToIndicator).
    const bool visible = l.Visible;
    l = CButtonViewLine{};
    l.Visible = visible;
    l.Name = rest;
  }
  return l;
}

}  // namespace bp
