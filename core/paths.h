// Paths and file names: names relative to the program folder or to the start folder,
// the current folder of relative operations, splitting and changing names, listing,
// copying and deleting files by mask, the open/save dialog logic with relative names,
// and the command line as sections.
//
// Paths use "/" as the separator; stored paths holding "\" are translated on the way
// in (GetAbsolutePath, GetRelativePath, CorrectFilePath). Names are compared exactly,
// as the file system does.
//
// The current folder here is the program's own: relative operations switch it and
// every function of this unit resolves relative names against it, but the process's
// working directory is never changed, so a simulation thread running at the same
// time is not affected. Code that opens a relative name resolves it with
// ExpandFileName first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/appcontext.h"

namespace core {

enum class CBaseDir : uint8_t { bdNone = 0, bdExePath = 1, bdStartPath = 2 };

// Sets ExePath of AppContext() from the running program and its StartPath (and the
// current folder) from the process's working directory. Called once at start-up.
void InitStartPaths();

std::string GetBasePath(CBaseDir base);

std::string GetRelativePath(std::string_view base, std::string_view path);
std::string GetRelativePath(CBaseDir base, std::string_view path);
std::string GetAbsolutePath(std::string_view base, std::string_view path);
std::string GetAbsolutePath(CBaseDir base, std::string_view path);
// Full path under which the search finds the name: a name with a folder part is taken
// against the current folder; a bare name is looked for in the program folder, the
// current folder, then the folders of PATH. Empty when not found.
std::string GetAbsolutePath(std::string_view name);

// The current folder of relative operations (absolute, without a trailing separator
// except for the root).
std::string GetCurrentDir();
// A relative name made absolute against the current folder; absolute names unchanged.
std::string ExpandFileName(std::string_view name);

// Pushes the current folder and makes folder current (true when it is an existing,
// searchable folder). The push happens in every case; each call is matched by
// exactly one EndRelativeOperation.
bool BeginRelativeOperation(std::string_view folder);
bool BeginRelativeOperation(CBaseDir base);  // bdNone: pushes only, result false
void EndRelativeOperation();

// Changes the start folder and calls the handlers, newest first, when it differs.
void SetStartPath(std::string_view folder);
using CStartPathHandler = std::function<void()>;
void RegisterStartPathHandler(const void* key, CStartPathHandler handler);
void UnRegisterStartPathHandler(const void* key);
// A name relative to the previous start folder re-based onto the current one.
std::string ChangeStartPathBase(std::string_view path);

// Splitting and changing names. The extension is the text after the last "." of the
// whole text, also when that "." stands in a folder name.
std::string GetFilePath(std::string_view path);
std::string GetFilePathName(std::string& path);
std::string GetFileName(std::string_view path);
std::string GetFileName(std::string_view path, int& depth);
std::string GetExt(std::string_view name);
std::string ChangeExt(std::string_view name, std::string_view ext);
std::string GetName(std::string_view name, bool keepFolder = false);
std::string GetBackupName(std::string_view name);
std::string GetPathLevelUp(std::string_view path);
std::string CorrectFilePath(std::string_view path);
std::string GetValidPath(std::string_view path, char replacement);
std::string GetValidName(std::string_view name, char replacement);
std::string GetFileNameParams(std::string_view command, std::string& params);
bool IsMatchWildCard(std::string_view mask, std::string_view name);

// File attributes as the file lists report them.
enum : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faDirectory = 0x10,
  faArchive = 0x20,
  faNormal = 0x80,
  faAnyFile = 0xFF,
};

bool IsPathExists(std::string_view path);
bool IsFileExists(std::string_view path);
// True only when nothing is there under the name (nor under a folder of its path). A name
// that is there but cannot be followed (a loop of links, a folder without access) is not
// missing: it is unreadable.
bool IsNameMissing(std::string_view path);
// True for a program in the MS-DOS executable format (its first two bytes are "MZ").
bool IsDOSExecutable(std::string_view path);
// Last write, last access and creation time as date-time values (days since
// 1899-12-30, local time, two-second resolution); each pointer may be null.
bool GetFileTimeByName(std::string_view name, double* lastWrite, double* lastAccess, double* creation);
std::string GetEnvVariable(std::string_view name);
// There are no short names here: the path itself when it exists, else empty.
std::string GetShortPathNameA(std::string_view path);
bool MoveFileA(std::string_view from, std::string_view to, bool replace);
// A new, unique, empty file in the current folder; its full name, empty on failure.
std::string CreateTempFile(std::string_view prefix);
// A new, unique folder in the current folder; its full name, empty on failure.
std::string CreateTempDir(std::string_view prefix);
using CTextList = std::vector<std::string>;
// Fills list (cleared first) with the names of the entries matching mask, sorted.
CTextList& MakeFileList(CTextList& list, std::string_view mask, bool withExtensions, bool flag,
                        uint32_t wanted = faAnyFile, uint32_t excluded = 0, bool keepDots = false);
void DeleteFiles(std::string_view mask, bool flag = false);
void CopyFiles(std::string_view mask, std::string_view target, bool flag = false);
// Opens a document, program or address with the desktop's opener.
bool ShowDocument(std::string_view document);
// Gives a component a free default name (class name without its first character and
// a number) when name is empty or equal to that base. siblings are the names of every
// component of the owner, the component itself included. True when name changed.
bool SetUniqueNameIfNeed(std::string& name, std::string_view className, const CTextList& siblings);

// What the open/save logic needs of a file dialog; the window layer supplies Execute.
class CFileDialogModel {
 public:
  std::string Filter;   // "description|patterns|description|patterns"
  int FilterIndex = 1;  // 1-based
  std::string InitialDir;
  std::string FileName;
  CTextList Files;  // the chosen files after Execute
  virtual bool Execute() = 0;

 protected:
  ~CFileDialogModel() = default;
};

bool OpenSaveFile(CFileDialogModel& dialog, std::string_view base, std::string_view file);
bool OpenSaveFile(CFileDialogModel& dialog, std::string_view base);
bool OpenSaveFile(CFileDialogModel& dialog, CBaseDir base);
std::string CorrectFileName(const CFileDialogModel& dialog, std::string_view name);
void CorrectFileNames(CFileDialogModel& dialog, std::string_view base);

// The command line as sections: "no name" with the arguments before the first command,
// then one section per "--command" (dashes inside become blanks) with its values.
struct CCmdSection {
  std::string Name;
  CTextList Lines;
};
std::vector<CCmdSection> ParseCmdLine(std::string_view text);
// The same from the argument vector the program receives (argv[0] is skipped).
std::vector<CCmdSection> ParseCmdLine(int argc, const char* const* argv);
// Appends the sections to an ini-style list through its AddSection(name, lines, first, last).
template <class IniList>
IniList& ParseCmdLine(std::string_view text, IniList& list) {
  for (const CCmdSection& s : ParseCmdLine(text)) list.AddSection(s.Name, s.Lines, 0, int(s.Lines.size()) - 1);
  return list;
}

}  // namespace core
