/*
 * Reads and writes the configuration by line position, so the keys are not checked when a file is
 * read.
 */
#include "shell/config.h"

#include "core/stringlist.h"
#include "platform/runfiles.h"

using core::CStringList;

std::string ConfigValue(const std::string& line) {
  size_t p = line.find(" = ");
  if (p == std::string::npos) p = line.find(" - ");
  // Both separators are three characters long, so p + 3 is where the value begins: "Language =
  // English" has p = 8 and gives "English".
  return p == std::string::npos ? std::string() : line.substr(p + 3);
}

bool CConfigFile::Read(const std::string& file) {
  LastDesktop.clear();
  Language.clear();
  std::string data;
  if (!ReadRegularFile(file, data)) return false;
  CStringList lines;
  lines.SetText(data);
  if (lines.Count() < 2) return false;
  LastDesktop = ConfigValue(lines[0]);
  Language = ConfigValue(lines[1]);
  // The editor takes its three lines only from a complete file.
  if (lines.Count() >= 5)
    for (int i = 0; i < 3; ++i) EditorLines[i] = lines[2 + i];
  return true;
}

void CConfigFile::Write(const std::string& file, const std::string& desktop, const std::string& language) const {
  std::string text = "Desktop = " + desktop + "\r\nLanguage = " + language + "\r\n";
  // The editor's lines already carry their keys, so they go out whole.
  for (const std::string& line : EditorLines) text += line + "\r\n";
  WriteReplacingFile(file, text);
}
