// The process-wide cache of compiled highlighting scripts, one per script file, shared by
// every source view whose file uses it and freed when the last of them lets it go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/editor/highlight.h"

class CParserCache {
 public:
  // Reports a script file that could not be read or compiled (the view falls back to the
  // built-in script of its family).
  using CErrorHandler = std::function<void(const std::string& file, const std::string& text)>;

  static CParserCache& Instance();

  // The script of that name (a file, absolute against the program folder); name is changed
  // to the built-in script's name when the file is missing or fails. Release with the name
  // it returned.
  CHighlightScript* Acquire(std::string& name, CScriptFamily family);
  void Release(const std::string& name);

  int Count(const std::string& name) const;
  int Size() const;
  void SetErrorHandler(CErrorHandler handler) { FOnError = std::move(handler); }
  // Reads a script file kept in the application's stored form into the stream (left empty
  // for a plain text file, which is then read as it is).
  using CScriptLoader = std::function<void(const std::string& file, std::vector<uint8_t>& stream)>;
  void SetScriptLoader(CScriptLoader loader) { FLoader = std::move(loader); }

 private:
  struct CEntry {
    std::unique_ptr<CHighlightScript> Script;
    int Count = 0;
    std::string Name;
  };
  CEntry* Find(const std::string& name);
  CEntry* Front(std::unique_ptr<CHighlightScript> script, const std::string& name);

  std::vector<CEntry> FEntries;  // most recently used first
  CErrorHandler FOnError;
  CScriptLoader FLoader;
};
