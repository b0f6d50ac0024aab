/*
 * Holds a project of source files and builds it with outside translators and a linker. Edits flow
 * one way: a changed Tree refills Files, Files rebuilds the source records, and a changed
 * Translators list remakes the tool records and reassigns them to the sources. Make translates
 * what is out of date and links, expanding each tool line through DoGetCmdValue, whose side
 * effects steer ExecuteTranslator. After a run ProcessMessages must come before CheckRun, because
 * CheckRun needs to know whether an error was already shown. GetProps and SetProps carry the
 * settings as lines.
 */
#include "project/project.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "core/listsupport.h"
#include "core/paths.h"
#include "core/stdstream.h"
#include "core/strconv.h"
#include "core/textforms.h"
#include "core/tokens.h"
#include "platform/runfiles.h"
#include "project/hexwriter.h"
#include "project/manager.h"
#include "toolmsg/tool_message.h"

using core::BeginRelativeOperation;
using core::CBaseDir;
using core::CCurrentDir;
using core::ChangeExt;
using core::ChangeStartPathBase;
using core::CIniList;
using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::CTreeList;
using core::CUpdateGuard;
using core::DeleteFiles;
using core::EndRelativeOperation;
using core::FileAttrToString;
using core::FormatText;
using core::GetAbsolutePath;
using core::GetEnvVariable;
using core::GetExt;
using core::GetFileName;
using core::GetFilePath;
using core::GetShortPathNameA;
using core::GetValidName;
using core::IndexFileToString;
using core::IndexOfIC;
using core::IsFileExists;
using core::ListToString;
using core::ParseCommands;
using core::RegisterStartPathHandler;
using core::RemoveQuotesIfNeed;
using core::SameText;
using core::StringToAssign;
using core::StringToList;
using core::StringToName;
using core::StringToRange;
using core::StrToInt64;
using core::Trim;
using core::TryStrToInt;
using core::UnRegisterStartPathHandler;

namespace {

// Last-write time with the file system's own resolution; false when the file is missing.
bool GetWriteTime(const std::string& file, timespec& t) {
  struct stat st {};
  // A directory is treated as missing, so a folder that happens to bear an object's name cannot
  // pass for an up-to-date file.
  if (stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  t = st.st_mtim;
  return true;
}

// Strict comparison: equal times give false, so an object written in the same instant as its
// source counts as current.
bool Older(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Tests for a regular file that can be read, not for the execute permission. FindProgram adds that
// test itself, because it lets a script with the extension sh through without it.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

void WriteFlag(CStrings& lines, bool value) { lines.Add(value ? "1" : "0"); }
void WriteList(CStrings& lines, const CStrings& list) {
  lines.Add(std::to_string(list.Count()));
  lines.AddStrings(list);
}

// Past the end, or without any lines, this gives an empty string and leaves index where it was.
// SetProps can therefore read settings that stop early: the remaining strings come out empty,
// flags false and lists empty.
std::string ReadLine(const CStrings* lines, int& index) {
  if (!lines || index < 0 || index >= lines->Count()) return std::string();
  return (*lines)[index++];
}
bool ReadFlag(const CStrings* lines, int& index) {
  int32_t v = 0;
  return TryStrToInt(Trim(ReadLine(lines, index)), v) && v != 0;
}
void ReadList(const CStrings* lines, int& index, CStrings& list) {
  CUpdateGuard guard(list);
  list.Clear();
  int32_t n = 0;
  // A bad or negative count leaves the list empty with only the count line used up. A count larger
  // than what is left stops at the last line instead of adding empty ones: a count of 5 with 3
  // lines left gives 3 entries.
  if (!TryStrToInt(Trim(ReadLine(lines, index)), n) || n < 0) return;
  for (int32_t i = 0; i < n && lines && index < lines->Count(); ++i) list.Add(ReadLine(lines, index));
}

// One integer of a filter line: white space, a sign, decimal digits.
bool ParseInt(const std::string& s, size_t& pos, long& value) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  size_t p = pos;
  bool neg = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
  const size_t digits = p;
  long v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    // Digits beyond the limit are consumed but not counted. The largest result is 99999999 * 10 +
    // 9 = 999999999, which fits the int32_t that ProcessInternalMessages casts to; 12345678901 is
    // read as 123456789.
    if (v < 100000000L) v = v * 10 + (s[p] - '0');
    ++p;
  }
  if (p == digits) return false;
  value = neg ? -v : v;
  pos = p;
  return true;
}

// clang-format off
const char* const kCmdNames[] = {
    "BaseDir", "SourceFileName", "SourceName", "RelSourceFileName", "RelSourceName", "AbsSourceFileName",
    "AbsSourceName", "ShortAbsSourceFileName", "ShortAbsSourceName", "TargetFileName", "TargetName",
    "RelTargetFileName", "RelTargetName", "AbsTargetFileName", "AbsTargetName", "ShortAbsTargetFileName",
    "ShortAbsTargetName", "SourceFiles", "RelSourceFiles", "AbsSourceFiles", "ShortAbsSourceFiles", "ObjectFiles",
    "RelObjectFiles", "AbsObjectFiles", "ShortAbsObjectFiles", "ExeRelative", "SrcRelative", "SaveToFile",
    "CopyToOutputFile", "CR", "B", "Filter", "GetEnvVar", "GetAbsPath", "ChangeExt", "GetShortPath",
    "AddQuotesIfNeed", "RemoveQuotesIfNeed"};
// clang-format on

}  // namespace

// The names of the command language, in their fixed order.
CTextList CommandNames() { return CTextList(std::begin(kCmdNames), std::end(kCmdNames)); }

CProject::CProject(core::CAppContext& app, CProjectsManager* manager)
    : Tree(), Translators(CBaseDir::bdExePath, std::string(), ".src", true), FApp(app), FManager(manager) {
  Tree.OnChange = [this](CStrings&) { TreeChanged(); };
  Files.OnChange = [this](CStrings&) { FilesChanged(); };
  Translators.OnChange = [this](CStrings&) { TranslatorsChanged(); };
  RegisterStartPathHandler(this, [this] { StartPathChanged(); });
  Tree.Assign(CStringList());
  for (const auto& l : Texts().EmptyProject) Tree.Add(l);
}

CProject::~CProject() {
  // Views still registered lose their project (and the processor it belongs to) now.
  while (!FTextInfos.empty()) {
    // Detach may or may not take its own entry out of FTextInfos. The view is remembered before
    // the call, while the entry surely exists, and the entry is erased afterwards if it still
    // stands first, so the loop moves on either way.
    const void* view = FTextInfos.front()->View;
    if (FTextInfos.front()->Detach) FTextInfos.front()->Detach();
    if (!FTextInfos.empty() && FTextInfos.front()->View == view) FTextInfos.erase(FTextInfos.begin());
  }
  UnRegisterStartPathHandler(this);
  Tree.OnChange = nullptr;
  Files.OnChange = nullptr;
  Translators.OnChange = nullptr;
}

// Either pointer may be null; the methods here test them before use. SetPlatform finds the include
// folder through the host, so a host bound after the platform was set needs PlatformsChanged to
// catch up.
void CProject::Bind(IProjectHost* host, CMessagesManager* messages) {
  FHost = host;
  FMessages = messages;
}

const CProjectTexts& CProject::Texts() const {
  static const CProjectTexts defaults;
  return FManager ? FManager->Texts() : defaults;
}

CRunControl& CProject::Control() const {
  static CRunControl standalone;
  return FManager ? FManager->Control() : standalone;
}

std::string CProject::ProcessorName() const { return FHost ? FHost->GetProcessorName() : std::string(); }

// ---------------------------------------------------------------- model

void CProject::SetName(const std::string& name) {
  if (name == FName) return;
  FName = name;
  ++FNamesGeneration;
  const std::string ext = GetExt(name);
  // The kind follows the extension without regard to case. Make reads it: a tkHex output is spared
  // the host's format check.
  FTargetKind = name.empty()           ? tkOther
                : SameText(ext, "hex") ? tkHex
                : SameText(ext, "lib") ? tkLib
                : SameText(ext, "esi") ? tkEsi
                                       : tkOther;
}

bool CProject::AssignDefaultName() {
  if (FSources.size() == 1) {
    SetName(ChangeExt(FSources.front()->SourceName, "esi"));
    return true;
  }
  const std::string desktop = FHost ? FHost->GetDesktopFileName() : std::string();
  SetName(core::GetName(GetFileName(desktop)) + "_" + GetValidName(ProcessorName(), '_') + ".esi");
  return true;
}

void CProject::SetTree(const CStrings& lines) {
  Tree.Assign(lines);
  // A removed source leaves no newer object behind, so the time check in Make would not notice it;
  // the flag makes the next Make link.
  NeedLink = true;
}

void CProject::Empty() {
  if (FManager && FManager->GetShell()) FManager->GetShell()->ResetDebugger();
  CStringList empty;
  for (const auto& l : Texts().EmptyProject) empty.Add(l);
  Tree.Assign(empty);
  if (FHost) FHost->FreeIncludes();
  SetName(std::string());
  if (FManager) FManager->TreeChanged(*this, 7);
}

void CProject::TreeChanged() {
  CStringList items;
  Tree.GetItems(Texts().SourcesName, items);
  // Files is touched only when the sources really differ; a change in another branch of the tree
  // leaves the source records and their flags alone.
  if (!items.Equals(Files)) Files.Assign(items);
}

// Rebuilds the source records in the order of Files, keeping the state of known names.
void CProject::FilesChanged() {
  // Known records are moved over, not made anew, so NeedTranslate, CheckTime, ObjectName and
  // pointers from GetSource survive a reordering. A moved record leaves a null behind, hence the
  // test of s in the search, and a name listed twice gets a fresh second record. What is still in
  // old at the end is freed.
  std::vector<std::unique_ptr<CSourceInfo>> old = std::move(FSources);
  FSources.clear();
  ++FNamesGeneration;
  for (int i = 0; i < Files.Count(); ++i) {
    const std::string name = Files[i];
    auto it =
        std::find_if(old.begin(), old.end(), [&](const auto& s) { return s && CStrings::SameIC(s->SourceName, name); });
    if (it != old.end()) {
      FSources.push_back(std::move(*it));
      continue;
    }
    auto s = std::make_unique<CSourceInfo>();
    s->SourceName = name;
    SetTranslator(*s);
    FSources.push_back(std::move(s));
  }
}

bool CProject::AddFile(const std::string& name, bool readOnly) {
  if (!GetTranslator(name)) return false;
  if (FManager && !FManager->AddFile(*this, name, readOnly)) return false;
  if (Files.IndexOf(name) < 0) Tree.AddFile(Texts().SourcesName, name, readOnly ? 260 : 4);
  return true;
}

CProject::CSourceInfo* CProject::GetSource(const std::string& name) {
  for (auto& s : FSources)
    if (CStrings::SameIC(s->SourceName, name)) return s.get();
  return nullptr;
}

bool CProject::IsBelong(const std::string& name) const {
  if (CStrings::SameIC(name, FName)) return true;
  if (std::any_of(FSources.begin(), FSources.end(), [&](const auto& s) { return CStrings::SameIC(s->SourceName, name); }))
    return true;
  // The same file by another name: the tools are given the sources by their names relative
  // to the start folder (and the debug information keeps those), while a project named by
  // full names keeps full names.
  if (name.empty()) return false;
  CBelongMemo& memo = FBelongMemo;
  // The memo holds a single question and its answer. It is good only for the same name, start
  // folder and generation of names, so code that changes a source name or FName has to raise
  // FNamesGeneration, or a stale answer is given.
  if (memo.Generation == FNamesGeneration && memo.Name == name && memo.Start == FApp.StartPath) return memo.Belongs;
  const std::string full = Abs(name);
  const bool belongs =
      (!FName.empty() && CStrings::SameIC(full, Abs(FName))) ||
      std::any_of(FSources.begin(), FSources.end(),
                  [&](const auto& s) { return CStrings::SameIC(Abs(s->SourceName), full); });
  memo = {name, FApp.StartPath, FNamesGeneration, belongs};
  return belongs;
}

std::string CProject::FindSource(const std::string& name) const {
  const std::string file = GetFileName(name);
  CStringList items;
  Tree.GetItems(std::string(), items);
  for (int i = 0; i < items.Count(); ++i)
    if (CStrings::SameIC(GetFileName(items[i]), file)) return items[i];
  return std::string();
}

void CProject::GetFilesList(CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  for (const std::string* branch : {&Texts().SourcesName, &Texts().IncludesName, &Texts().DependenceName}) {
    CStringList items;
    Tree.GetItems(*branch, items);
    for (int i = 0; i < items.Count(); ++i)
      if (list.IndexOf(items[i]) < 0) list.Add(items[i]);
  }
}

void CProject::NotifyModified(const std::string& name) { NotifyModified(name, 0); }

// A changed include file makes every file that includes it (directly or not) out of date.
void CProject::NotifyModified(const std::string& name, int depth) {
  // A source ends the search, since it is what gets translated; any other name is followed upwards
  // through its includers. For a.inc included by b.inc, itself included by main.asm, the calls go
  // a.inc, b.inc, main.asm and only the last sets the flag.
  if (CSourceInfo* s = GetSource(name)) {
    s->NeedTranslate = true;
    return;
  }
  CTextList includers;
  // The depth limit ends the recursion when include files name each other in a circle.
  if (depth > 64 || !FHost || !FHost->GetIncludeInfo(name, includers)) return;
  for (const auto& f : includers) NotifyModified(f, depth + 1);
}

bool CProject::IsRefered(const std::string& name) const {
  if ((FMessages && FMessages->HasMessages(name)) || IsBelong(name)) return true;
  if (FHost && FHost->IsRefered(name)) return true;
  CStringList includes;
  Tree.GetItems(Texts().IncludesName, includes);
  return IndexOfIC(includes, name) >= 0;
}

void CProject::MakeSourceList(CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  for (const auto& s : FSources) list.Add(s->SourceName);
  CTextList known;
  if (FHost) FHost->MakeSourceList(known);
  for (const auto& f : known)
    if (IndexOfIC(list, f) < 0) list.Add(f);
}

void CProject::BuildDependenceTree() {
  CTreeList::CNodeInfo* branch = Tree.GetNode(Texts().DependenceName);
  if (!branch) return;
  std::vector<CDependenceInfo> records;
  if (FHost) FHost->GetDependence(records);
  CStringList lines;
  // The tree is rebuilt as lines: everything outside the branch stays as it is.
  for (int i = 0; i < Tree.Count(); ++i) {
    CTreeList::CNodeInfo* node = Tree.GetNode(i);
    bool below = false;
    for (auto* p = node ? node->Parent : nullptr; p; p = p->Parent)
      if (p == branch) below = true;
    if (below) continue;
    lines.Add(Tree[i]);
    if (node != branch) continue;
    std::function<void(const std::vector<CDependenceInfo>&, int)> add = [&](const auto& recs, int level) {
      for (const auto& r : recs) {
        lines.Add(FileAttrToString(IndexFileToString(GetFileName(r.File), r.File), int(Tree.DefFileAttrs), level));
        if (level < 64) add(r.Children, level + 1);
      }
    };
    add(records, branch->Level + 1);
  }
  Tree.Assign(lines);
  if (FManager) FManager->TreeChanged(*this, 4);
}

void CProject::Activated() {
  // Files may have been changed by other programs meanwhile; the flag makes the next Make compare
  // times, which it otherwise skips for sources already found current.
  for (auto& s : FSources) s->CheckTime = true;
}

void CProject::AfterLanguageChanged(const CTextList& oldTexts) {
  CStringList lines;
  lines.Assign(Tree);
  bool changed = false;
  // Texts() has to give the new language already. Old and new texts are matched by position, entry
  // i replacing entry i, and with lists of different length only the common part is handled.
  for (size_t i = 0; i < oldTexts.size() && i < Texts().EmptyProject.size(); ++i) {
    const int at = lines.IndexOf(oldTexts[i]);
    if (at >= 0 && oldTexts[i] != Texts().EmptyProject[i]) {
      lines.Put(at, Texts().EmptyProject[i]);
      changed = true;
    }
  }
  if (changed) Tree.Assign(lines);
}

// A new start folder: names relative to the old one are rebased. Nothing is deleted (the
// files named may be the user's own); every source is translated and the output linked again.
void CProject::StartPathChanged() {
  ++FNamesGeneration;
  for (auto& s : FSources) {
    s->SourceName = ChangeStartPathBase(s->SourceName);
    s->ObjectName = ChangeStartPathBase(s->ObjectName);
    s->NeedTranslate = true;
  }
  SetName(ChangeStartPathBase(FName));
  NeedLink = true;
  CStringList rebased;
  for (int i = 0; i < Files.Count(); ++i) rebased.Add(ChangeStartPathBase(Files[i]));
  // The records above already carry the rebased names, so Files takes its new list with the
  // handler off and FilesChanged doesn't run for it.
  const auto handler = Files.OnChange;
  Files.OnChange = nullptr;
  Files.Assign(rebased);
  Files.OnChange = handler;
}

// ---------------------------------------------------------------- properties

void CProject::GetProps(CStrings& lines) const {
  // The order is the format: SetProps reads the same items in the same sequence with nothing
  // naming them, so a new one has to be added at the same place in both.
  lines.Add(FName);
  WriteFlag(lines, RunBeforeBuild);
  WriteList(lines, BeforeBuild);
  WriteFlag(lines, RunAfterBuild);
  WriteList(lines, AfterBuild);
  lines.Add(HexFile);
  WriteList(lines, CodeRanges);
  WriteFlag(lines, ReadOnly);
  lines.Add(FPlatform);
  WriteList(lines, Translators);
  WriteList(lines, Tree);
}

void CProject::SetProps(const CStrings* lines, int& index) {
  SetName(ReadLine(lines, index));
  RunBeforeBuild = ReadFlag(lines, index);
  ReadList(lines, index, BeforeBuild);
  RunAfterBuild = ReadFlag(lines, index);
  ReadList(lines, index, AfterBuild);
  HexFile = ReadLine(lines, index);
  ReadList(lines, index, CodeRanges);
  ReadOnly = ReadFlag(lines, index);
  // The platform comes before the translators because it sets Translators.IncludeDir, and the
  // translators before the tree because new source records look for theirs as Files fills up.
  SetPlatform(ReadLine(lines, index));
  ReadList(lines, index, Translators);
  CStringList tree;
  ReadList(lines, index, tree);
  if (!lines || tree.Count() == 0)
    for (const auto& l : Texts().EmptyProject) tree.Add(l);
  // A line whose level has no parent above it would be dropped, and the sources under it
  // with it: the settings are damaged, and the project is not built without them.
  CTreeList checked;
  for (int i = 0; i < tree.Count(); ++i)
    if (checked.Add(tree[i]) < 0)
      throw core::EReadError("Damaged project tree: the line \"" + tree[i] + "\" has no folder above it");
  Tree.Assign(tree);
  NeedLink = false;
}

// ---------------------------------------------------------------- translators

void CProject::TranslatorsChanged() {
  // DelSection in MakeTranslatorsList changes the list that is being read; the flag keeps that
  // from starting the rebuild again inside itself.
  if (!FInTranslatorsChange) MakeTranslatorsList();
}

void CProject::MakeTranslatorsList() {
  FInTranslatorsChange = true;
  // Clearing the records leaves the Translator pointers of the sources dangling until the
  // SetTranslator loop below, so nothing in between may use them. FLinker points into the same
  // records and is reset with them.
  FTranslatorInfos.clear();
  FLinker = nullptr;
  for (int n = 0; n < Translators.GetSectionsCount();) {
    CStringList data;
    if (!Translators.GetSectionData(n, data)) {
      Translators.DelSection(n);  // its description can't be read: the section goes
      continue;
    }
    CTranslatorText text;
    StringsToTranslator(data, text);
    auto info = std::make_unique<CTranslatorInfo>();
    MakeTranslatorInfo(text, *info);
    info->Name = Translators.GetSectionName(n);
    // The linker is known by its section name alone, whatever its case. It stays in the ordinary
    // list too, so its masks also take part in GetTranslator.
    if (SameText(info->Name, "Linker")) FLinker = info.get();
    FTranslatorInfos.push_back(std::move(info));
    ++n;
  }
  FInTranslatorsChange = false;
  for (auto& s : FSources) SetTranslator(*s);
  if (FManager) FManager->TranslatorsChanged(*this);
  for (auto& t : FTextInfos)
    if (t->TranslatorChanged) t->TranslatorChanged();
}

CTranslatorInfo* CProject::GetTranslator(const std::string& file, int* maskIndex) const {
  // The first record with a matching mask wins, so the order of the sections decides when two
  // masks fit one file. maskIndex tells which mask it was, and GetScriptName and GetIconName use
  // it to pick the entry at the same position; it is -1 without a match.
  for (const auto& t : FTranslatorInfos) {
    const int m = t->MatchMask(file);
    if (m >= 0) {
      if (maskIndex) *maskIndex = m;
      return t.get();
    }
  }
  if (maskIndex) *maskIndex = -1;
  return nullptr;
}

void CProject::SetTranslator(CSourceInfo& source) {
  source.Translator = GetTranslator(source.SourceName);
  if (source.Translator) source.ObjectName = ChangeExt(source.SourceName, source.Translator->OutputExt);
}

bool CProject::IsAssociated(const std::string& file) const { return !GetScriptName(file).empty(); }

std::string CProject::GetScriptName(const std::string& file) const {
  int m;
  const CTranslatorInfo* t = GetTranslator(file, &m);
  return t && size_t(m) < t->Scripts.size() ? t->Scripts[size_t(m)] : std::string();
}

std::string CProject::GetIconName(const std::string& file) const {
  int m;
  const CTranslatorInfo* t = GetTranslator(file, &m);
  return t && size_t(m) < t->Icons.size() ? t->Icons[size_t(m)] : std::string();
}

void CProject::GetHelpIndexes(CStrings& list) const {
  for (const auto& t : FTranslatorInfos)
    if (!t->HelpIndex.empty()) list.Add(t->HelpIndex);
}

std::string CProject::Filters(bool sourcesOnly) const {
  CTextList entries;
  for (const auto& t : FTranslatorInfos) {
    CTextList masks;
    for (size_t i = 0; i < t->Masks.size(); ++i)
      if (!sourcesOnly || (i < t->Scripts.size() && !t->Scripts[i].empty())) masks.push_back(t->Masks[i]);
    if (masks.empty()) continue;
    // One entry has the masks twice, once to be read and once for matching: a Describe of
    // Assembler with *.asm and *.inc gives Assembler (*.asm;*.inc)|*.asm;*.inc.
    const std::string joined = ListToString(masks, ";");
    entries.push_back(t->Describe + " (" + joined + ")|" + joined);
  }
  return ListToString(entries, "|");
}

void CProject::GetTranslatorsList(CStrings& list) const {
  CUpdateGuard guard(list);
  list.Clear();
  for (const auto& t : FTranslatorInfos)
    if (t->Translator.empty() || t->Translator[0] != '$') list.Add(t->Translator);
}

// ---------------------------------------------------------------- platform

void CProject::SetPlatform(const std::string& name) {
  if (name == FPlatform) return;
  FPlatform = name;
  CalcIncludeDir();
}

void CProject::CalcIncludeDir() {
  if (FPlatform.empty() || !FHost) return;
  const std::string dir = FHost->GetPlatformPath(FHost->GetProcessorType(), FPlatform);
  if (!dir.empty()) Translators.IncludeDir = dir;
}

void CProject::LoadPlatform(const std::string& name) {
  SetPlatform(name);
  LoadPlatformConfiguration();
}

void CProject::ReadPlatformIni(CIniList& ini) {
  const std::string file = GetAbsolutePath(FApp.ExePath, GetAbsolutePath(Translators.IncludeDir, "platform.ini"));
  try {
    if (!Translators.IncludeDir.empty()) ini.LoadFromFile(file);
  } catch (const std::exception&) {
    // A file that can't be read counts as an empty one. LoadPlatformConfiguration then ends with
    // an empty Translators list, while UpdateTranslators leaves the list as it is.
    ini.Clear();
  }
  ini.RemoveEmptyLines();
}

void CProject::LoadPlatformConfiguration() {
  CIniList ini;
  ReadPlatformIni(ini);
  CStringList lines;
  for (int n = 0; n < ini.GetSectionsCount(); ++n) {
    const std::string section = ini.GetSectionName(n);
    CStringList data;
    ini.CopySectionData(n, data);
    for (int i = 0; i < data.Count(); ++i) {
      const std::string line = data[i];
      if (section == "Devices") {
        std::string file;
        const std::string nick = StringToName(line, file);
        if (FHost) FHost->AddDevices(file, nick);
      } else if (section == "Debug") {
        std::string key, value;
        StringToAssign(line, key, value);
        if (FHost && (key == "SkipStartUp" || key == "TraceIntoLib" || key == "LineInfo"))
          FHost->SetTracerFlag(key, value == "true");
      } else if (section == "Sources") {
        // Each line becomes a section header with '$' in front: the line avr.src gives [$avr.src].
        // The lines are gathered and assigned once, replacing whatever translators the project
        // had.
        lines.Add(std::string("[$") + line + "]");
      }
    }
  }
  Translators.Assign(lines);
}

void CProject::UpdateTranslators() {
  CIniList ini;
  ReadPlatformIni(ini);
  const int n = ini.GetSectionIndex("Sources");
  if (n < 0 || ini.GetSectionName(n) != "Sources") return;
  CStringList data;
  ini.CopySectionData(n, data);
  CUpdateGuard guard(Translators);
  for (int i = 0; i < data.Count(); ++i)
    if (Translators.GetSectionIndex(data[i]) < 0) Translators.AddInclude(data[i]);
}

void CProject::PlatformsChanged() {
  CalcIncludeDir();
  UpdateTranslators();
}

bool CProject::SelectPlatform() {
  if (!FHost || !FManager || !FManager->GetShell()) return false;
  CTextList names;
  FHost->GetPlatforms(names, FHost->GetProcessorType());
  int index = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == FPlatform) index = int(i);
  if (!FManager->GetShell()->SelectString(Texts().PlatformsName, names, index)) return false;
  if (index < 0 || size_t(index) >= names.size()) return false;
  LoadPlatform(names[size_t(index)]);
  return true;
}

// ---------------------------------------------------------------- command language

// Every value quoted here is a file or folder name. A relative one that begins with '-' gets
// "./" in front, so the translator cannot read it as one of its options.
std::string CProject::Abs(const std::string& name) const { return GetAbsolutePath(FApp.StartPath, name); }

std::string CProject::Quote(const std::string& text) const {
  // The name -x.asm becomes ./-x.asm before quoting. The quoting has to suit the reader: shell
  // escapes for ExecuteCmds, or the form SplitCommandLine takes apart in ExecuteTranslator.
  const std::string name = !text.empty() && text[0] == '-' ? "./" + text : text;
  return FShellMode ? ShellEscape(name) : QuoteArgument(name);
}

std::string CProject::Expand(const std::string& text, bool forShell) {
  // DoGetCmdValue reaches Quote from inside ParseCommands, which is not given the mode; the field
  // carries it, and the former value is put back for an outer Expand.
  const bool saved = FShellMode;
  FShellMode = forShell;
  std::string result =
      ParseCommands(text, [this](const std::string& name, const CTextList* args) { return DoGetCmdValue(name, args); });
  FShellMode = saved;
  return result;
}

std::string CProject::DoGetCmdValue(const std::string& name, const CTextList* args) {
  int index = -1;
  // The index is the position in kCmdNames and the case labels below rely on it, so a name put in
  // the middle shifts all that follow. An unknown name stays at -1 and gives an empty string.
  for (int i = 0; i < int(std::size(kCmdNames)); ++i)
    if (name == kCmdNames[i]) index = i;
  auto arg = [&](size_t i) { return args && i < args->size() ? (*args)[i] : std::string(); };
  auto shortName = [&](const std::string& file) {
    const std::string s = GetShortPathNameA(Abs(file));
    return s.empty() ? s : Quote(s);
  };
  const std::string& src = FCurSource;
  const std::string& target = FName;
  // Lists over all sources; the separator is the argument, a blank without one.
  auto list = [&](bool objects, int form) {
    const std::string sep = args ? arg(0) : std::string(" ");
    CTextList items;
    for (const auto& s : FSources) {
      const std::string& f = objects ? s->ObjectName : s->SourceName;
      switch (form) {
        case 0: items.push_back(Quote(GetFileName(f))); break;
        case 1: items.push_back(Quote(f)); break;
        case 2: items.push_back(Quote(Abs(f))); break;
        default: items.push_back(shortName(f)); break;
      }
    }
    return ListToString(items, sep);
  };
  switch (index) {
    case 0: return Quote(FApp.StartPath);
    case 1: return Quote(GetFileName(src));
    case 2: return Quote(core::GetName(GetFileName(src)));
    case 3: return Quote(src);
    case 4: return Quote(core::GetName(src, true));
    case 5: return Quote(Abs(src));
    case 6: return Quote(core::GetName(Abs(src), true));
    case 7: return shortName(src);
    case 8: {
      const std::string s = GetShortPathNameA(Abs(src));
      return s.empty() ? s : Quote(core::GetName(s, true));
    }
    case 9: return Quote(GetFileName(target));
    case 10: return Quote(core::GetName(GetFileName(target)));
    case 11: return Quote(target);
    case 12: return Quote(core::GetName(target, true));
    case 13: return Quote(Abs(target));
    case 14: return Quote(core::GetName(Abs(target), true));
    case 15: return shortName(target);
    case 16: {
      const std::string s = GetShortPathNameA(Abs(target));
      return s.empty() ? s : Quote(core::GetName(s, true));
    }
    // clang-format off
    case 17: case 18: case 19: case 20: return list(false, index - 17);
    // The four names of each group stand in the order of form 0 to 3, so the subtraction gives it:
    // RelObjectFiles is 22, and 22 - 21 = 1 takes the names as stored.
    case 21: case 22: case 23: case 24: return list(true, index - 21);
    // clang-format on
    case 25: return args ? Quote(GetAbsolutePath(FApp.ExePath, arg(0))) : std::string();
    case 26: return args ? Quote(GetAbsolutePath(GetFilePath(Abs(src)), arg(0))) : std::string();
    case 27: {
      if (!args || args->empty()) return std::string();
      // Expanding has an effect here: the text is written to disk at once, one line for each
      // argument after the first, and the quoted file name takes the command's place. If writing
      // fails the expansion goes on, but FExpandError keeps ExecuteTranslator from starting the
      // tool.
      const std::string file = Abs(arg(0));
      std::string data;
      for (size_t i = 1; i < args->size(); ++i) data += (*args)[i] + "\n";
      if (!WriteReplacingFile(file, data)) {
        if (FMessages) {
          FMessages->DoAdd(ProcessorName(), mtError, FormatText(Texts().ApplicationMessage(CProjectTexts::amCantWrite), {file}));
          FMessages->Apply();
        }
        FExpandError = true;
      }
      return Quote(file);
    }
    case 28: FCopyMode = true; return std::string();
    case 29: return "\n";
    case 30: return "$";
    case 31:
      if (!args) return std::string();
      // The first argument is held back as the filter's own command line, and the second takes the
      // command's place in the tool's line.
      FFilterCmd = arg(0);
      return arg(1);
    case 32: return args ? GetEnvVariable(arg(0)) : std::string();
    case 33: return args ? GetAbsolutePath(arg(0), arg(1)) : std::string();
    case 34:
      if (!args) return std::string();
      return args->size() < 2 ? arg(0) : ChangeExt(arg(0), arg(1));
    case 35: return args ? GetShortPathNameA(RemoveQuotesIfNeed(arg(0))) : std::string();
    default: return std::string();
  }
}

// ---------------------------------------------------------------- build

void CProject::AddLine(int entry, const std::string& file, const std::string& arg) {
  if (!FMessages) return;
  FMessages->DoAdd(ProcessorName(), file, FormatText(Texts().ProjectMessage(entry), {arg}));
  FMessages->Apply();
}

void CProject::ForceBuild() {
  for (auto& s : FSources) s->NeedTranslate = true;
}

bool CProject::BeginMakeIfNeed() {
  // Called by each translation and by the link, but once a make has started the call ends here, so
  // the manager is asked and BeforeBuild runs once. Make also reads FMakeStarted to learn whether
  // anything was translated.
  if (FMakeStarted) return true;
  if (FManager && !FManager->BeginMakeIfNeed(*this)) return false;
  FMakeStarted = true;
  if (RunBeforeBuild) ExecuteCmds(BeforeBuild);
  return true;
}

bool CProject::ExecuteCmds(const CStrings& lines) {
  CTextList expanded;
  // All lines are expanded before the first is run, so a file written by SaveToFile in a later
  // line is already there for an earlier one.
  for (int i = 0; i < lines.Count(); ++i) expanded.push_back(Expand(lines[i], true));
  ExecuteBatch(Control(), expanded, FApp.StartPath);
  return true;
}

// A name with a folder part is taken against the start folder; a bare name is looked for in
// the program's folder and then in PATH. The start folder is not searched for bare names, so
// a file lying in a project folder can't take the place of a tool ("./tool" names it).
std::string CProject::FindProgram(const std::string& name, const std::string& pathFolders) const {
  if (name.empty()) return std::string();
  auto usable = [](const std::string& full) {
    return IsExecutableFile(full) && (SameText(GetExt(full), "sh") || access(full.c_str(), X_OK) == 0);
  };
  if (name.find('/') != std::string::npos) {
    const std::string full = GetAbsolutePath(FApp.StartPath, name);
    return usable(full) ? full : std::string();
  }
  CTextList dirs{FApp.ExePath};
  std::string own = pathFolders;
  for (char& c : own)
    if (c == ';') c = ':';
  StringToList(own, dirs, ':');
  StringToList(GetEnvVariable("PATH"), dirs, ':');
  for (const auto& d : dirs) {
    // Entries that are not absolute, such as '.' in PATH, are skipped: they would depend on the
    // current folder.
    if (d.empty() || d[0] != '/') continue;
    const std::string full = GetAbsolutePath(d, name);
    if (usable(full)) return full;
  }
  return std::string();
}

void CProject::DeleteByMasks(const CTextList& masks) {
  for (const auto& item : masks) {
    const std::string mask = RemoveQuotesIfNeed(Expand(item));
    if (mask.empty()) {
      continue;
    }
    BeginRelativeOperation(FApp.StartPath);
    DeleteFiles(mask);
    EndRelativeOperation();
  }
}

bool CProject::ExecuteTranslator(const CTranslatorInfo& translator) {
  // Expand below sets these fields as side effects, so they are cleared first; a copy or filter
  // asked for by the previous tool would otherwise apply to this one.
  FCopyMode = false;
  FExpandError = false;
  FFilterCmd.clear();
  FLastRun = CRunResult();
  FLastProgram.clear();
  const std::string line = Expand(translator.Translator);
  if (FExpandError) return false;
  if (FCopyMode) {
    FLastRun.Started = true;
    FLastRun.ExitCode = 0;
    // Source and target alike need no copying, and copy_file reports copying a file onto itself as
    // an error.
    if (CStrings::SameIC(FCurSource, FCurTarget)) return true;
    std::error_code ec;
    std::filesystem::copy_file(Abs(FCurSource), Abs(FCurTarget), std::filesystem::copy_options::overwrite_existing, ec);
    if (ec && FMessages) {
      FMessages->DoAdd(ProcessorName(), mtError,
                       FormatText(Texts().ProjectMessage(CProjectTexts::pmCantCopy), {FCurSource, FCurTarget}));
      FMessages->Apply();
      FMessages->ShowWindow();
    }
    return !ec;
  }
  CTextList args = SplitCommandLine(line);
  const std::string written = args.empty() ? std::string() : args[0];
  const std::string program = FindProgram(written, Expand(translator.Path));
  auto notFound = [&](const std::string& name) {
    AddLine(CProjectTexts::pmNotFound, {}, name);
    if (FMessages) FMessages->ShowWindow();
    return false;
  };
  if (program.empty()) return notFound(written);
  args[0] = program;
  FLastProgram = GetFileName(program);
  std::string folder;
  switch (translator.ExecuteDir) {
    case CCurrentDir::cdTranslator: folder = GetFilePath(program); break;
    case CCurrentDir::cdProject: folder = FApp.StartPath; break;
    case CCurrentDir::cdSource: folder = GetFilePath(Abs(FCurSource)); break;
    default: break;
  }
  std::string filter;
  CTextList filterArgs;
  if (!FFilterCmd.empty()) {
    filterArgs = SplitCommandLine(FFilterCmd);
    const std::string fwritten = filterArgs.empty() ? std::string() : filterArgs[0];
    filter = FindProgram(fwritten);
    if (filter.empty()) return notFound(fwritten);
    filterArgs[0] = filter;
    // The list is made only when a filter was found, and ProcessMessages goes by it: if present
    // the filter's lines are read, if not the err file.
    FFilterOutput = std::make_unique<CTextList>();
  }
  // Deleting waits until tool and filter are found, so a missing program costs no files. Old
  // outputs named here, an err file for one, are then gone before the run and can't be taken for
  // its results.
  DeleteByMasks(translator.BeforeDelFiles);
  const std::string path = Expand(translator.Path);
  FLastRun = ExecuteProgram(Control(), program, args, folder, path, filter, filterArgs, FFilterOutput.get());
  DeleteByMasks(translator.AfterDelFiles);
  if (!FLastRun.Started) return notFound(written);
  return true;
}

bool CProject::CheckRun(const std::string& program, bool errorReported) {
  if (FLastRun.Succeeded()) return true;
  // The tool's own error message suffices; one about the exit code is added only if none was
  // shown. The result is false either way.
  if (!errorReported && FMessages) {
    int entry = CProjectTexts::pmExitCode;
    std::string detail = std::to_string(FLastRun.ExitCode);
    if (FLastRun.TimedOut)
      entry = CProjectTexts::pmTimedOut;
    else if (FLastRun.Stopped)
      entry = CProjectTexts::pmStopped;
    else if (FLastRun.Signal) {
      entry = CProjectTexts::pmSignal;
      detail = std::to_string(FLastRun.Signal);
    }
    FMessages->DoAdd(ProcessorName(), mtError, FormatText(Texts().ProjectMessage(entry), {program, detail}));
    FMessages->Apply();
    FMessages->ShowWindow();
  }
  return false;
}

bool CProject::Translate(CSourceInfo& source) {
  if (!BeginMakeIfNeed()) return false;
  source.CheckTime = false;
  if (!source.Translator) {
    if (FMessages) {
      FMessages->DoAdd(mtWarning,
                       FormatText(Texts().ProjectMessage(CProjectTexts::pmNoTranslator), {source.SourceName}));
      FMessages->Apply();
    }
    source.NeedTranslate = true;
    return false;
  }
  AddLine(CProjectTexts::pmTranslate, source.SourceName, source.SourceName);
  FCurSource = source.SourceName;
  FCurTarget = source.ObjectName;
  if (!ExecuteTranslator(*source.Translator)) {
    source.NeedTranslate = true;
    return false;
  }
  const bool error = ProcessMessages(source.SourceName);
  // A tool can report errors and still exit with 0, or fail without a word; the source counts as
  // translated only when neither happened.
  const bool ok = CheckRun(FLastProgram, error) && !error;
  source.NeedTranslate = !ok;
  return ok;
}

// Runs in three steps: translate the sources that need it, decide whether the output is out of
// date, link. mmBuild marks each source for translating, while the other modes go by flags and
// file times. A project without sources gives true with a warning, one without a linker false.
bool CProject::Make(CMakeMode mode) {
  // Translators read the files from disk: what the views hold goes there first.
  SaveAll();
  // Without a platform and translators of its own the project has no tools: the user is
  // told where to choose them rather than that sources or a linker are missing.
  const bool noTools = HasNoTools();
  const std::string noPlatform =
      noTools ? FormatText(Texts().ProjectMessage(CProjectTexts::pmNoPlatform), {ProcessorName()}) : std::string();
  if (FSources.empty()) {
    if (FMessages) {
      FMessages->Clear();
      FMessages->DoAdd(ProcessorName(), FName, mtWarning,
                       noTools ? noPlatform : Texts().ProjectMessage(CProjectTexts::pmNoSources));
      FMessages->SelectLast();
    }
    if (FHost) FHost->LoadIncludes(FName);
    return true;
  }
  if (!FLinker || Trim(FLinker->Translator).empty()) {
    if (FMessages) {
      FMessages->Clear();
      FMessages->DoAdd(ProcessorName(), FName, mtError,
                       noTools ? noPlatform : Texts().ProjectMessage(CProjectTexts::pmNoLinker));
      FMessages->SelectLast();
    }
    return false;
  }
  FMakeStarted = false;
  FMakeMode = mode;
  bool ok = true;
  for (auto& s : FSources) {
    if (mode == mmBuild) s->NeedTranslate = true;
    // Times are read only while CheckTime is set. An object of 10:00 with a source of 10:05 is
    // translated; an object as new as its source or newer clears CheckTime, so later makes skip
    // the disk until Activated sets it again.
    if (!s->NeedTranslate && s->CheckTime) {
      timespec obj{}, src{};
      // clang-format off
      if (!GetWriteTime(Abs(s->ObjectName), obj)) s->NeedTranslate = true;
      else if (GetWriteTime(Abs(s->SourceName), src) && Older(obj, src)) s->NeedTranslate = true;
      else s->CheckTime = false;
      // clang-format on
    }
    if (s->NeedTranslate && !Translate(*s)) {
      ok = false;
      break;
    }
  }
  if (!ok) {
    // After a failure the output no longer fits the sources, so it is removed, unless the host has
    // a program loaded. The error code is ignored, since the file may not exist.
    if (!FHost || !FHost->IsProgramLoaded()) {
      std::error_code ec;
      if (!FName.empty()) std::filesystem::remove(Abs(FName), ec);
    }
    FMakeStarted = false;
    return false;
  }
  // Is the output up to date?
  bool upToDate;
  timespec out{};
  if (FMakeStarted) {
    upToDate = IsFileExists(Abs(FName));
  } else if (GetWriteTime(Abs(FName), out)) {
    upToDate = true;
    for (const auto& s : FSources) {
      timespec obj{};
      if (GetWriteTime(Abs(s->ObjectName), obj) && Older(out, obj)) upToDate = false;
    }
  } else {
    upToDate = false;
  }
  // An output current by its time, but not in a form the host accepts or with no host to judge it,
  // is made anew from the start. This happens once: mmBuild translates every source, which sets
  // FMakeStarted, or fails and returns.
  if (!FMakeStarted && upToDate && FTargetKind != tkHex && !(FHost && FHost->IsCorrectFormat(FName))) {
    FMakeStarted = false;
    return Make(mmBuild);
  }
  bool link = FMakeStarted || !upToDate || NeedLink;
  if (!link && mode != mmCheck && FHost) link = !CStrings::SameIC(FHost->GetRoot(FName), FName);
  if (link) {
    ok = BeginMakeIfNeed();
    if (ok) {
      // Every object has to fit a mask of the linker before it starts; a translator whose
      // OutputExt the linker doesn't take is reported here by the object's name and not by a
      // linker error.
      for (const auto& s : FSources)
        if (FLinker->MatchMask(s->ObjectName) < 0) {
          AddLine(CProjectTexts::pmNoLinkerMask, s->ObjectName, s->ObjectName);
          ok = false;
          break;
        }
    }
    if (ok) {
      AddLine(CProjectTexts::pmLink, FName, FName);
      // For the linker the source commands mean the first object; the list commands such as
      // ObjectFiles give all of them.
      FCurSource = FSources.front()->ObjectName;
      FCurTarget = FName;
      ok = ExecuteTranslator(*FLinker);
      if (ok) {
        const bool error = ProcessMessages(FName);
        ok = CheckRun(FLastProgram, error) && !error;
      }
      // AfterBuild runs only on a good link. LoadIncludes has the last word on the result, so its
      // failure also keeps NeedLink set.
      if (ok && RunAfterBuild) ExecuteCmds(AfterBuild);
      if (ok && FHost) ok = FHost->LoadIncludes(FName);
    }
    // A link that failed part way (its images not written, say) may still leave an output
    // newer than every object: only the flag makes the next make link again.
    NeedLink = !ok;
  }
  FMakeStarted = false;
  return ok;
}

// ---------------------------------------------------------------- messages

bool CProject::DoAddMessage(const std::string& file, int32_t line, int32_t column, int kind, const std::string& text) {
  // A kind the tools don't write counts as an error: a damaged report must not pass.
  const uint8_t tmpl = kind == 0 ? mtMessage : kind == 2 ? mtWarning : mtError;
  // The return value is false for an error, with or without a message manager, so callers can
  // count errors even when nothing is shown.
  if (!FMessages) return tmpl != mtError;
  const uint32_t l = line > 0 ? uint32_t(line) : 0;
  if (l != 0)
    FMessages->DoAdd(l, column, ProcessorName(), file, tmpl, text);
  else if (file.empty()) {
    if (tmpl == mtMessage)
      FMessages->DoAdd(text);
    else
      FMessages->DoAdd(tmpl, text);
  } else
    FMessages->DoAdd(ProcessorName(), file, tmpl, text);
  return tmpl != mtError;
}

bool CProject::ProcessMessages(const std::string& file) {
  return FFilterOutput ? ProcessInternalMessages(file) : ProcessExternalMessages(file);
}

bool CProject::ProcessExternalMessages(const std::string& file) {
  const std::string errName = Abs(ChangeExt(file, "err"));
  if (!IsFileExists(errName)) return false;
  bool error = false;
  std::string bytes;
  bool truncated = false;
  if (ReadRegularFile(errName, bytes)) {
    for (const auto& r : toolmsg::ParseRecords(bytes, &truncated))
      if (!DoAddMessage(file, r.line, r.column, r.kind, r.text)) error = true;
  } else {
    truncated = true;
  }
  if (truncated && FMessages) {
    FMessages->DoAdd(mtError, FormatText(Texts().ProjectMessage(CProjectTexts::pmCantReadMessages), {errName}));
    error = true;
  }
  if (FMessages) {
    FMessages->Apply();
    if (error) FMessages->ShowWindow();
  }
  return error;
}

bool CProject::ProcessInternalMessages(const std::string&) {
  bool error = false, any = false;
  if (FFilterOutput) {
    for (const std::string& s : *FFilterOutput) {
      size_t pos = 0;
      long line, column, kind;
      // A line that does not follow the form is skipped without a message. Traced with 12 5 1
      // "a.asm" Bad: the numbers end at pos 6, the quotes stand at 7 and 13, and the text starts
      // at 15; kind 1 makes it an error.
      if (!ParseInt(s, pos, line) || !ParseInt(s, pos, column) || !ParseInt(s, pos, kind)) continue;
      if (pos + 1 >= s.size() || s[pos + 1] != '"') continue;
      const size_t open = pos + 1;
      const size_t close = s.find('"', open + 1);
      if (close == std::string::npos) continue;
      const std::string file = s.substr(open + 1, close - open - 1);
      // A line may end right after the closing quote; substr would then be asked for a start past
      // the end and throw, so the text is empty.
      const std::string text = close + 2 <= s.size() ? s.substr(close + 2) : std::string();
      any = true;
      if (!DoAddMessage(file, int32_t(line), int32_t(column), int(kind), text)) error = true;
    }
  }
  if (any && FMessages) {
    FMessages->Apply();
    if (error) FMessages->ShowWindow();
  }
  // The list is used up: without the reset the next tool that runs without a filter would have
  // these messages read again instead of its err file.
  FFilterOutput.reset();
  return error;
}

// ---------------------------------------------------------------- HEX export

bool CProject::ExportHEX() {
  if (!FManager || !FManager->GetShell()) return false;
  CTextList ranges = CodeRanges.ToVector();
  bool exportNow = false;
  std::string file = HexFile;
  if (!FManager->GetShell()->ExportHEXExecute(file, ranges, exportNow)) return false;
  // The choices are kept even if nothing is exported now. False therefore covers a cancelled
  // dialog, saved settings and a failed write alike.
  HexFile = file;
  CStringList r;
  r.AddStrings(ranges);
  CodeRanges.Assign(r);
  if (!exportNow) return false;
  return WriteHEX();
}

bool CProject::WriteHEX() {
  IProjectsShell* shell = FManager ? FManager->GetShell() : nullptr;
  CCodeMemory memory;
  if (!FHost || !FHost->GetCodeMemory(memory) || !memory.Data) return false;
  if (shell) shell->SetStatus(Texts().Status(CProjectTexts::snExporting));
  // Rounded up to whole bytes: 14 bits give (14 + 7) / 8 = 2, and 8 bits give 1.
  const uint32_t bytesPerWord = uint32_t(memory.WordBits + 7) / 8;
  CIntelHexWriter hex;
  bool ok = hex.Create(Abs(HexFile));
  for (int i = 0; ok && i < CodeRanges.Count(); ++i) {
    std::string endText;
    const std::string startText = StringToRange(CodeRanges[i], endText, " : ");
    const int64_t start = StrToInt64(Trim(startText)), end = StrToInt64(Trim(endText));
    // Only words inside the code memory are read; a range outside it or reversed writes nothing.
    const int64_t first = std::max<int64_t>(start, memory.FirstAddress);
    // Both ends are inclusive. With FirstAddress 256 and WordCount 1024 the last word is 1279; a
    // range from 0 to 300 is cut to 256 to 300, which is 45 words from offset 0.
    const int64_t last = std::min<int64_t>(end, int64_t(memory.FirstAddress) + memory.WordCount - 1);
    if (last < first) continue;
    const uint64_t offset = uint64_t(first - memory.FirstAddress) * bytesPerWord;
    hex.Write(uint32_t(first), memory.Data + offset, bytesPerWord, uint32_t(last - first + 1));
  }
  // Close is called first so that && cannot skip it; a failed Create still gives false.
  ok = hex.Close() && ok;
  if (shell) shell->SetPredStatus();
  return ok;
}
