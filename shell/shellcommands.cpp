#include "shell/shellcommands.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "controls/flatinit.h"
#include "core/components/propertypath.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stringlist.h"
#include "gui/messageboxes.h"
#include "project/messages.h"
#include "project/tester/packetdialogmodel.h"
#include "project/tester/tester.h"
#include "shell/mainform.h"
#include "shell/splash.h"

using controls::ControlsContext;
using core::AddLogLine;
using core::CStringList;
using core::GetAbsolutePath;
using core::ProcessAssign;

using gui::CBoxButtons;
using gui::CBoxIcon;
using gui::JobMode;
using gui::ShowMessageBox;

void CShellCommands::SetShowExceptions() {
  if (Form.Context.Controls.FlatSystemObject) Form.Context.Controls.FlatSystemObject->ShowExceptions = true;
}
void CShellCommands::SetShowCatch() { Form.ShowCatch = true; }
void CShellCommands::StartJobMode() { Form.StartJobMode(); }
void CShellCommands::EndJobMode() { Form.EndJobMode(); }
void CShellCommands::SetStudentMode() { Form.StudentMode = true; }
void CShellCommands::SetDesktopFileName(const std::string& name) { Form.Context.Shell.DesktopFileName = name; }
std::string CShellCommands::GetDesktopFileName() { return Form.Context.Shell.DesktopFileName; }
std::string CShellCommands::GetLastDesktop() { return Form.LastDesktop; }
bool CShellCommands::IsDesktopLoaded() { return Form.DesktopLoaded; }

bool CShellCommands::OpenStartDesktop(bool makeAbsolute) {
  if (Form.DesktopLoaded) return false;
  Form.Busy = true;
  try {
    Form.OpenDesktop(makeAbsolute);
  } catch (...) {
    Form.Busy = false;
    ::CloseSplash();
    throw;
  }
  ::CloseSplash();
  Form.Busy = false;
  // A desktop brings its own test description and packet settings; those the command line
  // gave hold over every desktop it opens.
  if (CommandTests) TestsDescribe = *CommandTests;
  if (CommandPacket) Packet = *CommandPacket;
  if (Form.IsLanguageLoaded()) return true;
  Form.hide();
  Aborted = true;
  AbortedInJob = JobMode();  // stays set once "--job" was given, also after its commands
  ShowMessageBox(Form.Context.Controls.MainWindow, "Don't load language. Program aborted.", "Fatal error",
                 CBoxIcon::biError, CBoxButtons::bbOk);
  return false;
}

void CShellCommands::WriteDesktop() { Form.WriteDesktop(); }
// In job mode nobody sees the messages window: the lines of the build go to the standard
// output instead.
static bool Report(TMainForm& form, bool ok) {
  if (form.JobModeOn) {
    std::fputs(form.Env.Messages().All().GetText("\n").c_str(), stdout);
    std::fflush(stdout);
  }
  return ok;
}
bool CShellCommands::Make() { return Report(Form, Form.Env.Make()); }
bool CShellCommands::Build() { return Report(Form, Form.Env.Build()); }

void CShellCommands::SetVariables(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ProcessAssign(&Form, line);
}

void CShellCommands::SetPlatformsDir(const std::string& folder) { Form.Env.SetPlatformsDir(folder); }
void CShellCommands::SetDevicesRoot(const std::string& folder) { Form.Env.SetDevicesRoot(folder); }
void CShellCommands::SetDisAssemblersRoot(const std::string& folder) { Form.Env.SetDisAssemblersRoot(folder); }
void CShellCommands::SetProcessor(const std::string& name) { Form.Env.SetProcessor(name); }
void CShellCommands::SetPlatform(const std::string& name) { Form.Env.SetPlatform(name); }
void CShellCommands::SetLanguage(const std::string& name) { Form.SetLanguage(name); }
void CShellCommands::SetProject(const std::string& file) { Form.Env.SetProject(file); }
void CShellCommands::SetProjectName(const std::string& name) { Form.Env.SetProjectName(name); }

void CShellCommands::SaveProjectList(const std::string& file) {
  CStringList lines;
  for (const std::string& f : Form.Env.ProjectSources()) lines.Add(f);
  lines.SaveToFile(GetAbsolutePath(Form.Context.App.StartPath, file));
}

void CShellCommands::LoadProjectList(const std::string& file) {
  CStringList lines;
  lines.LoadFromFile(GetAbsolutePath(Form.Context.App.StartPath, file));
  Form.Env.SetProjectSources(lines.ToVector());
}

void CShellCommands::GetTests(const std::string& file) {
  CStringList lines;
  lines.AddStrings(TestsDescribe);
  lines.SaveToFile(GetAbsolutePath(Form.Context.App.StartPath, file));
}
// A file that cannot be read raises, which ends the commands with the failure desktop.
void CShellCommands::SetTests(const std::string& file) {
  CStringList lines;
  lines.LoadFromFile(GetAbsolutePath(Form.Context.App.StartPath, file));
  TestsDescribe = lines.ToVector();
  CommandTests = TestsDescribe;
}
// The file goes through the packet dialog's model, so that the command line takes the
// settings as the dialog would: numbers outside its fields' ranges are brought into them.
void CShellCommands::GetPacket(const std::string& file) {
  CPacketTestingModel{Packet, Form.Context.App.StartPath}.Save(file);
}
// A file that cannot be read, or a damaged one, raises: the commands end with a failure.
void CShellCommands::SetPacket(const std::string& file) {
  CPacketTestingModel model{Packet, Form.Context.App.StartPath};
  const std::vector<std::string> messages = model.Load(file);
  if (!messages.empty())
    throw std::runtime_error(GetAbsolutePath(Form.Context.App.StartPath, file) + ": " + messages.front());
  // The folders the file names stay beside it whichever desktop's folder comes next.
  Packet = model.AbsoluteSettings();
  CommandPacket = Packet;
}
// The run writes Report.txt into the folder given; a failing test ends the program with a
// failure status.
void CShellCommands::Testing(const std::string& folder) {
  CTester tester(Form.Env.TesterTarget());
  tester.TestsDescribe = TestsDescribe;
  tester.TestMessages = Form.Env.TestMessages;
  tester.JobMode = true;
  if (!tester.Verify(true, folder)) Failed = true;
  if (Form.JobModeOn) {
    std::ifstream report(GetAbsolutePath(folder, "Report.txt"), std::ios::binary);
    std::fputs(std::string(std::istreambuf_iterator<char>(report), {}).c_str(), stdout);
    std::fflush(stdout);
  }
}
void CShellCommands::BeginVerify(int lines) {
  PacketRun = Form.NewPacketRun();
  PacketRun->OnProgressCmd = [display = PacketRun->OnProgressCmd](int cmd, int data, const std::string& text) {
    if (cmd == 4) AddLogLine("Packet testing: %s", text.c_str());
    display(cmd, data, text);
  };
  PacketRun->BeginVerify(lines);
}
// Each desktop of a packet brings its own start folder.
void CShellCommands::DoVerify() {
  if (!PacketRun) return;
  PacketRun->StartDir = Form.Context.App.StartPath;
  PacketRun->DoVerify();
}
// A packet with a failed program or one that could not start ends with a failure status;
// unattended, its report goes to the standard output as well.
void CShellCommands::EndVerify() {
  if (!PacketRun) return;
  PacketRun->EndVerify();
  if (!PacketRun->AllPassed()) Failed = true;
  if (Form.JobModeOn) {
    for (const std::string& line : PacketRun->PacketReport) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  PacketRun.reset();
}

void CShellCommands::ClearOnExit() { Form.ClearOnExit(); }
void CShellCommands::ShowSplash() { ::ShowSplash(); }
void CShellCommands::RefreshSplash() { ::RefreshSplash(); }
bool CShellCommands::ChooseDesktop(std::string& file) { return Form.ChooseDesktop(file); }

void CShellCommands::ReportMissingValue(const std::string& command) {
  const std::string text = "The command \"" + command + "\" needs a value";
  AddLogLine("%s", text.c_str());
  ShowMessageBox(Form.Context.Controls.MainWindow, text, "Tarlin", CBoxIcon::biError, CBoxButtons::bbOk);
  Failed = true;
}

std::string CShellCommands::CurrentFolder() { return Form.Context.App.StartPath; }

bool CShellCommands::ReadLines(const std::string& file, std::vector<std::string>& lines) {
  try {
    CStringList list;
    list.LoadFromFile(GetAbsolutePath(Form.Context.App.StartPath, file));
    lines = list.ToVector();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
