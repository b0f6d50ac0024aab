#include "core/appcontext.h"

namespace {
// Constant-initialised, so that it is ready before any dynamic initialisation asks for it.
constinit CAppContext gContext;
}  // namespace

CAppContext& AppContext() { return gContext; }
