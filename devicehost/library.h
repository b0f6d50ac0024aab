// A plug-in library loaded by its absolute path. Loading never changes the process's
// current folder: the library finds its own dependencies beside itself through its
// $ORIGIN run path. A failure keeps the path and the loader's message.
#pragma once

#include <string>

#include "platform/modules.h"

class CPluginLibrary {
 public:
  explicit CPluginLibrary(const std::string& path);
  ~CPluginLibrary();
  CPluginLibrary(const CPluginLibrary&) = delete;
  CPluginLibrary& operator=(const CPluginLibrary&) = delete;

  bool IsLoaded() const { return FLibrary.IsOpen(); }
  void* GetProc(const char* name) const;
  const std::string& GetPath() const { return FPath; }
  // "Can't load <path>: <loader message>" after a failed load; empty otherwise.
  const std::string& GetError() const { return FError; }

  // Number of libraries this process opened through this class so far (for the tests'
  // and the log's accounting of probes).
  static int LoadCount();

 private:
  CSharedLibrary FLibrary;
  std::string FPath;
  std::string FError;
};
