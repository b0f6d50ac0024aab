// The view tests run without a display: Qt's offscreen platform. The device dialogs made by
// the tests go before the application object.
#include <QApplication>

#include "controls/dialogs/dialogsupport.h"
#include "devices/standard/views/dialogs.h"
#include "tools/dev/testsupport/offscreen.h"

using controls::SetDialogDriver;

namespace {

const auto* Environment = testsupport::AddOffscreenEnvironment<QApplication>("baseparts_view_tests", {}, [] {
  SetDialogDriver(nullptr);
  bp::DeleteDeviceDialogs();
});

}  // namespace
