// The environment of the widget tests: a plain application object, message boxes answered by
// their defaults. Linked through tarlin_testsupport_widgets.
#include <QApplication>

#include <errno.h>

#include "gui/messageboxes.h"
#include "tools/dev/testsupport/offscreen.h"

using gui::SetJobMode;

namespace {

const auto* Environment =
    testsupport::AddOffscreenEnvironment<QApplication>(program_invocation_short_name, [] { SetJobMode(true); });

}  // namespace
