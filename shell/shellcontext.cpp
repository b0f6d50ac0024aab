#include "shell/shellcontext.h"

using core::AppContext;

namespace {
// Constant-initialised, so that it is ready before any dynamic initialisation asks for it.
constinit CShellContext gShell;
}  // namespace

CShellContext& ShellContext() { return gShell; }

CContexts ProgramContexts() { return {AppContext(), controls::ControlsContext(), ShellContext()}; }
