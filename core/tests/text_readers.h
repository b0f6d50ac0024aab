// Feeds one text to every reader of one-line forms (links, ranges, breakpoints, lists,
// paths, command lines). Shared by the random-input test and the fuzz target. A reader may
// refuse a text with EConvertError; anything else (a crash, a write outside a target,
// undefined behaviour) is a fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/formats.h"
#include "core/keywords.h"
#include "core/paths.h"
#include "core/strconv.h"
#include "core/stringsupport.h"
#include "core/textforms.h"
#include "core/tokens.h"

template <class F>
void Tolerant(F f) {
  try {
    f();
  } catch (const EConvertError&) {}
}

inline void ExerciseFormReaders(const std::string& text) {
  std::string a, b, c;
  int i = 0, j = 0, k = 0;
  CTextList list;
  StringToLink(text, a, b);
  Tolerant([&] { StringToCompare(text, a, i); });
  Tolerant([&] {
    CBreakAction action;
    CBreakState state;
    StringToSourceBreak(text, i, a, j, action, b, state);
  });
  CValueFormat f;
  StringToArrayValue(text, a, b, f);
  StringToResource(text, a, b, c);
  StringToResource(text, a, b);
  StringToRange(text, a, b, c, "0");
  Tolerant([&] { StringToRange(text, i, j, k, 8, "0"); });
  Tolerant([&] { StringToFileAttr(text, i, j); });
  Tolerant([&] { StringToArray(text, i); });
  Tolerant([&] { StringToNamePos(text, i, j, 0, 0); });
  Tolerant([&] {
    int32_t color;
    StringToNameColor(text, color, 0);
  });
  StringToArray(text, list);
  StringToFunction(text, list);
  StringToList(text, list, ',', '"', '"', true);
  StringToList(text, list, std::string_view(", "), '[', ']', true);
  StringToAssign(text, a, b);
  StringToName(text, a);
  StringToLine(text);
  StringToShortCut(text);
  GetFileNameParams(text, a);
  ParseCmdLine(text);
  ParseCommands(text, [](const std::string&, const CTextList*) { return std::string("v"); });
  GetRelativePath("/a/b", text);
  GetAbsolutePath("/a/b", text);
}
