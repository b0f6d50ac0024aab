// The commands of the command line carried out on the main window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/tester/packet.h"
#include "shell/commandline.h"
#include "shell/mainform.h"

class CShellCommands final : public ICommandHost {
 public:
  explicit CShellCommands(TMainForm& form) : Form(form) {}

  void SetShowExceptions() override;
  void SetShowCatch() override;
  void StartJobMode() override;
  void EndJobMode() override;
  void SetStudentMode() override;
  void SetDesktopFileName(const std::string& name) override;
  std::string GetDesktopFileName() override;
  std::string GetLastDesktop() override;
  bool IsDesktopLoaded() override;
  bool OpenStartDesktop(bool makeAbsolute) override;
  void WriteDesktop() override;
  bool Make() override;
  bool Build() override;
  void SetVariables(const std::vector<std::string>& lines) override;
  void SetPlatformsDir(const std::string& folder) override;
  void SetDevicesRoot(const std::string& folder) override;
  void SetDisAssemblersRoot(const std::string& folder) override;
  void SetProcessor(const std::string& name) override;
  void SetPlatform(const std::string& name) override;
  void SetLanguage(const std::string& name) override;
  void SetProject(const std::string& file) override;
  void SetProjectName(const std::string& name) override;
  void SaveProjectList(const std::string& file) override;
  void LoadProjectList(const std::string& file) override;
  void GetTests(const std::string& file) override;
  void SetTests(const std::string& file) override;
  void GetPacket(const std::string& file) override;
  void SetPacket(const std::string& file) override;
  void Testing(const std::string& folder) override;
  void BeginVerify(int lines) override;
  void DoVerify() override;
  void EndVerify() override;
  void ClearOnExit() override;
  void ShowSplash() override;
  void RefreshSplash() override;
  bool ChooseDesktop(std::string& file) override;
  void ReportMissingValue(const std::string& command) override;
  void SetFailed() override { Failed = true; }
  std::string CurrentFolder() override;
  bool ReadLines(const std::string& file, std::vector<std::string>& lines) override;
  bool StartAborted() override { return Aborted; }

  TMainForm& Form;
  bool Failed = false;
  // The start-up failed fatally (no language after the desktop opened); AbortedInJob when
  // that happened in an unattended run.
  bool Aborted = false;
  bool AbortedInJob = false;
  // The tester's test description (the main window's), read by "set tests" and written by
  // "get tests".
  std::vector<std::string>& TestsDescribe = Form.TestsDescribe;
  // The packet settings of "set packet" / "get packet" (the main window's), and the packet
  // run under way.
  CPacketSettings& Packet = Form.Packet;
  std::unique_ptr<CPacketTester> PacketRun;
  // What "set tests" and "set packet" read: applied again after each desktop is opened.
  std::optional<std::vector<std::string>> CommandTests;
  std::optional<CPacketSettings> CommandPacket;
};
