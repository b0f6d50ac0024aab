// The two sides of the engine, each built in a unit of its own.
#pragma once

#include <memory>
#include <string>

#include "debugger/runservices.h"
#include "shell/environment.h"

class CProjectsManager;
class CRunProjects;

CEnvironment::CProjectsSide* MakeProjectsSide(CEnvironment& env);
// The source views are wired to the projects and run control from the devices' side.
CProjectsManager& ProjectsManagerOf(CEnvironment::CProjectsSide& side);
CRunProjects& RunProjectsControlOf(CEnvironment::CProjectsSide& side);
IRunProjects& RunProjectsOf(CEnvironment::CProjectsSide& side);
IRunMessages& RunMessagesOf(CEnvironment::CProjectsSide& side);
void AddMainMessage(CEnvironment::CProjectsSide& side, const std::string& source, const std::string& file,
                    const std::string& text, unsigned char kind);
void ApplyProjectTables(CEnvironment::CProjectsSide& side, const CEnvironment& env);

// What the batch tester reads and sets of the projects side.
struct CTesterMessage {
  std::string Text, File;
  int Line = 0;
};
int TesterMessageCount(CEnvironment::CProjectsSide& side);
int TesterErrorCount(CEnvironment::CProjectsSide& side);
// False when there is no message at that position.
bool TesterMessage(CEnvironment::CProjectsSide& side, int index, CTesterMessage& message);
void SetTesterBatchMode(CEnvironment::CProjectsSide& side, bool on);
bool TesterTimedOut(CEnvironment::CProjectsSide& side);
void ClearTesterTimedOut(CEnvironment::CProjectsSide& side);
// Packet testing: the translator time-out, the translator command for a mask, and the
// current project emptied under a new name with files added.
void SetTesterTranslatorTimeout(CEnvironment::CProjectsSide& side, int milliseconds);
std::string TesterTranslatorCmd(CEnvironment::CProjectsSide& side, const std::string& mask);
void TesterNewProject(CEnvironment::CProjectsSide& side, const std::string& name);
void TesterAddProjectFile(CEnvironment::CProjectsSide& side, const std::string& file);
