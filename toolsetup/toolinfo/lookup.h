// Where a translator's program is installed on this machine. The user's own setting wins
// (a line "identifier = folder" in the translators settings file); otherwise the program is
// looked for in the folders of PATH and then in the usual install folders.
#pragma once

#include <string>
#include <vector>

namespace toolinfo {

// The settings file: $XDG_CONFIG_HOME/tarlin/translators.ini, or ~/.config/tarlin/... .
std::string SettingsFile();

// The folder the settings file gives for the identifier, empty when none. Only the first
// MaxSettingBytes bytes of a line count; a value is cut at the first zero byte.
constexpr std::size_t MaxSettingBytes = 4096;
std::string SettingFolder(const std::string& settingsFile, const std::string& identifier);

// The first of the folders that holds an executable file of that name; empty when none.
std::string FindInFolders(const std::vector<std::string>& folders, const std::string& executable);

// The folders searched after the settings: PATH's absolute entries, then the usual ones
// (~/.local/bin, /usr/local/bin, /usr/bin, /opt/<extra>/bin for each extra name).
std::vector<std::string> SearchFolders(const std::vector<std::string>& extraOptNames);

// Settings first, then the search; empty when the program is nowhere.
std::string FindBinFolder(const std::string& identifier, const std::string& executable,
                          const std::vector<std::string>& extraOptNames);

}  // namespace toolinfo
