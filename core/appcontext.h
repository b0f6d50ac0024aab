// The state that the whole program shares: the program and start folders, the language
// engine, the library last selected and the device host's texts in the user's language. It lives in one object instead
// of loose globals, so that what a unit depends on shows in one place and a test can set it up and reset it as a whole.
// Code that is handed the context uses it; code read from many places reaches the one object through AppContext().
//
// Each module that links the core library (the program and every device library) has
// its own context.
#pragma once

#include <string>

namespace core {

class CConfiguration;

struct CAppContext {
  // Folder of the program file, without a trailing separator. Set once at start-up.
  std::string ExePath;
  // The start folder: the current folder at start-up, later changed by SetStartPath.
  std::string StartPath;
  // The start folder before the last change by SetStartPath; empty until then.
  std::string PredStartPath;
  // The application-wide language engine (null before start-up and after shutdown).
  CConfiguration* GlobalLanguage = nullptr;
  // The library last selected by GetDynamicLib or SelectLib.
  void* CurrentLib = nullptr;
  // The device host's texts in the user's language; the program sets them whenever it
  // loads a language.
  struct CDeviceTexts {
    // The descriptions of the two parameters every device has.
    std::string FrequencyDescribe = "Processor frequency (mHz)";
    std::string UpdateAfterExecuteDescribe = "Update windows of device after command execute";
    // The warning for a name another device has, "%s" standing for the name.
    std::string NameExists = "A device named %s exists already";
  } DeviceTexts;
};

// The module's one context.
CAppContext& AppContext();

}  // namespace core
