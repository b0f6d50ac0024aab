/*
 * Converts a translator description between its three forms. StringsToTranslator reads key lines
 * into a plain text record, TranslatorToStrings writes that record back, and MakeTranslatorInfo
 * splits its texts into the lists used at work. Scripts and icons are filled up to the number of
 * masks, so the index that MatchMask returns is valid in all three lists.
 */
#include "project/translators.h"

#include "core/paths.h"
#include "core/strconv.h"
#include "core/textforms.h"

using core::AssignToString;
using core::CStrings;
using core::CTextList;
using core::CUpdateGuard;
using core::CurrentDirToString;
using core::GetExt;
using core::SameText;
using core::StringToAssign;
using core::StringToCurrentDir;
using core::StringToList;

namespace {

// The separator counts as a whole: with ", " the text "*.asm,*.inc" stays a single item.
CTextList Split(const std::string& text, const char* sep) {
  CTextList list;
  StringToList(text, list, std::string_view(sep), '"', '"', true);
  return list;
}

// An empty list gets one empty item; empty items take the value of the one before; a list
// shorter than count repeats its last item.
CTextList Complete(CTextList list, size_t count) {
  // Guarantees a first item, without which back() below would be undefined.
  if (list.empty()) list.emplace_back();
  // Going forward lets a run of gaps fill from one value: x, empty, y becomes x, x, y. An empty
  // first item has nothing before it and stays empty.
  for (size_t i = 1; i < list.size(); ++i)
    if (list[i].empty()) list[i] = list[i - 1];
  while (list.size() < count) list.push_back(list.back());
  return list;
}

}  // namespace

int StringsToTranslator(const CStrings& lines, CTranslatorText& t) {
  // Starting from a fresh record gives keys that are absent their defaults instead of values from
  // an earlier read.
  t = CTranslatorText();
  const int n = lines.Count();
  for (int i = 0; i < n; ++i) {
    const std::string line = lines[i];
    // Section headings are skipped, so the section name has to be kept by the caller.
    if (line.empty() || line[0] == '[') continue;
    std::string key, value;
    StringToAssign(line, key, value);
    if (key.empty() && value.empty()) continue;
    // clang-format off
    if (key == "Describe") t.Describe = value;
    else if (key == "Masks") t.Masks = value;
    else if (key == "Script") t.Script = value;
    else if (key == "Translator") t.Translator = value;
    else if (key == "ExecuteDir") t.ExecuteDir = StringToCurrentDir(value);
    else if (key == "Path") t.Path = value;
    else if (key == "OutputExt") t.OutputExt = value;
    else if (key == "BeforeDelFiles") t.BeforeDelFiles = value;
    else if (key == "AfterDelFiles") t.AfterDelFiles = value;
    else if (key == "Intermediate") t.Intermediate = value;
    else if (key == "HelpIndex") t.HelpIndex = value;
    else if (key == "Icon") t.Icon = value;
    // clang-format on
  }
  return n;
}

// Clears the target, heading included, then writes each key in a fixed order. The spelling must
// match StringsToTranslator exactly, since keys are compared with case.
void TranslatorToStrings(CStrings& lines, const CTranslatorText& t) {
  CUpdateGuard guard(lines);
  lines.Clear();
  auto add = [&](const char* key, const std::string& value) { lines.Add(AssignToString(key, value, true)); };
  add("Describe", t.Describe);
  add("Masks", t.Masks);
  add("Script", t.Script);
  add("Translator", t.Translator);
  add("ExecuteDir", CurrentDirToString(t.ExecuteDir));
  add("Path", t.Path);
  add("OutputExt", t.OutputExt);
  add("BeforeDelFiles", t.BeforeDelFiles);
  add("AfterDelFiles", t.AfterDelFiles);
  add("Intermediate", t.Intermediate);
  add("HelpIndex", t.HelpIndex);
  add("Icon", t.Icon);
}

// Compares extensions only, ignoring case, so lib*.asm also matches main.ASM. The first fitting
// mask wins, and -1 means that none fits.
int CTranslatorInfo::MatchMask(const std::string& file) const {
  const std::string ext = GetExt(file);
  for (size_t i = 0; i < Masks.size(); ++i) {
    const std::string m = GetExt(Masks[i]);
    if (m == "*" || SameText(m, ext)) return int(i);
  }
  return -1;
}

// Masks must be split before Scripts and Icons, which take their length from it. The file lists
// use "; " as separator, and Path stays unsplit.
void MakeTranslatorInfo(const CTranslatorText& t, CTranslatorInfo& info) {
  info.Describe = t.Describe;
  info.Masks = Split(t.Masks, ", ");
  info.Scripts = Complete(Split(t.Script, ", "), info.Masks.size());
  info.ExecuteDir = t.ExecuteDir;
  info.Path = t.Path;
  info.OutputExt = t.OutputExt;
  info.BeforeDelFiles = Split(t.BeforeDelFiles, "; ");
  info.AfterDelFiles = Split(t.AfterDelFiles, "; ");
  info.Intermediate = Split(t.Intermediate, "; ");
  info.HelpIndex = t.HelpIndex;
  info.Icons = Complete(Split(t.Icon, ", "), info.Masks.size());
  info.Translator = t.Translator;
}
