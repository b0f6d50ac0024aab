// The command line of the environment: arguments become sections named by commands, and
// the commands run in the order given against the main window (ICommandHost), so that the
// interpreter is driven headless in the tests.
//
//   Tarlin [desktop] [--command value...]...
// An argument longer than two characters that begins with "--" starts a command; its name
// is the rest with every further dash read as a blank (--set-variables is "set variables").
// Every other argument is a value of the command before it; the arguments before the first
// command form the section "no name".
#pragma once

#include <string>
#include <vector>

struct CCommandSection {
  std::string Name;
  std::vector<std::string> Values;
};

// The sections of an argument vector; "no name" is always the first.
std::vector<CCommandSection> ParseCommandLine(const std::vector<std::string>& args);
// A command line text split at blanks outside double quotes, the quotes removed
// (entries of a packet list are such texts).
std::vector<std::string> SplitCommandText(const std::string& text);

// What the commands do to the main window.
class ICommandHost {
 public:
  virtual void SetShowExceptions() = 0;
  virtual void SetShowCatch() = 0;
  virtual void StartJobMode() = 0;
  virtual void EndJobMode() = 0;
  virtual void SetStudentMode() = 0;
  virtual void SetDesktopFileName(const std::string& name) = 0;
  virtual std::string GetDesktopFileName() = 0;
  virtual std::string GetLastDesktop() = 0;
  virtual bool IsDesktopLoaded() = 0;
  // Opens DesktopFileName (made absolute); false when a desktop was loaded already or no
  // language file is loaded afterwards.
  virtual bool OpenStartDesktop(bool makeAbsolute) = 0;
  virtual void WriteDesktop() = 0;
  virtual bool Make() = 0;
  virtual bool Build() = 0;
  virtual void SetVariables(const std::vector<std::string>& lines) = 0;
  virtual void SetPlatformsDir(const std::string& folder) = 0;
  virtual void SetDevicesRoot(const std::string& folder) = 0;
  virtual void SetDisAssemblersRoot(const std::string& folder) = 0;
  virtual void SetProcessor(const std::string& name) = 0;
  virtual void SetPlatform(const std::string& name) = 0;
  virtual void SetLanguage(const std::string& name) = 0;
  virtual void SetProject(const std::string& file) = 0;
  virtual void SetProjectName(const std::string& name) = 0;
  virtual void SaveProjectList(const std::string& file) = 0;
  virtual void LoadProjectList(const std::string& file) = 0;
  virtual void GetTests(const std::string& file) = 0;
  virtual void SetTests(const std::string& file) = 0;
  virtual void GetPacket(const std::string& file) = 0;
  virtual void SetPacket(const std::string& file) = 0;
  // The tester's run of its description in command-line mode, from the folder given.
  virtual void Testing(const std::string& folder) = 0;
  virtual void BeginVerify(int lines) = 0;
  virtual void DoVerify() = 0;
  virtual void EndVerify() = 0;
  virtual void ClearOnExit() = 0;
  virtual void ShowSplash() = 0;
  virtual void RefreshSplash() = 0;
  // The select-desktop dialog; true with the chosen name in file.
  virtual bool ChooseDesktop(std::string& file) = 0;
  // A command given without the value it needs.
  virtual void ReportMissingValue(const std::string& command) = 0;
  // A job's make or build failed: the program ends with a failure status.
  virtual void SetFailed() = 0;
  virtual std::string CurrentFolder() = 0;
  virtual bool ReadLines(const std::string& file, std::vector<std::string>& lines) = 0;
  // An entry of a packet list could not be carried out (no desktop opened, the line ended
  // the program): called once the packet has ended, so its report is written first.
  virtual void PacketEntryFailed(const std::string& list, const std::string& entry) = 0;
  // True after a fatal failure of the start-up (a desktop opened without a language): the
  // program ends at once, whatever commands are left.
  virtual bool StartAborted() { return false; }

 protected:
  ~ICommandHost() = default;
};

// Runs the commands; true when the program goes on to its message loop.
bool ExecuteCommandLine(ICommandHost& host, const std::vector<std::string>& args);
