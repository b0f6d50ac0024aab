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
