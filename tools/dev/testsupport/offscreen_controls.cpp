// The environment of the tests of the control library and what is built on it: the
// environment's application object, message boxes answered by their defaults, the control
// library started once. Linked through tarlin_testsupport_controls.
#include <errno.h>

#include "controls/flatinit.h"
#include "controls/flatstartup.h"
#include "gui/messageboxes.h"
#include "tools/dev/testsupport/offscreen.h"

using controls::CApplication;
using controls::FlatShutdown;
using controls::FlatStartup;

using gui::SetJobMode;

namespace {

const auto* Environment = testsupport::AddOffscreenEnvironment<CApplication>(
    program_invocation_short_name,
    [] {
      SetJobMode(true);
      FlatStartup();
    },
    [] { FlatShutdown(); });

}  // namespace
