// The state that the whole program shares: the program and start folders, the language
// engine, the library last selected and the device host's texts in the user's language. It lives in one object instead
// of loose globals, so that what a unit depends on shows in one place and a test can set it up and reset it as a whole.
// The owners hand it on: the start-up gives it to the main window's engine, which gives it to the devices manager, the
// debugger, the projects manager and the outside-library host, and they give it to what they create (processor
// companions, projects, device views through their device's manager, the dialogs through their execute functions).
// So a test can build a second context beside the first.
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

// The module's one context. It is reached only where nothing can hand it down:
// - a module's start-up and shutdown, which make it ready and hand it on: the program's
//   main and ProgramContexts(), the control library's FlatStartup (the language engine, the
//   parameter-list editor it installs as the list's hook), and the tools' and the
//   build helpers' main functions;
// - plug-in boundaries: a device library (devices/standard) and the Seqtor plug-in are given
//   the start folder and the language through entry points that carry no context, so their
//   units read their own module's context;
// - the widgets' language registration, through core::ModuleLanguage(): widgets register
//   from constructors, destructors and the Language property that the component reader sets
//   by name, and the component factory and the form cache hand them nothing but an owner;
// - the core's process-wide services: the current folder in core/paths (the start folder
//   moves with it; base-folder kinds stored in lists and files resolve against it) and the
//   loaded-library registry in core/dllsupport, both as wide as the process.
CAppContext& AppContext();

}  // namespace core
