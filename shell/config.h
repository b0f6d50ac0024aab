// The configuration file "Tarlin.cfg" next to the program: five lines read by position,
// "key = value" each: the last desktop, the language, and three lines of the source
// editor (key bindings, search and replace histories).
#pragma once

#include <string>
#include <vector>

struct CConfigFile {
  std::string LastDesktop;
  std::string Language;
  // Lines 2 to 4 as the source editor keeps them; the defaults until it gives its own.
  std::vector<std::string> EditorLines{"Keys = ", "Search = ", "Replace = "};

  // False (and nothing taken but the editor's defaults) when the file is missing,
  // unreadable or shorter than two lines; the caller then falls back to "English".
  bool Read(const std::string& file);
  // Writes the five lines with CR LF through a temporary file; failures are ignored.
  void Write(const std::string& file, const std::string& desktop, const std::string& language) const;
};

// The value of a "key = value" line: the text after the first " = ", else after the first
// " - "; a line with neither gives an empty value.
std::string ConfigValue(const std::string& line);
