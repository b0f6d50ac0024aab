/*
 * Keeps the process-wide engine pointer without owning it; it is null until set.
 */
#include "shell/components.h"

namespace {
CEnvironment* Env = nullptr;
}

CEnvironment* DesktopEnvironment() { return Env; }
void SetDesktopEnvironment(CEnvironment* env) { Env = env; }
