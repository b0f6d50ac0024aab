// The two sides of the engine, each built in a unit of its own.
#pragma once

#include <memory>

#include "debugger/runservices.h"
#include "shell/environment.h"

CEnvironment::CProjectsSide* MakeProjectsSide(CEnvironment& env);
IRunProjects& RunProjectsOf(CEnvironment::CProjectsSide& side);
IRunMessages& RunMessagesOf(CEnvironment::CProjectsSide& side);
void ApplyProjectTables(CEnvironment::CProjectsSide& side, const CEnvironment& env);
