// What Toolsetup does, without its windows: the translators the description libraries below
// the program describe, whether a translator's program is in a folder, the platforms that
// name a translator, and writing a platform's files from its template.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolsetup {

// One described translator.
struct CTranslatorInfo {
  std::string Name;
  std::string Identifier;
  std::string Executable;
  std::string BinFolder;  // empty when the description found none
  std::map<std::string, std::string> Values;
  bool Applied = false;  // set when its platforms were set up successfully
};

// The second part after the first, with a '/' between them unless the first is empty or
// ends with one.
std::string JoinPath(const std::string& first, const std::string& second);

// The names of the folder's entries (files and folders) matching the mask, in the order the
// file system lists them, without "." and ".."; the list is replaced. Returns their number.
int FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list);
// Appends the full paths of the matches in the folder, then those of each sub-folder in
// turn, depth first. A folder reached a second time (through a symbolic link) is not
// entered again, so link loops end.
int FindFilesRecursive(const std::string& folder, const std::string& mask, std::vector<std::string>& list);
// As FindFilesRecursive, also appending each match's path relative to the start.
int FindFilesTree(const std::string& folder, const std::string& relative, const std::string& mask,
                  std::vector<std::string>& full, std::vector<std::string>& relativeList);

// Replaces every occurrence of the pattern, searching from the end of the line towards its
// start; returns the number replaced.
int ReplaceAll(std::string& line, const std::string& pattern, const std::string& replacement);

// True when the translator's program is a file in the folder (its own binaries folder when
// the folder is empty).
bool IsDetected(const CTranslatorInfo& translator, const std::string& folder = std::string());

// Every translator described by a "toolinfo.so" below the folder, in search order. A
// library that cannot be loaded or lacks an export is skipped.
std::vector<std::unique_ptr<CTranslatorInfo>> LoadTranslators(const std::string& programFolder);

// Where the platforms are looked for: the parent of the program's folder, or the program's
// folder itself when the parent is the root or a system folder (whose whole tree is no
// place to look for platforms).
std::string SearchRoot(const std::string& programFolder);

// The platforms of one translator and their set-up.
class CPlatformSetup {
 public:
  // Called for each file that cannot be written, with its path.
  std::function<void(const std::string& file)> OnWriteError;

  // Fills Full and Relative with the "platform.id" files below root whose first word is
  // the identifier (exactly, case-sensitively).
  void FindPlatforms(const std::string& root, const std::string& identifier);
  // The lines shown for the platforms found: each relative folder without trailing
  // separators.
  std::vector<std::string> PlatformLines() const;
  // Writes every file of the platform's "template" folder into the platform's folder with
  // "%bin_path%" replaced by binFolder and "%bin_path_up%" by its parent ("binFolder/..").
  // False when a file could not be written (the others are written still).
  bool SetupPlatform(const std::string& platformId, const std::string& binFolder);

  std::vector<std::string> Full;
  std::vector<std::string> Relative;
};

// The first word of a "platform.id" file: the first run of characters without white space.
std::string FirstWord(const std::string& text);

}  // namespace toolsetup
