// What the projects need of their neighbours: the processor host with its tracer and debug
// loader, the devices manager, and the shell with its boxes, dialogs and status line. The
// real ones implement these interfaces; the tests use doubles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/stringsupport.h"

// The code memory of the loaded processor, as the HEX export reads it.
struct CCodeMemory {
  const uint8_t* Data = nullptr;
  uint32_t FirstAddress = 0;  // word address of Data[0]
  uint32_t WordCount = 0;
  int WordBits = 8;
};

// One file of the dependence information of a loaded program, with the files it includes.
struct CDependenceInfo {
  std::string File;
  std::vector<CDependenceInfo> Children;
};

// The processor host of one project, with its tracer, debug loader and devices manager.
class IProjectHost {
 public:
  virtual std::string GetProcessorName() = 0;
  virtual std::string GetProcessorType() = 0;
  // The tracer's flag: a program is loaded into the processor.
  virtual bool IsProgramLoaded() = 0;
  // The tracer flags "SkipStartUp", "TraceIntoLib" and "LineInfo".
  virtual void SetTracerFlag(const std::string& name, bool value) = 0;
  // The debug loader: Intel HEX always, ESI when it loads, nothing else.
  virtual bool IsCorrectFormat(const std::string& file) = 0;
  // The file itself for Intel HEX, the root name recorded in a loadable ESI file, else empty.
  virtual std::string GetRoot(const std::string& file) = 0;
  virtual bool LoadIncludes(const std::string& file) = 0;
  virtual void FreeIncludes() = 0;
  virtual bool GetCodeMemory(CCodeMemory& memory) = 0;
  // The files that include the file (false when the debug information knows none).
  virtual bool GetIncludeInfo(const std::string& file, core::CTextList& includers) = 0;
  // The debug information refers to the file.
  virtual bool IsRefered(const std::string& file) = 0;
  // Appends the source files that the debug information names.
  virtual void MakeSourceList(core::CTextList& list) = 0;
  // The dependence information of the loaded program (empty when there is none).
  virtual void GetDependence(std::vector<CDependenceInfo>& records) = 0;
  // The devices manager.
  virtual std::string GetPlatformPath(const std::string& type, const std::string& platform) = 0;
  virtual void GetPlatforms(core::CTextList& list, const std::string& type) = 0;
  virtual void AddDevices(const std::string& file, const std::string& nick) = 0;
  // The desktop file's name (for a project's default name).
  virtual std::string GetDesktopFileName() = 0;

 protected:
  ~IProjectHost() = default;
};

// What the project options dialog edits; the in/out fields come back changed on OK.
struct CProjectOptionsData {
  std::string OutputName;
  bool ReadOnly = false;
  bool Backup = false;
  bool RunBeforeBuild = false;
  core::CTextList BeforeBuild;
  bool RunAfterBuild = false;
  core::CTextList AfterBuild;
  core::CTextList PickerDescriptions, PickerNames;  // the command language's names for the picker
  std::string IncludeDir;                     // the platform folder of included descriptions
  core::CTextList Translators;                // the translator list's lines
};

// The shell: the debugger's status and reset, the boxes and the dialogs of the projects.
class IProjectsShell {
 public:
  // True when the processors are ready (otherwise the debugger shows why).
  virtual bool CheckProcessors() = 0;
  virtual void ResetDebugger() = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetPredStatus() = 0;
  virtual void SetReadyStatus() = 0;
  // Yes/No question; true on Yes. In job mode it is answered by its default and logged.
  virtual bool Confirmation(const std::string& text) = 0;
  virtual void ProcessMessages() = 0;
  // String-selection dialog; index in/out; true on OK.
  virtual bool SelectString(const std::string& caption, const core::CTextList& items, int& index) = 0;
  // The HEX export dialog; true on OK, exportNow set by the button that saves.
  virtual bool ExportHEXExecute(std::string& file, core::CTextList& ranges, bool& exportNow) = 0;
  // The project options dialog; true on OK. A shell without one answers Cancel.
  virtual bool ProjectOptionsExecute(CProjectOptionsData& data) {
    (void)data;
    return false;
  }
  // The debugger's request for its separate disassembly window (shown or hidden).
  virtual void ShowDisAsm(bool show) { (void)show; }
  // A box with a text, a caption and an OK button (in job mode only logged).
  virtual void Information(const std::string& text, const std::string& caption) {
    (void)text;
    (void)caption;
  }

 protected:
  ~IProjectsShell() = default;
};
