// What run control, the tracer and the debug loader use of their neighbours besides the
// processor host: the messages list and the projects (making the programs before a run,
// the program file of each processor, opening sources). The environment adapts its
// messages manager and projects manager to these; the tests use doubles.
#pragma once

#include <cstdint>
#include <string>

namespace core {
class CStrings;
}  // namespace core
class CProcessor;
class IProjectHost;

// Kinds of a message line: none, error, warning.
enum : int { rmNone = 0, rmError = 8, rmWarning = 9 };

class IRunMessages {
 public:
  // A line without position (no refresh).
  virtual void AddPlain(const std::string& text) = 0;
  // A line of a processor and a file, with a kind (no refresh).
  virtual void AddFor(const std::string& processor, const std::string& file, int kind, const std::string& text) = 0;
  // A located line of a file (no refresh).
  virtual void AddAt(std::uint32_t line, std::int32_t column, const std::string& processor, const std::string& file,
                     int kind, const std::string& text) = 0;
  // Chooses the current line and refreshes the panes.
  virtual void Apply() = 0;
  virtual void Show(bool show) = 0;
  virtual void Clear() = 0;

 protected:
  ~IRunMessages() = default;
};

// The project of one processor.
class IRunProject {
 public:
  // The program file the project builds (the file to load), relative to the start folder.
  virtual std::string GetProgramFile() = 0;
  // The project file itself or one of its sources.
  virtual bool IsBelong(const std::string& file) = 0;
  virtual void OpenCurrent() = 0;
  // True when a view of the file exists and was made current.
  virtual bool OpenCurrentIfNeed(const std::string& file) = 0;
  virtual void ShowCurrent() = 0;
  virtual void ShowDisAsm(bool show) = 0;
  virtual void GoToFileLine(const std::string& file, int line) = 0;
  virtual void BuildDependenceTree() = 0;
  virtual void SetProps(const core::CStrings* lines, int& index) = 0;
  virtual void GetProps(core::CStrings& lines) = 0;
  // The project's sources, then the other files of the loaded program.
  virtual void MakeSourceList(core::CStrings& list) = 0;
  // The processor goes: the project frees itself.
  virtual void Destroy() = 0;
  // The project's own commands from the menus; false when cancelled or nothing was done.
  virtual bool SelectPlatform() = 0;
  virtual bool Options() = 0;
  virtual bool ExportHEX() = 0;
  virtual bool Empty() = 0;

 protected:
  ~IRunProject() = default;
};

// All projects.
class IRunProjects {
 public:
  // Makes what needs it before a run; false on failure (the errors are reported).
  virtual bool CheckProjects() = 0;
  // A new project for a processor host; host is the processor's face for the projects.
  virtual IRunProject* CreateProject(CProcessor& processor, IProjectHost* host) = 0;
  virtual void Activate(IRunProject* project) = 0;

 protected:
  ~IRunProjects() = default;
};
