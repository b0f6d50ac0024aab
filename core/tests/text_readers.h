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
  } catch (const core::EConvertError&) {}
}

inline void ExerciseFormReaders(const std::string& text) {
  std::string a, b, c;
  int i = 0, j = 0, k = 0;
  core::CTextList list;
  core::StringToLink(text, a, b);
  Tolerant([&] { core::StringToCompare(text, a, i); });
  Tolerant([&] {
    core::CBreakAction action;
    core::CBreakState state;
    core::StringToSourceBreak(text, i, a, j, action, b, state);
  });
  core::CValueFormat f;
  core::StringToArrayValue(text, a, b, f);
  core::StringToResource(text, a, b, c);
  core::StringToResource(text, a, b);
  core::StringToRange(text, a, b, c, "0");
  Tolerant([&] { core::StringToRange(text, i, j, k, 8, "0"); });
  Tolerant([&] { core::StringToFileAttr(text, i, j); });
  Tolerant([&] { core::StringToArray(text, i); });
  Tolerant([&] { core::StringToNamePos(text, i, j, 0, 0); });
  Tolerant([&] {
    int32_t color;
    core::StringToNameColor(text, color, 0);
  });
  core::StringToArray(text, list);
  core::StringToFunction(text, list);
  core::StringToList(text, list, ',', '"', '"', true);
  core::StringToList(text, list, std::string_view(", "), '[', ']', true);
  core::StringToAssign(text, a, b);
  core::StringToName(text, a);
  core::StringToLine(text);
  core::StringToShortCut(text);
  core::GetFileNameParams(text, a);
  core::ParseCmdLine(text);
  core::ParseCommands(text, [](const std::string&, const core::CTextList*) { return std::string("v"); });
  core::GetRelativePath("/a/b", text);
  core::GetAbsolutePath("/a/b", text);
}
