// Translator descriptions: how one tool is applied to project files (its masks, command line,
// working folder, search path, output extension, files deleted around it, editor scripts and
// icons per mask, help index), read from and written to key lines "Key = value".
#pragma once

#include <cstdint>
#include <string>

#include "core/keywords.h"
#include "core/stringlist.h"
#include "core/stringsupport.h"

// The twelve values of one description.
struct CTranslatorText {
  std::string Describe, Masks, Script, Translator;
  core::CCurrentDir ExecuteDir = core::CCurrentDir::cdProject;
  std::string Path, OutputExt, BeforeDelFiles, AfterDelFiles, Intermediate, HelpIndex, Icon;
};

// Sets every value to its default, then reads the key lines; returns the number of lines.
int StringsToTranslator(const core::CStrings& lines, CTranslatorText& t);
// Clears the lines and writes the twelve key lines.
void TranslatorToStrings(core::CStrings& lines, const CTranslatorText& t);

// One description as the project uses it.
struct CTranslatorInfo {
  std::string Name;  // its section name
  std::string Describe;
  core::CTextList Masks;
  core::CTextList Scripts;  // completed to the number of masks
  core::CCurrentDir ExecuteDir = core::CCurrentDir::cdProject;
  std::string Path;
  std::string OutputExt;
  core::CTextList BeforeDelFiles, AfterDelFiles, Intermediate;
  std::string HelpIndex;
  core::CTextList Icons;  // completed to the number of masks
  std::string Translator;

  // Index of the first mask that matches the file (by extension, ignoring case; "*" matches
  // everything); -1 when none.
  int MatchMask(const std::string& file) const;
};

void MakeTranslatorInfo(const CTranslatorText& text, CTranslatorInfo& info);
